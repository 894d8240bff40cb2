/*
 * Converts the knobs to oscillator cycles per sample and blend depth.
 */
#include "Ring.h"

#include "../KnobLaws.h"

namespace kal
{
void Ring::latch (KnobPair knobs, double sampleRate)
{
    increment = knob::ring::frequencyHz (knobs.a) / sampleRate;
    depth = knob::ring::depth (knobs.b);
}
} // namespace kal
