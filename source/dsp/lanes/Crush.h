#pragma once

#include "../Inline.h"
#include "../Math.h"
#include "../Settings.h"
#include "Glide.h"

#include <algorithm>
#include <array>
#include <cmath>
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

    // n samples in place, the lane's envelope level for each in amount. With the exact formulas
    // and a margins array, each sample that quantises also notes there how far the held values
    // lie from the nearest boundary between two levels: where an upstream unit rounds
    // differently with the fast formulas, a value that close may land on the other level.
    template <class Formulas>
    KAL_INLINE void process (float* left, float* right, const float* amount, int n, float* margins)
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

            if constexpr (Formulas::exact)
                if (margins != nullptr)
                    margins[i] = marginOf (heldL, heldR);

            // q is a power of two, so multiplying by its reciprocal is exact and equals dividing by it.
            std::array<float, 2> crushed { math::roundHalfAway (heldL * q) * r, math::roundHalfAway (heldR * q) * r };
            if (glide.running())
            {
                held = { heldL, heldR };
                crossfadeFromOldLevels (crushed);
            }
            left[i] = left[i] + e * (crushed[0] - left[i]);
            right[i] = right[i] + e * (crushed[1] - right[i]);
        }
        holdCount = count;
        held = { heldL, heldR };
    }

private:
    void crossfadeFromOldLevels (std::array<float, 2>& crushed) noexcept;

    // How far x lies from the nearest odd multiple of 1/2, where rounding changes its level.
    static float boundaryMargin (float x) noexcept
    {
        const float a = std::abs (x);
        return std::abs (a - std::floor (a) - 0.5f);
    }
    // How far the held pair lies from a boundary of the levels in use (and, while a new bit depth
    // crossfades in, of the old ones), in signal units.
    float marginOf (float heldL, float heldR) const noexcept
    {
        float m = std::min (boundaryMargin (heldL * levels), boundaryMargin (heldR * levels)) * step;
        if (glide.running())
            m = std::min (m, std::min (boundaryMargin (heldL * fromLevels), boundaryMargin (heldR * fromLevels)) * fromStep);
        return m;
    }

    int32_t holdCount = 0;
    std::array<float, 2> held {};
    int32_t hold = 0;
    float levels = 32768.0f;
    float step = 1.0f / 32768.0f; // 1 / levels, exact

    Glide glide; // advances only while the lane sounds, like the counter
    float fromLevels = 32768.0f, fromStep = 1.0f / 32768.0f;
};
} // namespace kal
