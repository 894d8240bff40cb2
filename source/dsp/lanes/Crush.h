#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../Math.h"
#include "../Settings.h"
#include "Glide.h"

#include <array>
#include <cstdint>

namespace kal
{
// CRUSH: sample-rate reduction by holding each captured sample for H + 1 samples, and bit
// reduction by rounding to 1/q. Only while the lane sounds: otherwise the counter stands still.
// A new bit depth heard across a step start crossfades from the old rounding to the new one;
// a new hold length needs no glide, as it only moves the next refresh of the held sample.
class Crush
{
public:
    void reset() noexcept
    {
        holdCount = 0;
        held.fill (0.0f);
    }

    // The step's knobs: A the bits, B the rate. glideSamples > 0: the lane is heard, so a new
    // bit depth crossfades in over that many samples.
    void latch (KnobPair knobs, int32_t glideSamples = 0);

    KAL_INLINE Frame process (Frame x, float amount)
    {
        if (! (amount > 0.001f))
            return x;

        const int32_t c = holdCount;
        holdCount = c + 1;
        if (c >= hold)
        {
            holdCount = 0;
            held = { x.left, x.right };
        }

        // q is a power of two, so multiplying by its reciprocal is exact and equals dividing by it.
        std::array<float, 2> crushed { math::roundHalfAway (held[0] * levels) * step,
                                       math::roundHalfAway (held[1] * levels) * step };
        if (glide.running())
            crossfadeFromOldLevels (crushed);

        return { x.left + amount * (crushed[0] - x.left), x.right + amount * (crushed[1] - x.right) };
    }

private:
    void crossfadeFromOldLevels (std::array<float, 2>& crushed) noexcept;

    int32_t holdCount = 0;
    std::array<float, 2> held {};
    int32_t hold = 0;
    float levels = 32768.0f;
    float step = 1.0f / 32768.0f; // 1 / levels, exact

    Glide glide; // advances only while the lane sounds, like the counter
    float fromLevels = 32768.0f, fromStep = 1.0f / 32768.0f;
};
} // namespace kal
