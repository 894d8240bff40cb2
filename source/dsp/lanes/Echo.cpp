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

void Echo::latch (KnobPair knobs, double samplesPerBeat, int32_t glideSamples)
{
    const double wasDelay = delay;
    const float wasFeedback = feedback;
    timeIndex = knob::echo::timeIndex (knobs.a);
    feedback = knob::echo::feedback (knobs.b);
    followTempo (samplesPerBeat);

    if (glide.retarget (silentRun < length && (delay != wasDelay || feedback != wasFeedback), glideSamples))
    {
        fromDelay = wasDelay;
        fromFeedback = wasFeedback;
    }
}

// The read at the old delay fades out as the one at the new delay fades in.
void Echo::crossfadeFromOldSettings (float& delayedL, float& delayedR, float& fb) noexcept
{
    const double remaining = glide.advance();
    const double r = readPosition (fromDelay);
    delayedL = Glide::between (static_cast<float> (math::readRing (lineL.data(), r, length)), delayedL, remaining);
    delayedR = Glide::between (static_cast<float> (math::readRing (lineR.data(), r, length)), delayedR, remaining);
    fb = Glide::between (fromFeedback, feedback, remaining);
}

// The last 4 samples of the line stay clear of the read, so the longest time fits at any tempo.
void Echo::followTempo (double samplesPerBeat)
{
    delay = std::min (kEchoBeats[static_cast<size_t> (timeIndex)] * samplesPerBeat, length - 4.0);
}
} // namespace kal
