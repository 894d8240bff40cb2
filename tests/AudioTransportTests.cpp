// The step clock against the host transport: tempo, host position, the engine's own count,
// swing, and the reader switch on relocation.

#include "AudioTests.h"

#include <limits>

using namespace audiotest;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Indices of the samples at which a new step starts, found with one-sample blocks.
std::vector<int64_t> stepStarts (Rig<>& rig, int64_t samples)
{
    std::vector<int64_t> starts;
    int64_t last = rig.proc.engine.lastStep;
    juce::AudioBuffer<float> one (2, 1);
    for (int64_t i = 0; i < samples; ++i)
    {
        one.clear();
        rig.processBuffer (one);
        if (rig.proc.engine.lastStep != last)
            starts.push_back (i);
        last = rig.proc.engine.lastStep;
    }
    return starts;
}
} // namespace

// With the host stopped the engine counts on its own at the host's tempo: at 120 BPM, 1/16 and
// 16 steps a pass lasts 2 s, and the display step follows.
TEST (AudioTransport, OwnCountRunsThePatternWhileTheHostIsStopped)
{
    for (const bool withPlayHead : { true, false })
    {
        Rig<> rig;
        rig.head.bpm = 120.0;
        if (! withPlayHead)
            rig.proc.setPlayHead (nullptr);
        rig.prepare();

        for (int block = 1; block <= 400; ++block) // a little over 4 s
        {
            rig.run (512);
            const int64_t last = rig.done - 1;
            ASSERT_EQ (rig.proc.displayStep.load(), (int) ((last / 6000) % 16)) << "after sample " << last;
        }
        EXPECT_NEAR (rig.proc.engine.beatPos, (double) rig.done / 24000.0, 1e-9);
    }
}

// Tempo from the host, limited to 30..300 BPM; a tempo that is not a positive finite number
// counts as not reported (120 BPM). Measured by the beats the own count advances.
TEST (AudioTransport, TempoLimitsAndUnusableTempos)
{
    struct Case
    {
        std::optional<double> hostBpm;
        double expectedBpm;
    };
    for (const Case c : { Case { 120.0, 120.0 }, Case { 30.0, 30.0 }, Case { 10.0, 30.0 }, Case { 300.0, 300.0 },
                          Case { 1000.0, 300.0 }, Case { 1.0e9, 300.0 }, Case { 0.0, 120.0 }, Case { -60.0, 120.0 },
                          Case { kNaN, 120.0 }, Case { kInf, 120.0 }, Case { std::nullopt, 120.0 } })
    {
        Rig<> rig;
        rig.head.bpm = c.hostBpm;
        rig.prepare();
        rig.run (48000);
        EXPECT_NEAR (rig.proc.engine.beatPos, c.expectedBpm / 60.0, 1e-9) << "host tempo " << c.hostBpm.value_or (-1.0);
    }
}

// While the host plays, the step is the one its position falls in. A missing, non-finite or
// negative PPQ leaves the engine on its own count (here still at 0), unless a sample position
// and a tempo let the beat be derived; an absurdly large position is ignored.
TEST (AudioTransport, HostBeatPosition)
{
    struct Case
    {
        std::optional<double> ppq;
        std::optional<int64_t> samples;
        std::optional<double> bpm;
        bool playing;
        int expectedIndex; // 32 steps of 1/16
    };
    const Case cases[] = {
        { 2.0, std::nullopt, 120.0, true, 8 },       { 2.3, 144000, 120.0, true, 9 },
        { std::nullopt, 144000, 120.0, true, 24 },   { kNaN, 144000, 120.0, true, 24 },
        { std::nullopt, 144000, 60.0, true, 12 },    { std::nullopt, 144000, std::nullopt, true, 0 },
        { std::nullopt, 144000, kNaN, true, 0 },      { 2.0, std::nullopt, 120.0, false, 0 },
        { -1.0, 144000, 120.0, true, 0 },            { kInf, std::nullopt, 120.0, true, 0 },
        { 1.0e300, std::nullopt, 120.0, true, 0 },   { std::nullopt, -48000, 120.0, true, 0 },
        { 9.0, std::nullopt, 120.0, true, 4 },
    };
    for (const auto& c : cases)
    {
        Rig<> rig;
        rig.set (rig.params.pattern.steps, 32.0f);
        rig.prepare();
        rig.head.ppq = c.ppq;
        rig.head.timeInSamples = c.samples;
        rig.head.bpm = c.bpm;
        rig.head.playing = c.playing;
        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        rig.processBuffer (one);
        EXPECT_EQ (rig.proc.displayStep.load(), c.expectedIndex)
            << "ppq " << c.ppq.value_or (-7) << " samples " << c.samples.value_or (-7) << " bpm " << c.bpm.value_or (-7);
    }
}

// A host that sends a position only now and then (JUCE's LV2 wrapper): between positions the
// engine runs on from where it was at the last reported tempo; the next position takes over.
TEST (AudioTransport, BlocksWithoutPositionRunOnAtTheLastTempo)
{
    Rig<> rig;
    rig.prepare();
    rig.head.bpm = 90.0;
    rig.head.playing = true;
    rig.head.timeInSamples = 48000 * 10; // 15 beats at 90 BPM
    rig.run (512);
    EXPECT_NEAR (rig.proc.engine.beatPos, 15.0 + 512.0 * 1.5 / 48000.0, 1e-9);

    rig.head.hasPosition = false;
    rig.run (10 * 512);
    const double expected = 15.0 + 11.0 * 512.0 * 1.5 / 48000.0;
    EXPECT_NEAR (rig.proc.engine.beatPos, expected, 1e-9);
    EXPECT_EQ (rig.proc.displayStep.load(), (int) std::floor (expected / 0.25) % 16);

    // The transport stops: the engine continues from where it is, at the tempo now reported.
    rig.head.hasPosition = true;
    rig.head.playing = false;
    rig.head.bpm = 150.0;
    rig.run (512);
    EXPECT_NEAR (rig.proc.engine.beatPos, expected + 512.0 * 2.5 / 48000.0, 1e-9);

    // It starts again at bar 1.
    rig.head.playing = true;
    rig.head.ppq = 0.0;
    rig.head.timeInSamples.reset();
    rig.run (100);
    EXPECT_EQ (rig.proc.displayStep.load(), 0);
}

// The first step of each swing pair lasts (1 + swing) steps and the second (1 - swing), with
// swing at most 0.33 of a step; no step is ever shorter than 16 samples for the lanes.
TEST (AudioTransport, SwingSplitsEachPairOfSteps)
{
    struct Case
    {
        double rate, bpm;
        int rateChoice;
        float swingPercent;
        double longStep, shortStep; // samples, as the clock places the boundaries
    };
    const Case cases[] = {
        { 48000.0, kBpm, 1, 0.0f, 4096.0, 4096.0 },
        { 48000.0, kBpm, 1, 50.0f, 4096.0 * 1.165, 4096.0 * 0.835 },
        { 48000.0, kBpm, 1, 100.0f, 4096.0 * 1.33, 4096.0 * 0.67 },
        { 48000.0, kBpm, 0, 100.0f, 8192.0 * 1.33, 8192.0 * 0.67 },
        { 500.0, 300.0, 2, 100.0f, 12.5 * 1.33, 12.5 * 0.67 },
    };
    for (const auto& c : cases)
    {
        Rig<> rig;
        rig.head.bpm = c.bpm;
        rig.set (rig.params.pattern.rate, (float) c.rateChoice);
        rig.set (rig.params.pattern.swing, c.swingPercent);
        rig.prepare (c.rate);

        const auto starts = stepStarts (rig, (int64_t) (4.0 * (c.longStep + c.shortStep)) + 2);
        ASSERT_GE (starts.size(), 8u);
        SCOPED_TRACE (::testing::Message() << "swing " << c.swingPercent << " at " << c.rate << " Hz");
        for (size_t s = 0; s + 1 < 8; ++s)
        {
            const double pairStart = (double) (s / 2) * (c.longStep + c.shortStep);
            const double expectedStart = s % 2 == 0 ? pairStart : pairStart + c.longStep;
            EXPECT_NEAR ((double) starts[s], std::ceil (expectedStart), 1.0) << "step " << s;
        }

        // The lanes' step length: swing applied, never below 16 samples.
        const bool inShortStep = rig.proc.engine.lastStep % 2 == 1;
        const double expected = std::max (16.0, inShortStep ? c.shortStep : c.longStep);
        EXPECT_NEAR (rig.proc.engine.stepLength, expected, 1e-3); // swing is a float
    }
}

// A single step forward crossfades the readers; a jump back or forward by more than a step
// starts the new step at once, at the pattern index of the new position.
TEST (AudioTransport, RelocationSwitchesReadersWithoutCrossfade)
{
    struct Case
    {
        double fromBeat, toBeat;
        bool crossfade;
        int index;
    };
    for (const Case c : { Case { 1.0, 1.25, true, 5 }, Case { 3.0, 0.0, false, 0 }, Case { 1.0, 1.5, false, 6 },
                          Case { 3.75, 4.0, true, 0 }, Case { 1.0, 0.75, false, 3 } })
    {
        Rig<> rig;
        rig.light (kal::reverseLane);
        rig.prepare();
        rig.head.playing = true;
        rig.head.ppq = c.fromBeat;
        rig.run (1000); // any crossfade from the step start has ended
        ASSERT_EQ (rig.proc.engine.fadeLeft, 0);

        rig.head.ppq = c.toBeat;
        rig.run (1);
        SCOPED_TRACE (::testing::Message() << c.fromBeat << " -> " << c.toBeat);
        EXPECT_EQ (rig.proc.displayStep.load(), c.index);
        EXPECT_EQ (rig.proc.engine.fadeLeft, c.crossfade ? rig.proc.engine.fadeLength - 1 : 0);
    }
}
