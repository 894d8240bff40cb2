/*
 * Draws knob offsets and keeps them until the next pass, while lane toggles go straight into the
 * returned mask; both advance one generator, so call order shapes the results.
 */
#include "Chaos.h"

#include <algorithm>

namespace kal
{
void Chaos::drawWobble (float chaos)
{
    const float depth = chaos * kWobbleDepth;
    for (size_t k = 0; k < kNumLanes; ++k)
    {
        // At chaos 1, a draw of 0.75 gives +0.175.
        wobbleForA[k] = (2.0f * drawUniform (state) - 1.0f) * depth;
        wobbleForB[k] = (2.0f * drawUniform (state) - 1.0f) * depth;
    }
}

uint32_t Chaos::flip (uint32_t laneMask, float chaos)
{
    if (! (chaos > 0.0f))
        return laneMask;

    if (kFlipChance * chaos > drawUniform (state))
    {
        const int j = static_cast<int> (12.0f * drawUniform (state)) % kNumLanes;
        laneMask ^= 1u << j;

        if (chaos > 0.5f && chaos - 0.5f > drawUniform (state))
        {
            // m is 0..4, so the second lane always differs from j and cannot undo the first flip;
            // j = 10 with m = 3 wraps to lane 2.
            const int m = static_cast<int> (static_cast<float> (kSecondFlipReach) * drawUniform (state));
            laneMask ^= 1u << ((j + m + 1) % kNumLanes);
        }
    }
    return laneMask;
}

std::array<KnobPair, kNumLanes> Chaos::effectiveKnobs (const EngineSettings& settings) const
{
    std::array<KnobPair, kNumLanes> knobs;
    for (size_t k = 0; k < kNumLanes; ++k)
        knobs[k] = { std::clamp (settings.knobA[k] + wobbleForA[k], 0.0f, 1.0f),
                     std::clamp (settings.knobB[k] + wobbleForB[k], 0.0f, 1.0f) };
    return knobs;
}
} // namespace kal
