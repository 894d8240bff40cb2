/*
 * Turns the knobs into a hold length and rounding levels at a step start, and blends the old
 * rounding into the new while a glide runs.
 */
#include "Crush.h"

#include "../KnobLaws.h"

#include <cmath>

namespace kal
{
void Crush::latch (KnobPair knobs, int32_t glideSamples)
{
    hold = knob::crush::hold (knobs.b);
    const int exponent = knob::crush::levelExponent (knobs.a);
    const float newLevels = std::ldexp (1.0f, exponent);

    if (glide.retarget (newLevels != levels, glideSamples))
    {
        // Saved before the new pair overwrites them; exponent 3, say, gives levels 8 and step 1/8.
        fromLevels = levels;
        fromStep = step;
    }
    levels = newLevels;
    step = std::ldexp (1.0f, -exponent);
}

void Crush::crossfadeFromOldLevels (std::array<float, 2>& crushed) noexcept
{
    // Advanced once per frame, outside the loop, so both channels share one weight.
    const double remaining = glide.advance();
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float old = math::roundHalfAway (held[ch] * fromLevels) * fromStep;
        crushed[ch] = Glide::between (old, crushed[ch], remaining);
    }
}
} // namespace kal
