// Capture buffer, readers and crossfades, and the time lanes REPEAT, REVERSE, SHUFFLE, TAPE,
// GRAIN and PITCH, checked on rendered buffers against values worked out from the formulas.
// At kBpm and 48 kHz every 1/16 step is exactly 4096 samples, starting at sample 4096 x k.

#include "DspRig.h"

using namespace dsptest;

namespace
{
constexpr int kFade = 192; // 4 ms at 48 kHz

float knob (float percent)
{
    return percent * 0.01f;
}

double interpolate (const std::vector<float>& x, double position)
{
    if (position < 0.0)
        return 0.0;
    const auto i0 = (size_t) position;
    const double f = position - (double) i0;
    return x[i0] + ((double) x[i0 + 1] - x[i0]) * f;
}

// Compares out with expected (a function of the absolute sample index) on the part of each
// step from `from` to the step's end, for steps first..last.
void expectSteps (const std::vector<float>& out, const std::function<double (size_t)>& expected, int first, int last,
                  int from = kFade, double tolerance = 1e-5)
{
    int failures = 0;
    for (int s = first; s <= last && failures < 5; ++s)
        for (size_t i = (size_t) (s * kStep + from); i < (size_t) ((s + 1) * kStep) && failures < 5; ++i)
        {
            const double e = expected (i);
            if (std::abs (out[i] - e) > tolerance)
            {
                ++failures;
                ADD_FAILURE() << "sample " << i << " (step " << s << ", t " << i % kStep << "): " << out[i] << ", expected " << e;
            }
        }
}

Stereo renderLit (int lane, float a, float b, const Stereo& in, uint32_t word = 0xFFFFFFFFu)
{
    Rig rig;
    rig.light (lane, word);
    rig.knobs (lane, a, b);
    rig.prepare();
    return rig.render (in);
}
} // namespace

//==============================================================================
TEST (EngineReaders, CaptureAndCrossfadeLengthsFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int capture, fade;
    };
    for (const Case c : { Case { 44100.0, 529200, 176 }, Case { 48000.0, 576000, 192 }, Case { 8000.0, 96000, 32 },
                          Case { 3000.0, 36000, 16 } })
    {
        Rig rig;
        rig.light (kal::reverseLane, 0b10u); // only step 1: a crossfade in and one out
        rig.prepare (c.rate);
        EXPECT_EQ (rig.probe().captureLength(), c.capture);

        for (const int step : { 1, 2 })
        {
            while (rig.probe().currentStep() < step)
                rig.run (1, 1);
            EXPECT_EQ (rig.probe().crossfadeLength(), c.fade) << c.rate << " Hz, step " << step;
            EXPECT_EQ (rig.probe().crossfadeLeft(), c.fade - 1);
            rig.run (c.fade - 1, 1);
            EXPECT_EQ (rig.probe().crossfadeLeft(), 0);
        }
    }
}

// Into a time-lane step the output moves from the outgoing reader (here the live input) to
// the new one with weights fadeLeft / fadeLength.
TEST (EngineReaders, CrossfadeBlendsOutgoingIntoNewReader)
{
    const auto in = testSignal (3 * kStep);
    const auto out = renderLit (kal::reverseLane, 0.0f, 0.0f, in, 0b10u);
    for (size_t t = 0; t < kFade; ++t)
    {
        const size_t i = kStep + t;
        const float g = (float) (kFade - t) / (float) kFade;
        const double reversed = in.left[kStep - 1 - t] * std::min (std::min (4096.0 - (double) t, (double) t) / 48.0, 1.0);
        EXPECT_NEAR (out.left[i], reversed * (1.0 - g) + in.left[i] * g, 1e-6) << "t " << t;
    }
}

// A read position that rounds to exactly the buffer's length after wrapping reads index 0.
TEST (EngineReaders, PositionRoundingUpToTheEndWrapsToTheStart)
{
    kal::CaptureBuffer capture;
    capture.prepare (48000.0);
    capture.write ({ 0.5f, -0.5f });
    while (capture.writePosition() < capture.length() - 1)
        capture.advance();
    capture.write ({ 0.25f, 0.25f });

    // A voice at the middle of its window (weight 1) whose position is a hair before index 0.
    kal::GrainVoices voices;
    voices.prepare (48000.0);
    ASSERT_TRUE (voices.start (-50.0 - 1.0e-13, 100));
    for (int count = 0; count < 50; ++count)
        voices.mix (capture);
    const kal::Frame y = voices.mix (capture);
    EXPECT_EQ (y.left, 0.5f);
    EXPECT_EQ (y.right, -0.5f);
}

//==============================================================================
// REPEAT plays the step's first slice and repeats it, each repeat quieter by 1 - 0.6 x Fade,
// with 1.5 ms edges; a slice longer than the step (Rate 0: a beat) repeats nothing.
TEST (EngineTimeLanes, RepeatSlices)
{
    struct Case
    {
        float a, b;
        double sliceBeats;
    };
    const auto in = testSignal (5 * kStep);
    for (const Case c : { Case { 100.0f, 0.0f, 1.0 / 32.0 }, Case { 100.0f, 100.0f, 1.0 / 32.0 },
                          Case { 80.0f, 50.0f, 1.0 / 16.0 }, Case { 50.0f, 0.0f, 1.0 / 8.0 }, Case { 0.0f, 30.0f, 1.0 } })
    {
        const auto out = renderLit (kal::repeatLane, c.a, c.b, in);
        const double p = std::max (32.0, c.sliceBeats * 16384.0);
        const double fade = knob (c.b);
        auto expected = [&] (size_t i)
        {
            const size_t stepStart = i / kStep * kStep;
            const double t = (double) (i - stepStart);
            const double n = std::floor (t / p);
            const double x = t - n * p;
            const double edge = std::min (72.0, 0.25 * p);
            double m = std::min ((p - x) / edge, 1.0);
            if (n > 0)
                m = std::min (m, std::min (x / edge, 1.0));
            return in.left[stepStart + (size_t) x] * std::pow (1.0 - 0.6 * fade, n) * m;
        };
        SCOPED_TRACE (::testing::Message() << "Rate " << c.a << " Fade " << c.b);
        expectSteps (out.left, expected, 1, 4);
    }
}

// REVERSE plays the audio that ends at the step start backwards, newest first, with edge fades
// of 1 to 40 ms; "Length" picks 1, 2 or 4 steps.
TEST (EngineTimeLanes, ReverseSegments)
{
    struct Case
    {
        float a, b;
        int steps;
    };
    const auto in = testSignal (5 * kStep);
    for (const Case c : { Case { 0.0f, 0.0f, 1 }, Case { 50.0f, 100.0f, 2 }, Case { 100.0f, 50.0f, 4 } })
    {
        const auto out = renderLit (kal::reverseLane, c.a, c.b, in);
        const double s = 4096.0 * c.steps;
        const double window = 48000.0 * (0.001 + 0.039 * knob (c.b));
        auto expected = [&] (size_t i)
        {
            const size_t stepStart = i / kStep * kStep;
            const double t = (double) (i - stepStart);
            return in.left[stepStart - 1 - (size_t) t] * std::min (std::min (s - t, t) / window, 1.0);
        };
        SCOPED_TRACE (::testing::Message() << "Length " << c.a << " Smooth " << c.b);
        expectSteps (out.left, expected, 1, 4);
    }

    struct Threshold
    {
        float a;
        double length;
    };
    for (const Threshold c : { Threshold { 24.0f, 4096.0 }, Threshold { 25.0f, 8192.0 }, Threshold { 74.0f, 8192.0 },
                               Threshold { 75.0f, 16384.0 } })
    {
        Rig rig;
        rig.light (kal::reverseLane);
        rig.knobs (kal::reverseLane, c.a, 0.0f);
        rig.prepare();
        rig.run (10);
        EXPECT_EQ (rig.probe().reader().reverseLength, c.length) << "Length " << c.a;
    }
}

// SHUFFLE at Range 0 always jumps exactly one step back; before any history it plays the
// silence of the fresh buffer (its start lies before index 0).
TEST (EngineTimeLanes, ShuffleAtRangeZeroReplaysThePreviousStep)
{
    const auto in = testSignal (5 * kStep);
    const auto out = renderLit (kal::shuffleLane, 0.0f, 100.0f, in);
    expectSteps (out.left, [&] (size_t i) { return i < kStep ? 0.0 : (double) in.left[i - kStep]; }, 0, 4);
    expectSteps (out.right, [&] (size_t i) { return i < kStep ? 0.0 : (double) in.right[i - kStep]; }, 0, 4);
}

// "Variation" 0 repeats each pattern position's jump on every pass, 100 % draws new ones, and a
// lower "Range" shortens the remembered jumps.
TEST (EngineTimeLanes, ShuffleRemembersJumpsPerPatternPosition)
{
    auto passJumps = [] (Rig& rig)
    {
        std::array<int64_t, 16> jumps {};
        for (size_t s = 0; s < 16; ++s)
        {
            rig.run (kStep, kStep);
            const auto e = rig.probe();
            const int64_t stepStart = rig.done - kStep;
            jumps[s] = (stepStart - e.reader().start) / kStep;
            EXPECT_EQ ((stepStart - e.reader().start) % kStep, 0);
            EXPECT_EQ (jumps[s], e.shuffleJump ((int) s));
        }
        return jumps;
    };

    for (const float variation : { 0.0f, 100.0f })
    {
        Rig rig;
        rig.light (kal::shuffleLane);
        rig.knobs (kal::shuffleLane, 100.0f, variation);
        rig.prepare();
        const auto first = passJumps (rig);
        for (const auto k : first)
        {
            EXPECT_GE (k, 1);
            EXPECT_LE (k, 16);
        }
        const auto second = passJumps (rig);
        if (variation == 0.0f)
            EXPECT_EQ (second, first);
        else
            EXPECT_NE (second, first);

        if (variation == 0.0f)
        {
            rig.knobs (kal::shuffleLane, 13.0f, 0.0f); // 3 steps at most
            const auto shortened = passJumps (rig);
            for (size_t s = 0; s < 16; ++s)
                EXPECT_EQ (shortened[s], std::min<int64_t> (first[s], 3)) << "position " << s;
        }
    }
}

// TAPE stop slows the step to a standstill and fades out over the last twelfth; TAPE start
// rises from standstill and fades in over the first twelfth.
TEST (EngineTimeLanes, TapeRamps)
{
    struct Case
    {
        float a, b;
        bool start;
    };
    const auto in = testSignal (5 * kStep);
    for (const Case c : { Case { 0.0f, 0.0f, false }, Case { 100.0f, 100.0f, true }, Case { 50.0f, 49.0f, false },
                          Case { 50.0f, 50.0f, true } })
    {
        const auto out = renderLit (kal::tapeLane, c.a, c.b, in);
        const double e = 0.3 + 2.7 * (double) knob (c.a) + 1.0;
        auto expected = [&] (size_t i)
        {
            const size_t stepStart = i / kStep * kStep;
            const double t = (double) (i - stepStart);
            const double u = c.start ? t / 4096.0 : 1.0 - t / 4096.0;
            const double x = c.start ? std::pow (u, e) * 4096.0 / e : (1.0 - std::pow (u, e)) * 4096.0 / e;
            return interpolate (in.left, (double) stepStart + x) * std::min (12.0 * u, 1.0);
        };
        SCOPED_TRACE (::testing::Message() << "Curve " << c.a << " Direction " << c.b);
        expectSteps (out.left, expected, 1, 4);
        const size_t lastOfStep = 2 * kStep - 1;
        if (! c.start)
        {
            EXPECT_LT (std::abs (out.left[lastOfStep]), 0.01f) << "a tape stop ends in silence";
        }
    }
}

// GRAIN at 10 ms and no spray: a grain every 240 samples, each reading 480 samples behind the
// live position, so once the grains overlap evenly the output is the input 480 samples late.
// REPEAT, REVERSE and TAPE lit on the same steps change nothing.
TEST (EngineTimeLanes, GrainsReadOneGrainBehind)
{
    const auto in = testSignal (5 * kStep);
    const auto out = renderLit (kal::grainLane, 0.0f, 0.0f, in);
    expectSteps (out.left, [&] (size_t i) { return (double) in.left[i - 480]; }, 1, 4, 720);

    Rig rig;
    for (const int lane : { kal::grainLane, kal::repeatLane, kal::reverseLane, kal::tapeLane })
        rig.light (lane);
    rig.knobs (kal::grainLane, 0.0f, 0.0f);
    rig.prepare();
    const auto withOthers = rig.render (in);
    EXPECT_EQ (withOthers.left, out.left);
}

// With spray, each grain starts between one grain length and that plus the spray behind the
// live position.
TEST (EngineTimeLanes, GrainSprayReachesBackUpToTheSprayTime)
{
    Rig rig;
    rig.light (kal::grainLane);
    rig.knobs (kal::grainLane, 0.0f, 50.0f); // 480-sample grains, up to 0.5 s back
    rig.prepare();
    rig.run (kStep + 1000, 1);

    std::vector<double> offsets;
    for (int block = 0; block < 2400; ++block)
    {
        rig.run (1, 1);
        for (const auto& voice : rig.probe().grains())
            if (voice.active && voice.count == 1) // started on the sample just processed
                offsets.push_back (voice.position - (double) (rig.done - 1));
    }
    ASSERT_GE (offsets.size(), 8u);
    for (const double offset : offsets)
    {
        EXPECT_LE (offset, -480.0);
        EXPECT_GE (offset, -480.0 - 24000.0);
    }
    const auto [farthest, nearest] = std::minmax_element (offsets.begin(), offsets.end());
    EXPECT_LT (*farthest, -480.0 - 12000.0) << "the spray is used";
    EXPECT_GT (*nearest, -480.0 - 12000.0);
}

//==============================================================================
// At 0 semitones the window phase stands still at 0, so the lit PITCH lane passes the input
// through the second tap alone: W / 2 + 8 = 1448 samples late.
TEST (EnginePitch, ZeroSemitonesIsAFixedDelay)
{
    const auto in = testSignal (5 * kStep);
    const auto out = renderLit (kal::pitchLane, 50.0f, 0.0f, in);
    expectSteps (out.left, [&] (size_t i) { return (double) in.left[i - 1448]; }, 2, 4, 0, 1e-5);
    expectSteps (out.right, [&] (size_t i) { return (double) in.right[i - 1448]; }, 2, 4, 0, 1e-5);
}

// An octave up doubles the frequency, an octave down halves it.
TEST (EnginePitch, ShiftsByTheSemitonesKnob)
{
    struct Case
    {
        float a;
        double factor;
    };
    for (const Case c : { Case { 75.0f, 2.0 }, Case { 25.0f, 0.5 }, Case { 50.0f + 7.0f / 48.0f * 100.0f, std::pow (2.0, 7.0 / 12.0) } })
    {
        const double f = 600.0;
        const auto in = sineSignal (6 * kStep, f);
        const auto out = renderLit (kal::pitchLane, c.a, 0.0f, in);
        const double shifted = amplitudeAt (out.left, f * c.factor, kStep, 6 * kStep);
        const double original = amplitudeAt (out.left, f, kStep, 6 * kStep);
        EXPECT_GT (shifted, 0.3) << "Semitones " << c.a;
        EXPECT_LT (original, 0.1 * shifted) << "Semitones " << c.a;
    }
}

// Each step glides from where the pitch was to its target over "Glide" x the step (at least
// 2 % of it), or jumps when "Glide" is 1 % or less; an unlit step aims at 0 semitones.
TEST (EnginePitch, GlideBetweenSteps)
{
    struct Case
    {
        float glide;
        double glideSamples; // 0 = jump
    };
    for (const Case c : { Case { 0.0f, 0.0 }, Case { 1.0f, 0.0 }, Case { 1.5f, 0.02 * 4096 }, Case { 50.0f, 2048.0 },
                          Case { 100.0f, 4096.0 } })
    {
        Rig rig;
        rig.light (kal::pitchLane, 0b01u);
        rig.knobs (kal::pitchLane, 75.0f, c.glide); // +12 on step 0, 0 on step 1
        rig.prepare();
        rig.run (kStep, kStep);
        const double from = rig.probe().pitchSemitones();
        const double reached = c.glideSamples == 0.0 ? 1.0 : std::min (4095.0 / c.glideSamples, 1.0);
        EXPECT_NEAR (from, 12.0 * reached, 1e-4) << "step 0 glides up from 0";

        for (const int t : { 0, 40, 1024, 3000, 4095 })
        {
            rig.run (t + 1 - (rig.done - kStep), 1);
            const double progress = c.glideSamples == 0.0 ? 1.0 : std::min (t / c.glideSamples, 1.0);
            EXPECT_NEAR (rig.probe().pitchSemitones(), from * (1.0 - progress), 1e-4) << "Glide " << c.glide << ", t " << t;
        }
    }
}
