#pragma once

#include "../Frame.h"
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

    KAL_INLINE Frame process (Frame x, float amount)
    {
        if (glide.running())
            followGlide();

        phase = math::fractionalPart (phase + increment);
        if (! (amount > 0.001f))
            return x;

        const auto s = static_cast<float> (std::sin (2.0 * math::kPi * phase));
        const float d = amount * depth;
        return { x.left + d * (x.left * s - x.left), x.right + d * (x.right * s - x.right) };
    }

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
