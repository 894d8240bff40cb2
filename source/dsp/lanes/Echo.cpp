#include "Echo.h"

#include "../KnobLaws.h"

namespace kal
{
void Echo::prepare (double sampleRate)
{
    length = static_cast<int32_t> (kLineSeconds * sampleRate);
    lineL.assign (math::at (length), 0.0f);
    lineR.assign (math::at (length), 0.0f);
    silentRun = length;
    writeIndex = 0;
}

void Echo::latch (KnobPair knobs, double samplesPerBeat)
{
    timeIndex = knob::echo::timeIndex (knobs.a);
    feedback = knob::echo::feedback (knobs.b);
    followTempo (samplesPerBeat);
}

// The last 4 samples of the line stay clear of the read, so the longest time fits at any tempo.
void Echo::followTempo (double samplesPerBeat)
{
    delay = std::min (kEchoBeats[static_cast<size_t> (timeIndex)] * samplesPerBeat, length - 4.0);
}
} // namespace kal
