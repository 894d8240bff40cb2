#pragma once

#include "../Formulas.h"
#include "../Inline.h"
#include "../Math.h"
#include "../Settings.h"

#include <cmath>

namespace kal
{
// RING: ring modulation by a sine of 30 Hz to 1920 Hz, blended 25 % to 100 %. The oscillator
// runs on every sample, lit or not.
class Ring
{
public:
    void reset() noexcept { phase = 0.0; }

    // The step's knobs: A the frequency, B the mix.
    void latch (KnobPair knobs, double sampleRate);

    // The oscillator alone, for a closed lane (every level exactly 0), which leaves the signal
    // as it is: a copy to step inside another unit's loop, then to take back.
    struct Oscillator
    {
        double phase, increment;
        KAL_INLINE void tick() noexcept { phase = math::fractionalPart (phase + increment); }
    };
    Oscillator oscillator() const noexcept { return { phase, increment }; }
    void resume (const Oscillator& o) noexcept { phase = o.phase; }

    // n samples in place, the lane's envelope level for each in amount. A closed lane (every
    // level exactly 0) only runs the oscillator.
    template <class Formulas>
    KAL_INLINE void process (float* left, float* right, const float* amount, int n, bool closed)
    {
        double p = phase;
        const double step = increment;
        if (closed)
        {
            for (int i = 0; i < n; ++i)
                p = math::fractionalPart (p + step);
            phase = p;
            return;
        }
        const float mix = depth;
        for (int i = 0; i < n; ++i)
        {
            p = math::fractionalPart (p + step);
            if (! (amount[i] > 0.001f))
                continue;

            const auto s = static_cast<float> (Formulas::sinTurn (p));
            const float d = amount[i] * mix;
            const float l = left[i], r = right[i];
            left[i] = l + d * (l * s - l);
            right[i] = r + d * (r * s - r);
        }
        phase = p;
    }

private:
    double phase = 0.0;     // 0..1
    double increment = 0.0; // per sample
    float depth = 0.25f;
};
} // namespace kal
