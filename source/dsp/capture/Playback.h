#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../KnobLaws.h"
#include "CaptureBuffer.h"
#include "GrainVoices.h"
#include "Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kal
{
// The readers: playback from the capture buffer through the current step's reader, and over
// 4 ms from the outgoing one into it where a step start calls for a crossfade.
class Playback
{
public:
    static constexpr double kCrossfadeSeconds = 0.004;
    static constexpr int32_t kMinCrossfade = 16;
    static constexpr double kRepeatEdgeSeconds = 0.0015; // REPEAT's slice edges
    static constexpr double kRepeatMinLength = 16.0;     // a shorter slice does not repeat
    static constexpr double kTapeFadeShare = 12.0;       // TAPE fades over a twelfth of the step

    // Plain readers, no crossfade, silent grain voices. The crossfade length and the grain
    // generator keep their values.
    void prepare (double sampleRate);

    // The reader switch at a step start, made while the clock still counts the outgoing step's
    // time (stepSample). A new reader takes over at once when the outgoing one already plays the
    // live input or the step is not the next one (a jump of the host position); otherwise it
    // fades in. A crossfade still running is cut off by a new one, and goes on otherwise.
    void switchTo (const Reader& next, bool consecutive, const CaptureBuffer& capture, int64_t stepSample);

    // One sample of playback at the current reader's time t.
    KAL_INLINE Frame play (int64_t t, const CaptureBuffer& capture)
    {
        Frame y = read (reader, t, capture);

        if (fadeLeft > 0)
        {
            const Frame old = read (outgoing, outgoingSample, capture);
            const float g = static_cast<float> (fadeLeft) / static_cast<float> (fadeLength);
            y.left = y.left * (1.0f - g) + old.left * g;
            y.right = y.right * (1.0f - g) + old.right * g;
            --fadeLeft;
            ++outgoingSample;
        }
        return y;
    }

    // A reader's output at reader time t (samples since the reader began). Changes state only
    // in GRAIN mode (the voices and their generator).
    Frame readerOut (const Reader& r, int64_t t, const CaptureBuffer& capture) { return read (r, t, capture); }

    const Reader& current() const noexcept { return reader; }
    int32_t crossfadeLeft() const noexcept { return fadeLeft; }
    int32_t crossfadeLength() const noexcept { return fadeLength; }
    // The length of a crossfade at a sample rate: 4 ms, at least 16 samples.
    static int32_t crossfadeSamples (double sampleRate) noexcept
    {
        return std::max (kMinCrossfade, static_cast<int32_t> (kCrossfadeSeconds * sampleRate));
    }
    const GrainVoices& grainVoices() const noexcept { return grains; }

private:
    KAL_INLINE Frame read (const Reader& r, int64_t t, const CaptureBuffer& capture)
    {
        if (r.grain)
            return grains.play (r, t, capture);

        // A plain reader sits on whole samples: no interpolation, no gain.
        if (r.isPlain())
            return capture.at (r.start + t);

        double x = static_cast<double> (t);
        double gain = 1.0;
        if (r.tapeMode != 0)
            tape (r, x, gain);
        if (r.repeat && r.repeatLength > kRepeatMinLength)
            repeat (r, x, gain);

        if (r.reverse)
        {
            const double s = r.reverseLength;
            const double h = math::wrapPosition (x, s);
            gain *= std::min (std::min (s - h, h) / r.reverseWindow, 1.0);
            x = (s - 1.0) - h + static_cast<double> (r.reverseBase);
        }
        else
        {
            x += static_cast<double> (r.start);
        }

        const WideFrame s = capture.interpolated (x);
        return { static_cast<float> (s.left * gain), static_cast<float> (s.right * gain) };
    }

    // TAPE: the playback speed is u^(e-1) with u the share of the step gone (start) or left
    // (stop), so the position is its integral, L u^e / e; the level fades in over the first
    // twelfth of the step (start) or out over the last (stop).
    KAL_INLINE static void tape (const Reader& r, double& x, double& gain)
    {
        const double length = r.length;
        const double e = r.tapeCurve + 1.0;
        if (r.tapeMode == 2)
        {
            const double u = std::min (x / length, 1.0);
            x = std::pow (u, e) * length / e;
            gain = std::min (kTapeFadeShare * u, 1.0);
        }
        else
        {
            const double v = 1.0 - std::min (x / length, 1.0);
            x = (1.0 - std::pow (v, e)) * length / e;
            gain = std::min (kTapeFadeShare * v, 1.0);
        }
    }

    // REPEAT: the first slice plays through and repeats, each repetition quieter by the fade
    // law's factor; every slice fades out over its last 1.5 ms (at most a quarter of it), and
    // every one after the first also fades in.
    KAL_INLINE void repeat (const Reader& r, double& x, double& gain)
    {
        const double p = r.repeatLength;
        const double n = std::floor (x / p);
        x -= n * p;
        const double edge = std::min (kRepeatEdgeSeconds * sampleRate, 0.25 * p);
        double m = std::min ((p - x) / edge, 1.0);
        if (n > 0.0)
            m = std::min (m, std::min (x / edge, 1.0));

        const double base = knob::repeat::levelPerRepeat (r.repeatFade);
        const auto count = static_cast<int64_t> (n);
        if (base != repeatGainBase || count != repeatGainCount)
        {
            repeatGainBase = base;
            repeatGainCount = count;
            repeatGainValue = std::pow (base, n);
        }
        gain *= repeatGainValue * m;
    }

    Reader reader, outgoing;
    int64_t outgoingSample = 0; // time of the outgoing reader
    int32_t fadeLeft = 0;       // samples left in the crossfade, 0 = none
    int32_t fadeLength = 192;
    GrainVoices grains;
    double sampleRate = 48000.0;

    // REPEAT's level factor base^n for the last base and n: it changes once per slice.
    double repeatGainBase = 1.0;
    int64_t repeatGainCount = 0;
    double repeatGainValue = 1.0;
};
} // namespace kal
