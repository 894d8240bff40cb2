/*
 * Turns a step's knobs into the phase increment and mix depth, at once or gliding sample by
 * sample.
 */
#include "Ring.h"

#include "../KnobLaws.h"

namespace kal
{
void Ring::latch (KnobPair knobs, double sampleRate, int32_t glideSamples)
{
    toIncrement = knob::ring::frequencyHz (knobs.a) / sampleRate;
    toDepth = knob::ring::depth (knobs.b);

    if (glide.retarget (toIncrement != increment || toDepth != depth, glideSamples))
    {
        // These may be mid-glide values, so a new glide continues without a jump.
        fromIncrement = increment;
        fromDepth = depth;
    }
    else
    {
        increment = toIncrement;
        depth = toDepth;
    }
}

void Ring::followGlide() noexcept
{
    const double remaining = glide.advance();
    // With remaining at 0 this is exactly toIncrement, so latching the same settings again starts
    // no glide.
    increment = Glide::between (fromIncrement, toIncrement, remaining);
    depth = Glide::between (fromDepth, toDepth, remaining);
}
} // namespace kal
