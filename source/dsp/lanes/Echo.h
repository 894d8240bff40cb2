#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../Math.h"
#include "../Settings.h"
#include "Glide.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kal
{
// ECHO: a tempo-synced stereo ping-pong delay with a darkening feedback path. Its envelope only
// opens the delay's input; the repeats are added on every sample, so a lit step's audio rings
// on over the following steps. Each repeat changes sides and passes the one-pole once more.
// While the lines hold sound, new settings glide in: a new time crossfades from the read at
// the old delay to the read at the new one, and the feedback moves in a straight line.
class Echo
{
public:
    static constexpr double kLineSeconds = 4.5;
    static constexpr float kToneFollow = 0.35f; // the feedback path's one-pole
    static constexpr float kWetLevel = 0.8f;

    // Sizes and silences the lines. Allocates. The tone filter keeps its state.
    void prepare (double sampleRate);

    // The step's knobs: A the time (kEchoBeats), B the feedback. glideSamples > 0: the
    // samples a change glides over, if the lines hold sound then.
    void latch (KnobPair knobs, double samplesPerBeat, int32_t glideSamples = 0);
    // The delay in samples for the tempo, which can change at any block.
    void followTempo (double samplesPerBeat);

    KAL_INLINE Frame process (Frame x, float send)
    {
        // Lines that hold nothing but silence read silence; the read is skipped then.
        float delayedL = 0.0f, delayedR = 0.0f;
        float fb = feedback;
        if (silentRun < length)
        {
            const double r = readPosition (delay);
            delayedL = static_cast<float> (math::readRing (lineL.data(), r, length));
            delayedR = static_cast<float> (math::readRing (lineR.data(), r, length));
            if (glide.running())
                crossfadeFromOldSettings (delayedL, delayedR, fb);
        }

        tone[0] += (delayedL - tone[0]) * kToneFollow;
        tone[1] += (delayedR - tone[1]) * kToneFollow;

        const float writeL = x.left * send + tone[1] * fb;
        const float writeR = x.right * send + tone[0] * fb;
        lineL[math::at (writeIndex)] = writeL;
        lineR[math::at (writeIndex)] = writeR;
        if (writeL == 0.0f && writeR == 0.0f)
            silentRun = std::min (silentRun + 1, length);
        else
            silentRun = 0;
        if (++writeIndex >= length)
            writeIndex = 0;

        return { x.left + kWetLevel * delayedL, x.right + kWetLevel * delayedR };
    }

private:
    // Where the read at a delay of d samples falls in the lines.
    KAL_INLINE double readPosition (double d) const noexcept
    {
        double r = writeIndex - d;
        if (r < 0.0)
            r += length;
        if (r >= length)
            r = 0.0;
        return r;
    }

    void crossfadeFromOldSettings (float& delayedL, float& delayedR, float& fb) noexcept;

    std::vector<float> lineL, lineR;
    int32_t length = 1;
    int32_t writeIndex = 0;
    std::array<float, 2> tone {}; // per channel
    int timeIndex = 0;
    float feedback = 0.0f;
    double delay = 0.0; // samples
    int32_t silentRun = 0; // writes of silence into both lines in a row, up to length

    Glide glide; // runs only while the lines hold sound
    double fromDelay = 0.0;
    float fromFeedback = 0.0f;
};
} // namespace kal
