/*
 * Turns the knobs into an open time in samples and a one-pole coefficient, 1 - exp (-1 / time
 * constant in samples).
 */
#include "Gate.h"

#include "../KnobLaws.h"

#include <cmath>

namespace kal
{
void Gate::latch (KnobPair knobs, double stepLength, double sampleRate)
{
    openSamples = knob::gate::openFraction (knobs.a) * stepLength;
    coef = static_cast<float> (1.0 - std::exp (-1.0 / knob::gate::shapeSamples (knobs.b, sampleRate)));
}
} // namespace kal
