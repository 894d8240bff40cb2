#pragma once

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

    // n samples in place, the lane's envelope level for each in amount.
    KAL_INLINE void process (float* left, float* right, const float* amount, int n)
    {
        int32_t count = holdCount;
        float heldL = held[0], heldR = held[1];
        const int32_t length = hold;
        const float q = levels, r = step;
        for (int i = 0; i < n; ++i)
        {
            const float e = amount[i];
            if (! (e > 0.001f))
                continue;

            const int32_t c = count;
            count = c + 1;
            if (c >= length)
            {
                count = 0;
                heldL = left[i];
                heldR = right[i];
            }

            // q is a power of two, so multiplying by its reciprocal is exact and equals dividing by it.
            left[i] = left[i] + e * (math::roundHalfAway (heldL * q) * r - left[i]);
            right[i] = right[i] + e * (math::roundHalfAway (heldR * q) * r - right[i]);
        }
        holdCount = count;
        held = { heldL, heldR };
    }

private:
    int32_t holdCount = 0;
    std::array<float, 2> held {};
    int32_t hold = 0;
    float levels = 32768.0f;
    float step = 1.0f / 32768.0f; // 1 / levels, exact
};
} // namespace kal
