// The block frame as a host sees it: pass-through, channel layouts, blocks that must change
// nothing, bad input and the meters.

#include "AudioTests.h"
#include "dsp/EngineProbe.h"

#include <limits>

using namespace audiotest;

namespace
{
// Compares the bits and not the values, so 0 and -0 differ while a NaN equals the same NaN. It
// reports the number of differences and the first position instead of one failure per sample.
void expectBitExact (const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size());
    // The count goes up only where the bits differ, and the position is stored only while the
    // count is still 0.
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp (&actual[i], &expected[i], sizeof (float)) != 0 && mismatches++ == 0)
            first = i;
    EXPECT_EQ (mismatches, 0u) << what << ": first difference at sample " << first;
}

// Everything a block could leave behind, to show that a block left it alone.
struct Footprint
{
    float inputPeak, outputPeak, gainMatch;
    int displayStep;
    uint32_t displayMask;
    int64_t captureWrite, lastStep;
    double beatPos;

    // Loads the values published by the processor and reads the engine's own counters through the
    // probe.
    static Footprint of (const MorphProcessor& p)
    {
        const kal::EngineProbe probe (p.engine);
        return { p.inputPeakDb.load(), p.outputPeakDb.load(), p.gainMatchDb.load(), p.displayStep.load(),
                 p.displayMask.load(), probe.captureWrite(), probe.currentStep(), probe.beatPosition() };
    }

    // Exact comparison of floats is intended: state that nobody wrote to has to be identical, not
    // just close.
    bool operator== (const Footprint& o) const
    {
        return inputPeak == o.inputPeak && outputPeak == o.outputPeak && gainMatch == o.gainMatch
            && displayStep == o.displayStep && displayMask == o.displayMask && captureWrite == o.captureWrite
            && lastStep == o.lastStep && beatPos == o.beatPos;
    }
};
} // namespace

// No lane lit, mix 100 %, output 0 dB: the output is the input bit for bit, across many step
// boundaries, whatever the block size, with the host stopped or playing, and also when the
// host sends blocks larger than it announced.
TEST (AudioFrame, PassesInputBitExactWithNoLaneLit)
{
    struct Case
    {
        int prepared, block;
        bool rolling;
        int rate; // "rate" choice
    };
    // The third case sends blocks 64 times as long as announced; the last one runs a sample at a
    // time.
    for (const Case c : { Case { 512, 512, false, 1 }, Case { 512, 37, true, 2 }, Case { 64, 4096, false, 0 },
                          Case { 1, 1, true, 1 } })
    {
        Rig<> rig;
        rig.set (rig.params.pattern.rate, (float) c.rate);
        rig.set (rig.params.pattern.swing, 60.0f);
        rig.rolling = c.rolling;
        rig.prepare (kRate, c.prepared);

        // With blocks of 1 each sample is a processBlock call, so that render is shorter.
        const auto in = testSignal (c.block == 1 ? 3 * (size_t) kStep : 12 * (size_t) kStep);
        const auto out = rig.render (in, c.block);

        SCOPED_TRACE (::testing::Message() << "block " << c.block << ", prepared " << c.prepared);
        expectBitExact (out.left, in.left, "left");
        expectBitExact (out.right, in.right, "right");
        // Without this, a sequencer that stood still would also pass the input through unchanged.
        EXPECT_GE (kal::EngineProbe (rig.proc.engine).currentStep(), 2) << "the render must cross step boundaries";
        // No crossfade may be left pending, since nothing audible changed at the steps.
        EXPECT_EQ (kal::EngineProbe (rig.proc.engine).crossfadeLeft(), 0);
    }
}

// Takes the footprint after a real render with a lane lit, then shows that neither kind of block
// changes it.
TEST (AudioFrame, EmptyBlocksAndInputlessProcessorsChangeNothing)
{
    Rig<AnyLayoutProcessor> rig;
    rig.light (kal::crushLane);
    rig.prepare();
    rig.render (testSignal (3000));
    const auto before = Footprint::of (rig.proc);
    // The meter must have left its -100 dB floor, or a block that reset it would go unnoticed.
    ASSERT_GT (before.inputPeak, -100.0f);

    juce::AudioBuffer<float> empty (2, 0);
    rig.proc.processBlock (empty, rig.midi);
    EXPECT_TRUE (Footprint::of (rig.proc) == before) << "a block of 0 samples";

    // Changes the layout without preparing again, so the state from the render above is still
    // there to compare.
    ASSERT_TRUE (rig.proc.setBusesLayout (layoutOf (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo())));
    ASSERT_EQ (rig.proc.getTotalNumInputChannels(), 0);
    juce::AudioBuffer<float> block (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            block.setSample (ch, i, 0.25f * (float) (ch + 1));
    // The channels hold 0.25 and 0.5, and the loop below expects them back: such a block is
    // neither processed nor cleared.
    rig.proc.processBlock (block, rig.midi);
    EXPECT_TRUE (Footprint::of (rig.proc) == before) << "a processor without input channels";
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (block.getSample (ch, i), 0.25f * (float) (ch + 1));
}

TEST (AudioFrame, BlockBeforePrepareLeavesTheBufferAsItIs)
{
    // Deliberately not prepared. The lit lanes would change the signal if the block were
    // processed.
    MorphProcessor p; // program 1 has lanes lit
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 300);
    for (int i = 0; i < 300; ++i)
    {
        block.setSample (0, i, 0.001f * (float) i);
        block.setSample (1, i, -0.002f * (float) i);
    }
    p.processBlock (block, midi);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ (block.getSample (0, i), 0.001f * (float) i);
        ASSERT_EQ (block.getSample (1, i), -0.002f * (float) i);
    }
    // The meter and the step display still hold their idle values.
    EXPECT_EQ (p.inputPeakDb.load(), -100.0f);
    EXPECT_EQ (p.displayStep.load(), -1);
}

// Mono in: both sides carry input channel 0 (whatever the host left in the second channel).
TEST (AudioFrame, MonoInputFeedsBothSides)
{
    Rig<> rig;
    // The layout has to be chosen before prepare, which sets the processor up for it.
    ASSERT_TRUE (rig.proc.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    rig.prepare();

    const auto in = testSignal (20000);
    auto withJunk = in;
    // A loud constant in the second channel would show in either output if it were read.
    std::fill (withJunk.right.begin(), withJunk.right.end(), 0.9f);
    const auto out = rig.render (withJunk);
    expectBitExact (out.left, in.left, "left");
    expectBitExact (out.right, in.left, "right");

    // Mono to mono: the halved sum of two equal sides is the input itself.
    Rig<> mono;
    ASSERT_TRUE (mono.proc.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    mono.prepare();
    juce::AudioBuffer<float> block (1, 2000);
    for (int i = 0; i < 2000; ++i)
        block.setSample (0, i, in.left[(size_t) i]);
    mono.processBuffer (block);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (block.getSample (0, i), in.left[(size_t) i]) << i;
}

// A single output gets the mono sum, halved; outputs beyond the second are silent.
TEST (AudioFrame, OutputChannelsBeyondStereo)
{
    {
        Rig<AnyLayoutProcessor> rig;
        ASSERT_TRUE (rig.proc.setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono())));
        rig.prepare();
        // Two channels although the output is mono, because the buffer also carries the stereo
        // input.
        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            block.setSample (0, i, 0.5f);
            block.setSample (1, i, -0.25f);
        }
        rig.processBuffer (block);
        // (0.5 - 0.25) / 2 = 0.125.
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (block.getSample (0, i), 0.125f);
        // The output meter reads the signal after the sum to mono, about -18.06 dB here, and not
        // the louder left side.
        EXPECT_NEAR (rig.proc.outputPeakDb.load(), kal::decibels (0.125), 1e-4);
    }
    {
        Rig<AnyLayoutProcessor> rig;
        ASSERT_TRUE (rig.proc.setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::quadraphonic())));
        ASSERT_EQ (rig.proc.getTotalNumOutputChannels(), 4);
        rig.prepare();
        juce::AudioBuffer<float> block (4, 512);
        // Channels 2 and 3 start at 0.3 and 0.4, so the zeros expected below must have been
        // written by the processor.
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.1f * (float) (ch + 1));
        rig.processBuffer (block);
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (block.getSample (0, i), 0.1f);
            ASSERT_EQ (block.getSample (1, i), 0.2f);
            ASSERT_EQ (block.getSample (2, i), 0.0f);
            ASSERT_EQ (block.getSample (3, i), 0.0f);
        }
    }
}

// NaN and infinity enter as silence: with every state-holding lane lit, a render whose input
// holds a burst of them equals, sample for sample, the render with zeros in their place.
TEST (AudioFrame, NonFiniteInputCountsAsSilence)
{
    const auto clean = testSignal (8 * (size_t) kStep);
    auto bad = clean;
    auto zeroed = clean;
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    // The right side is one value ahead of the left, so both are bad in different ways at each
    // sample: at 5000 the left has minus infinity and the right NaN.
    for (size_t i = 5000; i < 5100; ++i)
    {
        bad.left[i] = values[i % 3];
        bad.right[i] = values[(i + 1) % 3];
        zeroed.left[i] = zeroed.right[i] = 0.0f;
    }

    // Builds a new rig for each render, so no delay line or filter state carries over from one to
    // the other.
    auto render = [] (const Stereo& in, float* inputPeak)
    {
        Rig<> rig;
        for (int lane : { kal::reverseLane, kal::pitchLane, kal::filterLane, kal::echoLane, kal::panLane })
            rig.light (lane, 0x5555u);
        // The bits of 0xA000, 13 and 15, are clear in 0x5555, so the grain lane does not share a
        // set bit with the other lanes.
        rig.light (kal::grainLane, 0xA000u);
        rig.knobs (kal::filterLane, 30.0f, 90.0f);
        rig.knobs (kal::echoLane, 25.0f, 100.0f);
        rig.set (rig.params.master.gainMatch, 1.0f);
        rig.prepare();
        auto out = rig.render (in, 1024);
        *inputPeak = rig.proc.inputPeakDb.load();
        return out;
    };

    float peakBad = 0.0f, peakZeroed = 0.0f;
    const auto outBad = render (bad, &peakBad);
    const auto outZeroed = render (zeroed, &peakZeroed);
    expectBitExact (outBad.left, outZeroed.left, "left");
    expectBitExact (outBad.right, outZeroed.right, "right");
    // Needed besides the comparison, which two renders holding the same NaN would pass.
    for (float v : outBad.left)
        ASSERT_TRUE (std::isfinite (v));
    // The input meter must take the bad samples as zero as well.
    EXPECT_EQ (peakBad, peakZeroed);
}

// Each meter shows the louder side by magnitude: 0.1 and -0.2 read 20 * log10 (0.2) = -13.9794 dB,
// and 12 dB of output level makes that -1.9794. Silence and NaN both read the floor of -100 dB.
TEST (AudioFrame, MetersReadTheBlockPeaks)
{
    struct Case
    {
        float left, right, output;
        float inputDb, outputDb;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : { Case { 0.5f, -0.25f, 0.0f, -6.0206f, -6.0206f }, Case { 0.1f, -0.2f, 12.0f, -13.9794f, -1.9794f },
                          Case { 0.0f, 0.0f, 0.0f, -100.0f, -100.0f }, Case { nan, 0.0f, 0.0f, -100.0f, -100.0f } })
    {
        Rig<> rig;
        // Set before prepare, so the level starts at its value instead of ramping to it and the
        // single block of 512 samples already has the full peak.
        rig.set (rig.params.master.output, c.output);
        rig.prepare();
        rig.render (constantSignal (512, c.left, c.right));
        EXPECT_NEAR (rig.proc.inputPeakDb.load(), c.inputDb, 1e-3) << c.left << ", " << c.right;
        EXPECT_NEAR (rig.proc.outputPeakDb.load(), c.outputDb, 1e-3) << c.left << ", " << c.right;
    }
}
