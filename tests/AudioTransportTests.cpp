// The step clock against the host transport: tempo, host position and the engine's own count.

#include "AudioTests.h"
#include "dsp/EngineProbe.h"

#include <limits>

using namespace audiotest;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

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
        EXPECT_NEAR (kal::EngineProbe (rig.proc.engine).beatPosition(), (double) rig.done / 24000.0, 1e-9);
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
        EXPECT_NEAR (kal::EngineProbe (rig.proc.engine).beatPosition(), c.expectedBpm / 60.0, 1e-9) << "host tempo " << c.hostBpm.value_or (-1.0);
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
    EXPECT_NEAR (kal::EngineProbe (rig.proc.engine).beatPosition(), 15.0 + 512.0 * 1.5 / 48000.0, 1e-9);

    rig.head.hasPosition = false;
    rig.run (10 * 512);
    const double expected = 15.0 + 11.0 * 512.0 * 1.5 / 48000.0;
    EXPECT_NEAR (kal::EngineProbe (rig.proc.engine).beatPosition(), expected, 1e-9);
    EXPECT_EQ (rig.proc.displayStep.load(), (int) std::floor (expected / 0.25) % 16);

    // The transport stops: the engine continues from where it is, at the tempo now reported.
    rig.head.hasPosition = true;
    rig.head.playing = false;
    rig.head.bpm = 150.0;
    rig.run (512);
    EXPECT_NEAR (kal::EngineProbe (rig.proc.engine).beatPosition(), expected + 512.0 * 2.5 / 48000.0, 1e-9);

    // It starts again at bar 1.
    rig.head.playing = true;
    rig.head.ppq = 0.0;
    rig.head.timeInSamples.reset();
    rig.run (100);
    EXPECT_EQ (rig.proc.displayStep.load(), 0);
}
