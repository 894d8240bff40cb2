#pragma once

#include "../Formulas.h"
#include "../Inline.h"
#include "../Math.h"
#include "../Settings.h"
#include "Glide.h"

#include <cmath>

namespace kal
{
// RING: ring modulation by a sine of 30 Hz to 1920 Hz, blended 25 % to 100 %. The oscillator
// runs on every sample, lit or not. New settings heard across a step start glide in.
class Ring
{
public:
    void reset() noexcept { phase = 0.0; }

    // The step's knobs: A the frequency, B the mix. glideSamples > 0: the lane is heard, so
    // the frequency and the mix move there in a straight line over that many samples.
    void latch (KnobPair knobs, double sampleRate, int32_t glideSamples = 0);

    // The oscillator alone, for a closed lane (every level exactly 0) that is not gliding, which
    // leaves the signal as it is: a copy to step inside another unit's loop, then to take back.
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
        double step = increment;
        if (closed && ! glide.running())
        {
            for (int i = 0; i < n; ++i)
                p = math::fractionalPart (p + step);
            phase = p;
            return;
        }
        float mix = depth;
        for (int i = 0; i < n; ++i)
        {
            if (glide.running())
            {
                followGlide();
                step = increment;
                mix = depth;
            }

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

    bool gliding() const noexcept { return glide.running(); }

private:
    void followGlide() noexcept;

    double phase = 0.0;     // 0..1
    double increment = 0.0; // per sample
    float depth = 0.25f;

    Glide glide;
    double fromIncrement = 0.0, toIncrement = 0.0;
    float fromDepth = 0.25f, toDepth = 0.25f;
};
} // namespace kal
