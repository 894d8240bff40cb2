#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../KnobLaws.h"
#include "../Settings.h"

#include <array>

namespace kal
{
// FILTER: the state-variable filter with trapezoidal integrators, after Andrew Simper's
// (Cytomic) design, low-pass in the lower half of "Cutoff", high-pass in the upper half, no
// filter in the middle; "Resonance" lowers the damping. It runs on every sample, lit or not, so
// its state is current when the lane comes in. Double arithmetic, float states.
class Filter
{
public:
    // Highest cutoff, as a share of the sample rate.
    static constexpr double kMaxCutoffShare = 0.45;

    void reset() noexcept { state = {}; }

    // The step's knobs: A the cutoff and mode, B the resonance.
    void latch (KnobPair knobs, double sampleRate);

    KAL_INLINE Frame process (Frame x, float amount)
    {
        const double in[2] = { x.left, x.right };
        double band[2], low[2];
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double s1 = state[ch][0], s2 = state[ch][1];
            const double d = in[ch] - s2;
            band[ch] = a1 * s1 + a2 * d;
            low[ch] = s2 + a2 * s1 + a3 * d;
            state[ch][0] = static_cast<float> (2.0 * band[ch] - s1);
            state[ch][1] = static_cast<float> (2.0 * low[ch] - s2);
        }

        if (mode == knob::filter::Mode::open)
            return x; // x + env x (x - x) is x
        double filtered[2];
        for (size_t ch = 0; ch < 2; ++ch)
            filtered[ch] = mode == knob::filter::Mode::highPass ? in[ch] - damping * band[ch] - low[ch] : low[ch];

        const double e = amount;
        return { static_cast<float> (in[0] + e * (filtered[0] - in[0])),
                 static_cast<float> (in[1] + e * (filtered[1] - in[1])) };
    }

private:
    std::array<std::array<float, 2>, 2> state {}; // per channel, the two integrators
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, damping = 2.0;
    knob::filter::Mode mode = knob::filter::Mode::open;
};
} // namespace kal
