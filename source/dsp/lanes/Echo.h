#pragma once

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

    // n samples in place, the lane's envelope level (the send) for each in amount. With the lane
    // closed (every level exactly 0), the lines silent and the tone filter at rest, every write
    // is a zero onto a zero and every read gives 0: only the write index moves, and the output
    // gains the read's +0 (which turns a -0 into +0).
    KAL_INLINE void process (float* left, float* right, const float* amount, int n, bool closed)
    {
        if (closed && silentRun == length && tone[0] == 0.0f && tone[1] == 0.0f)
        {
            writeIndex = static_cast<int32_t> ((writeIndex + static_cast<int64_t> (n)) % length);
            for (int i = 0; i < n; ++i)
            {
                left[i] += 0.0f;
                right[i] += 0.0f;
            }
            return;
        }

        float* const bufL = lineL.data();
        float* const bufR = lineR.data();
        const int32_t size = length;
        const double back = delay;
        int32_t w = writeIndex;
        int32_t silent = silentRun;
        float toneL = tone[0], toneR = tone[1];
        for (int i = 0; i < n; ++i)
        {
            // Lines that hold nothing but silence read silence; the read is skipped then.
            float delayedL = 0.0f, delayedR = 0.0f;
            float fb = feedback;
            if (silent < size)
            {
                const double r = readPosition (w, back);
                delayedL = static_cast<float> (math::readRing (bufL, r, size));
                delayedR = static_cast<float> (math::readRing (bufR, r, size));
                if (glide.running())
                    crossfadeFromOldSettings (w, delayedL, delayedR, fb);
            }

            toneL += (delayedL - toneL) * kToneFollow;
            toneR += (delayedR - toneR) * kToneFollow;

            const float send = amount[i];
            const float writeL = left[i] * send + toneR * fb;
            const float writeR = right[i] * send + toneL * fb;
            bufL[w] = writeL;
            bufR[w] = writeR;
            if (writeL == 0.0f && writeR == 0.0f)
                silent = std::min (silent + 1, size);
            else
                silent = 0;
            if (++w >= size)
                w = 0;

            left[i] += kWetLevel * delayedL;
            right[i] += kWetLevel * delayedR;
        }
        writeIndex = w;
        silentRun = silent;
        tone = { toneL, toneR };
    }

private:
    // Where the read at a delay of d samples falls in the lines, writing at w.
    KAL_INLINE double readPosition (int32_t w, double d) const noexcept
    {
        double r = w - d;
        if (r < 0.0)
            r += length;
        if (r >= length)
            r = 0.0;
        return r;
    }

    void crossfadeFromOldSettings (int32_t w, float& delayedL, float& delayedR, float& fb) noexcept;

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
