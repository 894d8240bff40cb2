#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../Math.h"
#include "../Settings.h"

#include <array>
#include <cstdint>

namespace kal
{
// CRUSH: sample-rate reduction by holding each captured sample for H + 1 samples, and bit
// reduction by rounding to 1/q. Only while the lane sounds: otherwise the counter stands still.
class Crush
{
public:
    void reset() noexcept
    {
        holdCount = 0;
        held.fill (0.0f);
    }

    // The step's knobs: A the bits, B the rate.
    void latch (KnobPair knobs);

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
        return { x.left + amount * (math::roundHalfAway (held[0] * levels) * step - x.left),
                 x.right + amount * (math::roundHalfAway (held[1] * levels) * step - x.right) };
    }

private:
    int32_t holdCount = 0;
    std::array<float, 2> held {};
    int32_t hold = 0;
    float levels = 32768.0f;
    float step = 1.0f / 32768.0f; // 1 / levels, exact
};
} // namespace kal
