/*
 * Sizes the delay line and sets up each step's glide.
 */
#include "Pitch.h"

#include "../KnobLaws.h"

#include <limits>

namespace kal
{
void Pitch::prepare (double sampleRate)
{
    length = static_cast<int32_t> (kLineSeconds * sampleRate);
    lineL.assign (math::at (length), 0.0f);
    lineR.assign (math::at (length), 0.0f);
    writeIndex = 0;
    phase = 0.0;
    window = kWindowSeconds * sampleRate;
    // NaN compares unequal to any pitch, so the next phaseStep() recomputes with the new window.
    stepSemitones = std::numeric_limits<float>::quiet_NaN(); // the window changed: work the step out anew
}

void Pitch::startStep (bool lit, KnobPair knobs)
{
    // Starts from the pitch in effect, even mid-glide, so the pitch doesn't jump.
    from = now;
    target = lit ? knob::pitch::semitones (knobs.a) : 0.0f;
    glideShare = knobs.b;
}
} // namespace kal
