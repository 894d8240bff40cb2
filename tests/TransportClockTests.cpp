/*
 * Checks the transport clock by hand-feeding it blocks of samples and comparing the beat it
 * reports with arithmetic done from tempo and sample rate. Samples reach the clock either through
 * a direct advance call or through its audio device callback, and the result is read back as a
 * play head position, a beat number or bar text. One test couples the clock to the real processor,
 * where the order of each block matters: read the beat, process, then advance. The last tests
 * cover the conversion between tempo and text in both directions.
 */
#include "PluginProcessor.h"
#include "standalone/TransportBar.h"
#include "standalone/TransportClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using kal::TransportClock;

// A missing position fails the test but still returns a default one, so callers can read fields
// without dereferencing an empty optional. A fatal assertion can't be used here because the
// function returns a value.
juce::AudioPlayHead::PositionInfo positionOf (const TransportClock& clock)
{
    const auto position = clock.getPosition();
    EXPECT_TRUE (position.hasValue());
    return position.hasValue() ? *position : juce::AudioPlayHead::PositionInfo {};
}

// An audio device that only tells its rate, for the clock's device callbacks.
struct RateOnlyDevice : juce::AudioIODevice
{
    explicit RateOnlyDevice (double rate) : juce::AudioIODevice ("test", "test"), sampleRate (rate) {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    // Binary 11: bits 0 and 1 set, so both named outputs are active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    double sampleRate;
};

//==============================================================================
TEST (TransportClock, StoppedItReportsItsTempoAtTheTopOfBarOne)
{
    TransportClock clock;
    const auto position = positionOf (clock);
    EXPECT_FALSE (position.getIsPlaying());
    EXPECT_EQ (position.getBpm(), 120.0);
    EXPECT_EQ (position.getPpqPosition(), 0.0);
    ASSERT_TRUE (position.getTimeSignature().hasValue());
    EXPECT_EQ (position.getTimeSignature()->numerator, 4);
    EXPECT_EQ (position.getTimeSignature()->denominator, 4);

    // One second of samples; a running clock would have reached beat 2.
    clock.advance (48000, 48000.0);
    EXPECT_EQ (positionOf (clock).getPpqPosition(), 0.0) << "a stopped transport stands still";
}

TEST (TransportClock, PlayingItMovesOnByEveryBlockAtItsTempo)
{
    TransportClock clock;
    clock.play();
    clock.advance (48000, 48000.0); // one second at 120 BPM: two beats
    auto position = positionOf (clock);
    EXPECT_TRUE (position.getIsPlaying());
    EXPECT_DOUBLE_EQ (*position.getPpqPosition(), 2.0);
    EXPECT_DOUBLE_EQ (*position.getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_EQ (*position.getBarCount(), 0);

    // A tempo change carries on from where the transport stands.
    clock.setBpm (60.0);
    clock.advance (96000, 48000.0); // two seconds at 60 BPM: two beats more
    clock.advance (24000, 48000.0); // and half a beat
    position = positionOf (clock);
    EXPECT_DOUBLE_EQ (*position.getPpqPosition(), 4.5);
    EXPECT_DOUBLE_EQ (*position.getPpqPositionOfLastBarStart(), 4.0);
    // The bar count starts from zero while the bar text starts from one, so beat 4.5 is bar count
    // 1 but reads "2.1".
    EXPECT_EQ (*position.getBarCount(), 1);
    EXPECT_EQ (position.getBpm(), 60.0);
    EXPECT_EQ (TransportClock::barText (clock.beatPosition()), "2.1");
}

TEST (TransportClock, StoppingReturnsToTheTopOfBarOne)
{
    TransportClock clock;
    clock.play();
    // Three seconds at 120 BPM reach beat 6, in the second bar, so the zero expected after
    // stopping is a real return.
    clock.advance (48000 * 3, 48000.0);
    clock.stop();
    EXPECT_FALSE (clock.isPlaying());
    EXPECT_EQ (clock.beatPosition(), 0.0) << "at once, before the audio thread's next block";
    // The next block must not bring the old position back.
    clock.advance (512, 48000.0);
    EXPECT_EQ (positionOf (clock).getPpqPosition(), 0.0);

    clock.play();
    // Half a second is one beat, counted from 0 and not from the earlier beat 6.
    clock.advance (24000, 48000.0);
    EXPECT_DOUBLE_EQ (clock.beatPosition(), 1.0);
}

TEST (TransportClock, TheTempoStaysInItsRange)
{
    // Finite tempos are clamped to 30 to 300. NaN and infinity are not clamped: the clock ends up
    // at 120, its starting tempo, so infinity does not become 300.
    const std::pair<double, double> cases[] = {
        { 96.5, 96.5 }, { 30.0, 30.0 }, { 300.0, 300.0 }, { 29.9, 30.0 }, { 1000.0, 300.0 }, { -5.0, 30.0 },
        { std::numeric_limits<double>::quiet_NaN(), 120.0 }, { std::numeric_limits<double>::infinity(), 120.0 },
    };
    for (const auto& [asked, held] : cases)
    {
        // A fresh clock for each case keeps one tempo from leaking into the next.
        TransportClock clock;
        clock.setBpm (asked);
        EXPECT_EQ (clock.getBpm(), held) << asked;
    }
}

TEST (TransportClock, BarTextCountsBarsAndBeatsFromOne)
{
    // At four beats a bar, 37 beats are nine full bars and one beat, hence "10.2". A value a
    // rounding error below 4 already counts as the next bar, and negative beats show the start.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "1.1" }, { 0.99, "1.1" }, { 1.0, "1.2" }, { 3.5, "1.4" }, { 4.0, "2.1" }, { 4.0 - 1.0e-12, "2.1" },
        { 37.0, "10.2" }, { -3.0, "1.1" },
    };
    for (const auto& [beats, text] : cases)
        EXPECT_EQ (TransportClock::barText (beats), text) << beats;
}

TEST (TransportClock, AsADeviceCallbackItAddsSilenceAndCountsTheDevicesBlocks)
{
    TransportClock clock;
    RateOnlyDevice device (44100.0);
    // The block callback carries only a frame count, so the rate has to be picked up from the
    // device here first.
    clock.audioDeviceAboutToStart (&device);
    clock.play();

    // Filled with non-zero samples so that silence afterwards proves the callback wrote to both
    // channels.
    std::vector<float> left (441, 0.5f), right (441, -0.5f);
    float* outputs[] = { left.data(), right.data() };
    for (int block = 0; block < 100; ++block)
        clock.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 441, {});

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (left[i] == 0.0f && right[i] == 0.0f) << i;
    const auto position = positionOf (clock);
    // A hundred blocks of 441 samples make 44100, one second. The beat may gather rounding error
    // over the blocks, so it gets a tolerance; the sample count must be exact.
    EXPECT_NEAR (*position.getPpqPosition(), 2.0, 1.0e-9); // one second at 120 BPM
    EXPECT_EQ (*position.getTimeInSamples(), 44100);
}

TEST (TransportClock, TheProcessorsPatternFollowsIt)
{
    MorphProcessor processor;
    TransportClock clock;
    processor.setPlayHead (&clock);
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    processor.prepareToPlay (rate, block);
    kal::setPlain (processor.parameters.pattern.steps, 16.0f);
    kal::setPlain (processor.parameters.pattern.rate, 1.0f); // 1/16: four steps a beat

    clock.setBpm (90.0);
    clock.play();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Each block is 0.01 s, or 0.06 of a step at 90 BPM, so 400 blocks cover 24 steps and the
    // pattern wraps once.
    for (int b = 0; b < 400; ++b)
    {
        buffer.clear();
        // Read before the clock advances, because this is the position the processor sees during
        // the block.
        const auto beat = clock.beatPosition();
        processor.processBlock (buffer, midi);
        clock.advance (block, rate);
        // The checked blocks start at step 0.3, 2.7, 5.1 and so on, 2.4 apart, so none of them
        // straddles a step boundary and the expected step is unambiguous.
        if (b % 40 == 5)
        {
            EXPECT_EQ (processor.displayStep.load(), (int) std::floor (beat * 4.0) % 16) << "block " << b << ", beat " << beat;
        }
    }
    // The clock is declared after the processor and so is destroyed first; this keeps the
    // processor from holding a dangling pointer.
    processor.setPlayHead (nullptr);
}

//==============================================================================
TEST (TransportBar, ReadsTypedTempos)
{
    // A comma works as a decimal point, and numbers out of range are clamped, so 500 gives 300. A
    // minus sign or an exponent makes the text no tempo at all, instead of being clamped or read
    // in part.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "96", 96.0 },           { "96 BPM", 96.0 },      { " 140.5bpm ", 140.5 }, { "128 bpm", 128.0 },
        { "99,5", 99.5 },         { "500", 300.0 },        { "12", 30.0 },          { "", std::nullopt },
        { "BPM", std::nullopt },  { "fast", std::nullopt }, { "-90", std::nullopt }, { "1e3", std::nullopt },
    };
    for (const auto& [text, tempo] : cases)
        EXPECT_EQ (kal::TransportBar::tempoFromText (text), tempo) << '"' << text << '"';
}

TEST (TransportBar, WritesTemposWithoutATrailingZero)
{
    EXPECT_EQ (kal::TransportBar::tempoText (120.0), "120 BPM");
    EXPECT_EQ (kal::TransportBar::tempoText (96.5), "96.5 BPM");
    EXPECT_EQ (kal::TransportBar::tempoText (139.2), "139.2 BPM");
    EXPECT_EQ (kal::TransportBar::tempoText (30.0), "30 BPM");
}
} // namespace
