#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../KnobLaws.h"
#include "../Settings.h"
#include "Glide.h"

#include <array>

namespace kal
{
// FILTER: the state-variable filter with trapezoidal integrators, after Andrew Simper's
// (Cytomic) design, low-pass in the lower half of "Cutoff", high-pass in the upper half, no
// filter in the middle; "Resonance" lowers the damping. It runs on every sample, lit or not, so
// its state is current when the lane comes in. Double arithmetic, float states. New settings
// heard across a step start glide in: the cutoff by equal ratios, the damping in a straight
// line, and a change of mode crossfades the two modes' outputs over the same samples.
class Filter
{
public:
    using Mode = knob::filter::Mode;

    // Highest cutoff, as a share of the sample rate.
    static constexpr double kMaxCutoffShare = 0.45;

    void reset() noexcept { state = {}; }

    // The step's knobs: A the cutoff and mode, B the resonance. glideSamples > 0: the lane is
    // heard, so the settings glide there over that many samples.
    void latch (KnobPair knobs, double sampleRate, int32_t glideSamples = 0);

    KAL_INLINE Frame process (Frame x, float amount)
    {
        if (glide.running())
            return processGliding (x, amount);

        const double in[2] = { x.left, x.right };
        double band[2], low[2];
        integrate (in, band, low);

        if (mode == Mode::open)
            return x; // x + env x (x - x) is x
        double filtered[2];
        for (size_t ch = 0; ch < 2; ++ch)
            filtered[ch] = mode == Mode::highPass ? in[ch] - damping * band[ch] - low[ch] : low[ch];

        const double e = amount;
        return { static_cast<float> (in[0] + e * (filtered[0] - in[0])),
                 static_cast<float> (in[1] + e * (filtered[1] - in[1])) };
    }

private:
    // One sample of the two integrators per channel: the band-pass and low-pass outputs.
    KAL_INLINE void integrate (const double (&in)[2], double (&band)[2], double (&low)[2]) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double s1 = state[ch][0], s2 = state[ch][1];
            const double d = in[ch] - s2;
            band[ch] = a1 * s1 + a2 * d;
            low[ch] = s2 + a2 * s1 + a3 * d;
            state[ch][0] = static_cast<float> (2.0 * band[ch] - s1);
            state[ch][1] = static_cast<float> (2.0 * low[ch] - s2);
        }
    }

    void setCoefficients (double prewarped, double newDamping) noexcept;
    Frame processGliding (Frame x, float amount) noexcept;

    std::array<std::array<float, 2>, 2> state {}; // per channel, the two integrators
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, damping = 2.0;
    double g = 0.0; // tan (pi fc / fs), the prewarped cutoff the coefficients hold for
    Mode mode = Mode::open;

    Glide glide;
    double fromG = 0.0, toG = 0.0, fromDamping = 2.0, toDamping = 2.0;
    Mode fromMode = Mode::open;
};
} // namespace kal
