// The step clock on its own: swing, and the reader switch when the host position jumps.
// At kBpm and 48 kHz every 1/16 step is exactly 4096 samples.

#include "DspRig.h"

using namespace dsptest;

namespace
{
// Indices of the samples at which a new step starts, found with one-sample blocks.
std::vector<int64_t> stepStarts (Rig& rig, int64_t samples)
{
    std::vector<int64_t> starts;
    int64_t last = rig.probe().currentStep();
    for (int64_t i = 0; i < samples; ++i)
    {
        rig.run (1, 1);
        if (rig.probe().currentStep() != last)
            starts.push_back (i);
        last = rig.probe().currentStep();
    }
    return starts;
}
} // namespace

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
        Rig rig;
        rig.transport.bpm = c.bpm;
        rig.rateChoice (c.rateChoice);
        rig.swing (c.swingPercent);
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
        const bool inShortStep = rig.probe().currentStep() % 2 == 1;
        const double expected = std::max (16.0, inShortStep ? c.shortStep : c.longStep);
        EXPECT_NEAR (rig.probe().stepLength(), expected, 1e-3); // swing is a float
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
        Rig rig;
        rig.light (kal::reverseLane);
        rig.prepare();
        rig.transport.hasBeat = true;
        rig.transport.beat = c.fromBeat;
        rig.run (1000); // any crossfade from the step start has ended
        ASSERT_EQ (rig.probe().crossfadeLeft(), 0);

        rig.transport.beat = c.toBeat;
        rig.run (1);
        SCOPED_TRACE (::testing::Message() << c.fromBeat << " -> " << c.toBeat);
        EXPECT_EQ (rig.engine.stepIndex(), c.index);
        EXPECT_EQ (rig.probe().crossfadeLeft(), c.crossfade ? rig.probe().crossfadeLength() - 1 : 0);
    }
}
