/*
 * Rearranges the steps of one lane held as a 32-bit word, bit s for step s. The transforms clamp
 * the length, work out new playing bits and leave it to withPlayingSteps() to mask them and put
 * back the bits beyond the length.
 */
#include "LaneTools.h"

#include <algorithm>

namespace kal
{
namespace
{
int clampedLength (int length)
{
    return std::clamp (length, 1, kMaxSteps);
}

uint32_t playingBits (int length)
{
    // Shifting a 32-bit value by 32 is undefined, so the full length gets its mask as a constant.
    // Length 4 gives (1 << 4) - 1 = 0b1111.
    return length >= 32 ? 0xffffffffu : (1u << (unsigned) length) - 1u;
}

// The playing steps of `word` replaced by `steps`, the rest kept.
uint32_t withPlayingSteps (uint32_t word, uint32_t steps, int length)
{
    const auto mask = playingBits (length);
    return (word & ~mask) | (steps & mask);
}
} // namespace

uint32_t shiftedLeft (uint32_t word, int length)
{
    length = clampedLength (length);
    const auto steps = word & playingBits (length);
    const auto first = steps & 1u;
    // With length 4, 0b0011 becomes 0b0001 | 0b1000 = 0b1001.
    return withPlayingSteps (word, (steps >> 1) | (first << (unsigned) (length - 1)), length);
}

uint32_t shiftedRight (uint32_t word, int length)
{
    length = clampedLength (length);
    const auto steps = word & playingBits (length);
    const auto last = (steps >> (unsigned) (length - 1)) & 1u;
    // The shift pushes the old last step to bit `length`, which the mask in withPlayingSteps()
    // cuts off again.
    return withPlayingSteps (word, (steps << 1) | last, length);
}

uint32_t reversed (uint32_t word, int length)
{
    length = clampedLength (length);
    uint32_t steps = 0;
    for (int s = 0; s < length; ++s)
        if ((word >> (unsigned) s) & 1u)
            steps |= 1u << (unsigned) (length - 1 - s);
    return withPlayingSteps (word, steps, length);
}

uint32_t inverted (uint32_t word, int length)
{
    length = clampedLength (length);
    return withPlayingSteps (word, ~word, length);
}

uint32_t rearranged (LaneTool tool, uint32_t word, int length)
{
    switch (tool)
    {
        case LaneTool::shiftLeft:  return shiftedLeft (word, length);
        case LaneTool::shiftRight: return shiftedRight (word, length);
        case LaneTool::reverse:    return reversed (word, length);
        case LaneTool::invert:     return inverted (word, length);
        case LaneTool::copy:
        case LaneTool::paste:
        case LaneTool::clear:
        case LaneTool::dice:       break;
    }
    return word;
}
} // namespace kal
