/*
 * Draws from the chaos generator only for a random side; alternating steps use up no draw.
 */
#include "Pan.h"

#include "../KnobLaws.h"
#include "../clock/Chaos.h"

namespace kal
{
void Pan::chooseSide (KnobPair knobs, int patternIndex, Chaos& chaos)
{
    if (! knob::pan::randomSide (knobs.b))
        side = patternIndex % 2 == 0 ? -1.0f : 1.0f;
    else
        side = chaos.draw() < 0.5f ? -1.0f : 1.0f;
}
} // namespace kal
