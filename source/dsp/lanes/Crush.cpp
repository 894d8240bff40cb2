/*
 * Turns a step's knobs into the hold count, a power-of-two level count and its exact reciprocal.
 */
#include "Crush.h"

#include "../KnobLaws.h"

#include <cmath>

namespace kal
{
void Crush::latch (KnobPair knobs)
{
    hold = knob::crush::hold (knobs.b);
    const int exponent = knob::crush::levelExponent (knobs.a);
    levels = std::ldexp (1.0f, exponent);
    step = std::ldexp (1.0f, -exponent);
}
} // namespace kal
