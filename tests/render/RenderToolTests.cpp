// End-to-end tests of kaleidomorph-render: each test writes small audio files, runs the built
// renderer as a child process (with no display) and checks the files it wrote.

#include "RenderHarness.h"

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace rendertest;

namespace
{
// Runs the renderer as a child process on generated audio and judges it by exit code, streams and
// the files it leaves. Every test gets two sibling folders: work holds the files a test makes or
// expects, and capture takes the child's output. They must stay apart, because several tests
// compare snapshots of work before and after a run, and a captured stream inside it would count as
// a change. Tests usually go makeInput, run, then readAudio or a byte comparison. State tests load
// the saved file into a MorphProcessor in the test process.
class RenderTool : public ::testing::Test
{
protected:
    // Only work is created here; capture is just named. If creating work fails, the ASSERT ends
    // SetUp and GoogleTest skips the test body, so tests can rely on the folder being there.
    void SetUp() override
    {
        const auto root = freshWorkFolder();
        work = root.getChildFile ("work");
        capture = root.getChildFile ("capture");
        ASSERT_TRUE (work.createDirectory());
    }

    // Uses the default ChildSetup: nothing arrives on stdin, and stdout and stderr go to files.
    // Tests that need a pipe, a terminal or another user call runRenderer or startRenderer
    // themselves with the same capture folder.
    RunResult run (const juce::StringArray& args) const { return runRenderer (args, capture); }

    // Gives a full path whether or not the file exists, so it serves for outputs still to be
    // written as well as for inputs.
    juce::String path (const juce::String& name) const { return work.getChildFile (name).getFullPathName(); }

    // A stereo 24-bit input a little longer than one pass through a 16-step pattern at 120 BPM.
    juce::String makeInput (const juce::String& name = "in.wav", int channels = 2, double seconds = 2.5) const
    {
        // Sixteen 1/16 steps at 120 BPM last 16 x 0.125 s = 2 s, or 96000 samples at this rate;
        // the default 2.5 s gives 120000. Tests that look only at state, messages or files pass a
        // shorter length.
        const double rate = 48000.0;
        writeAudio (work.getChildFile (name), makeSignal (channels, (int) (seconds * rate), rate, 24, false));
        return path (name);
    }

    juce::File work, capture;
};

// Where two sample sequences first differ, for a readable failure.
::testing::AssertionResult sameSamples (const std::vector<int>& expected, const std::vector<int>& actual, size_t offset)
{
    // The length check comes first because the loop indexes actual without a bound of its own. An
    // output longer than expected passes: the extra samples are the tail, which callers check
    // separately where it matters.
    if (actual.size() < offset + expected.size())
        return ::testing::AssertionFailure() << "output too short: " << actual.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (actual[offset + i] != expected[i])
            return ::testing::AssertionFailure() << "sample " << i << ": expected word " << expected[i] << ", got "
                                                 << actual[offset + i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult silentFrom (const std::vector<int>& samples, size_t start)
{
    // A start at or past the end succeeds without looking at a sample, so the caller has to check
    // the length as well. The comparison is on the raw word, which for float files is the bit
    // pattern: a negative zero would count as sound.
    for (size_t i = start; i < samples.size(); ++i)
        if (samples[i] != 0)
            return ::testing::AssertionFailure() << "sample " << i << " is " << samples[i];
    return ::testing::AssertionSuccess();
}

// Samples of a float file at or above -90 dBFS count as sound for the default tail.
const float kTailSilence = std::pow (10.0f, -90.0f / 20.0f);

// Takes the loudest channel, so a frame counts as sound as soon as one channel is above the
// threshold.
float loudestAt (const AudioData& audio, int index)
{
    float loudest = 0.0f;
    for (int channel = 0; channel < audio.numChannels(); ++channel)
        loudest = std::max (loudest, std::abs (audio.sampleAsFloat (channel, index)));
    return loudest;
}

// ASSERT macros need a function returning void, so a failed read is recorded with EXPECT and the
// block is returned as it is. Two unreadable files may then compare equal, but the test has
// already failed by that point.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    return data;
}

//==============================================================================
struct PassThroughCase
{
    // Becomes the last part of the GoogleTest name, so it has to be unique among the cases and
    // made of letters, digits and underscores only.
    const char* label;
    const char* inputName; // the extension picks the format
    int channels;
    // Depth of the input only. The output is expected at 24 bits, or 32-bit float with --float,
    // whatever stands here.
    int bits;
    bool isFloat;
    double sampleRate;
    // Added after the common options and before the two file names.
    std::vector<const char*> args;
    // Differs from channels only where --stereo widens a mono input.
    int expectedChannels;
    bool expectFloat;
    // The tail the output should have. It is not passed to the renderer, so it has to agree with
    // what args asks for, or with the default tail when args has no tail option.
    double tailSeconds;
};

// RenderTool already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RenderToolPassThrough : public RenderTool, public ::testing::WithParamInterface<PassThroughCase>
{
};

// With no lane lit, mix at 100 % and output at 0 dB, the plug-in hands its input back bit for
// bit, so the render must too: any loss in reading, conversion, block handling or writing shows.
TEST_P (RenderToolPassThrough, InitCleanRendersTheInputBitForBit)
{
    const auto& c = GetParam();
    // Half a second, for example 11025 samples at 22050 Hz. The signal stays in memory as the
    // reference, so a loss while writing or reading the input file would show up too.
    const auto input = makeSignal (c.channels, (int) (0.5 * c.sampleRate), c.sampleRate, c.bits, c.isFloat);
    writeAudio (work.getChildFile (c.inputName), input);

    juce::StringArray args { "--quiet", "--program", "Init (clean)" };
    for (auto* arg : c.args)
        args.add (arg);
    args.add (path (c.inputName));
    args.add (path ("out.wav"));

    const auto result = run (args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto output = readAudio (work.getChildFile ("out.wav"));
    const double tail = c.tailSeconds;
    EXPECT_EQ (output.sampleRate, c.sampleRate);
    EXPECT_EQ (output.isFloat, c.expectFloat);
    // A 16-bit input also comes out at 24 bits. The words still compare equal because fixed-point
    // samples are left-justified: 0x1234 is held as 0x12340000 at either depth.
    EXPECT_EQ (output.bitsPerSample, c.expectFloat ? 32 : 24);
    ASSERT_EQ (output.numChannels(), c.expectedChannels);
    // Rounded rather than cut off, since a product such as 0.01 x 96000 need not be exactly 960 in
    // floating point. With the 0.05 s tail at 48 kHz the output must be 24000 + 2400 samples long.
    ASSERT_EQ (output.numSamples(), input.numSamples() + (int) std::llround (tail * c.sampleRate));

    for (int channel = 0; channel < output.numChannels(); ++channel)
    {
        // For mono rendered as stereo, both output channels are compared with input channel 0:
        // jmin (1, 0) is 0. With equal channel counts each channel meets its own source.
        const auto& source = input.channels[(size_t) juce::jmin (channel, input.numChannels() - 1)];
        EXPECT_TRUE (sameSamples (source, output.channels[(size_t) channel], 0)) << "channel " << channel;
        EXPECT_TRUE (silentFrom (output.channels[(size_t) channel], source.size())) << "tail of channel " << channel;
    }
}

// The lambda puts the label in the test name, so a failure reads as "wav24_stereo" instead of a
// bare index. The rows vary container, depth, rate, channel count, block size, tail and transport,
// since none of these may alter a sample on the clean program.
INSTANTIATE_TEST_SUITE_P (
    Formats, RenderToolPassThrough,
    ::testing::Values (
        PassThroughCase { "wav24_stereo", "in.wav", 2, 24, false, 48000.0, { "--tail", "0.05" }, 2, false, 0.05 },
        PassThroughCase { "wav_float_stereo_beyond_full_scale", "in.wav", 2, 32, true, 48000.0, { "--float", "--no-tail" }, 2, true, 0.0 },
        // The default tail ends after one second below -90 dBFS: here the first second after the input.
        PassThroughCase { "aiff16_mono_default_tail", "in.aif", 1, 16, false, 44100.0, {}, 1, false, 1.0 },
        PassThroughCase { "flac24_stereo_odd_blocks", "in.flac", 2, 24, false, 96000.0, { "--block", "100", "--tail", "0.01" }, 2, false, 0.01 },
        PassThroughCase { "wav24_mono_as_stereo", "in.wav", 1, 24, false, 48000.0, { "--stereo", "--tail", "0.02" }, 2, false, 0.02 },
        PassThroughCase { "wav16_mono_blocks_of_one", "in.wav", 1, 16, false, 22050.0, { "--block", "1", "--no-tail" }, 1, false, 0.0 },
        PassThroughCase { "wav24_no_transport", "in.wav", 2, 24, false, 48000.0, { "--no-transport", "--no-tail" }, 2, false, 0.0 }),
    [] (const ::testing::TestParamInfo<PassThroughCase>& param) { return std::string (param.param.label); });

//==============================================================================
TEST_F (RenderTool, EveryOtherProgramChangesTheSound)
{
    const auto input = makeInput();
    const auto dry = readAudio (juce::File (input));
    // Never processes audio; it only supplies the number of programs and their names, so a newly
    // added program is tested without a change here.
    MorphProcessor names;

    // Starts at 1 because program 0 is the clean one, which is meant to change nothing.
    for (int program = 1; program < names.getNumPrograms(); ++program)
    {
        const auto out = path ("p" + juce::String (program) + ".wav");
        const auto result = run ({ "--quiet", "--no-tail", "--program", juce::String (program), input, out });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // The difference is measured relative to the first argument, so dry has to come first.
        // 0.05 asks for a difference whose RMS level is above 5 % of the input's.
        EXPECT_GT (relativeDifference (dry, readAudio (juce::File (out))), 0.05) << names.getProgramName (program).toStdString();
    }

    // By exact name it is the same program as by number.
    const auto byName = path ("by-name.wav");
    // Renders program 3 again under its name and compares whole files, header included, with the
    // p3.wav the loop above left behind.
    ASSERT_EQ (run ({ "--quiet", "--no-tail", "--program", names.getProgramName (3), input, byName }).exitCode, 0);
    juce::MemoryBlock a, b;
    juce::File (byName).loadFileAsData (a);
    juce::File (path ("p3.wav")).loadFileAsData (b);
    EXPECT_TRUE (a == b);
}

// --set and --pattern land in the processor: the saved state carries them on top of the program,
// and the order is program, state, settings, patterns whatever the order on the command line.
TEST_F (RenderTool, SettingsAndPatternsReachTheProcessorInTheirOrder)
{
    // A short input is enough: the test looks at the saved state and never reads out.wav.
    const auto input = makeInput ("in.wav", 2, 0.2);
    const auto first = path ("first.state");
    const juce::String allSteps = juce::String::repeatedString ("x", kal::kMaxSteps);
    // The options are jumbled on purpose. mix=50 and the GATE row stand before --program 3, so
    // they would be lost if the program were applied where it appears. Lanes are addressed both by
    // name and by number: "0=" is the repeat lane.
    auto result = run ({ "--quiet", "--pattern", "GATE=x.x.", "--set", "mix=50", "--program", "3", "--set", "rate=1/32",
                         "--set", "gain_match=on", "--set", "lane4_a=12.5", "--pattern", "0=" + allSteps,
                         "--pattern", "reverse=.", "--save-state", first, input, path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // reference holds program 3 as it comes, for everything the command line left alone; restored
    // is what the renderer saved.
    MorphProcessor reference, restored;
    reference.setCurrentProgram (3);
    juce::MemoryBlock blob;
    ASSERT_TRUE (juce::File (first).loadFileAsData (blob));
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    // Plain values as the parameters store them: "1/32" is the third choice of rate, so index 2,
    // and "on" is 1.
    const std::map<juce::String, float> changed { { "mix", 50.0f }, { "rate", 2.0f }, { "gain_match", 1.0f }, { "lane4_a", 12.5f } };
    // Goes through every parameter and not just the changed four, so a setting that spilled into
    // another parameter fails too.
    for (auto* base : restored.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (param, nullptr);
        const auto id = param->getParameterID();
        const float value = restored.apvts.getRawParameterValue (id)->load();
        const auto expected = changed.count (id) != 0 ? changed.at (id) : reference.apvts.getRawParameterValue (id)->load();
        EXPECT_FLOAT_EQ (value, expected) << id;
    }
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        // Step n is bit n, with the first character of a row at the lowest bit. "x.x." lights
        // steps 0 and 2, giving 1 + 4 = 0x5, and leaves the later steps dark. Thirty-two x give
        // all ones, and a single "." clears the lane. The other lanes must still hold what program
        // 3 put there.
        const uint32_t expected = lane == kal::gateLane      ? 0x5u
                                  : lane == kal::repeatLane  ? 0xffffffffu
                                  : lane == kal::reverseLane ? 0u
                                                             : reference.pattern[(size_t) lane].load();
        EXPECT_EQ (restored.pattern[(size_t) lane].load(), expected) << kal::laneInfo (lane).name;
    }
    EXPECT_EQ (restored.getCurrentProgram(), 3);

    // State only, no render: the state file overrides the program given before it on the
    // command line, and the settings and patterns override the state.
    const auto second = path ("second.state");
    // No input or output file is named, so the run only writes the state. The order is reversed
    // this time: mix=25 comes before --state and must still win over the stored 50, while
    // --program 0 comes after it and must not win.
    result = run ({ "--quiet", "--set", "mix=25", "--state", first, "--program", "0", "--pattern", "GATE=xxxx",
                    "--save-state", second });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    MorphProcessor again;
    juce::MemoryBlock secondBlob;
    ASSERT_TRUE (juce::File (second).loadFileAsData (secondBlob));
    again.setStateInformation (secondBlob.getData(), (int) secondBlob.getSize());
    EXPECT_EQ (again.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (again.apvts.getRawParameterValue ("mix")->load(), 25.0f);
    EXPECT_FLOAT_EQ (again.apvts.getRawParameterValue ("rate")->load(), 2.0f);
    // The row replaces the lane's stored 0x5 with 0xf, while the repeat lane, not named in this
    // run, keeps the value from the state file.
    EXPECT_EQ (again.pattern[kal::gateLane].load(), 0xfu);
    EXPECT_EQ (again.pattern[kal::repeatLane].load(), 0xffffffffu);
}

struct ShapeCase
{
    const char* label;
    std::vector<const char*> args;
    // exact compares sample words, scaled compares against dry times gainDb, and differs only asks
    // for an audible change.
    enum Expectation { exact, scaled, differs } expect;
    // Read only for scaled cases.
    double gainDb = 0.0;
};

// The sound options change what is rendered, each in the way the plug-in defines.
TEST_F (RenderTool, SoundOptionsShapeTheRender)
{
    // Uses the full 2.5 s so that the 16-step gate row runs through once.
    const auto input = makeInput();
    const auto dry = readAudio (juce::File (input));
    const std::vector<ShapeCase> cases {
        { "mix 0 on a busy program gives the dry input", { "--program", "1", "--set", "mix=0" }, ShapeCase::exact },
        { "compare on gives the dry input", { "--program", "8", "--set", "compare=1" }, ShapeCase::exact },
        { "output level scales the clean path", { "--program", "0", "--set", "output=-6" }, ShapeCase::scaled, -6.0 },
        { "a lit gate lane gates", { "--program", "0", "--pattern", "GATE=x.x.x.x.x.x.x.x." }, ShapeCase::differs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::StringArray args { "--quiet", "--no-tail" };
        for (auto* arg : c.args)
            args.add (arg);
        args.addArray ({ input, path ("out.wav") });
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto wet = readAudio (work.getChildFile ("out.wav"));
        // Has to stop the test on a mismatch, because the loops below index wet by dry's length.
        ASSERT_EQ (wet.numSamples(), dry.numSamples());

        if (c.expect == ShapeCase::exact)
        {
            for (int channel = 0; channel < dry.numChannels(); ++channel)
                EXPECT_TRUE (sameSamples (dry.channels[(size_t) channel], wet.channels[(size_t) channel], 0));
        }
        else if (c.expect == ShapeCase::scaled)
        {
            // For -6 dB the factor is 10^(-6 / 20), about 0.501.
            const double gain = std::pow (10.0, c.gainDb / 20.0);
            // Keeps the largest error of all samples instead of an average, so one wrong sample is
            // enough to fail.
            double worst = 0.0;
            for (int channel = 0; channel < dry.numChannels(); ++channel)
                for (int i = 0; i < dry.numSamples(); ++i)
                    worst = std::max (worst, std::abs (wet.sampleAsFloat (channel, i) - gain * dry.sampleAsFloat (channel, i)));
            // 8388608 is 2^23, so the limit is one step of a 24-bit sample.
            EXPECT_LE (worst, 1.0 / 8388608.0); // within the rounding of a 24-bit sample
        }
        else
        {
            EXPECT_GT (relativeDifference (dry, wet), 0.05);
        }
    }
}

// Tempo, start position and the absence of a play head all reach the step clock.
TEST_F (RenderTool, TransportOptionsMoveThePattern)
{
    const auto input = makeInput();
    // Returns a value, so a failed run can only be recorded with EXPECT; the comparisons below
    // then still run. Each call needs its own file name only to keep the results apart on disk.
    auto render = [&] (const juce::String& name, const juce::StringArray& extra)
    {
        juce::StringArray args { "--quiet", "--no-tail", "--program", "1" };
        args.addArray (extra);
        args.addArray ({ input, path (name) });
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readAudio (work.getChildFile (name));
    };

    // Only the start beat is set here and only the tempo in the runs below, so each comparison
    // with base changes a single thing against the default transport.
    const auto base = render ("base.wav", { "--start-beat", "0" });
    const auto later = render ("later.wav", { "--start-beat", "2" });
    const auto slower = render ("slower.wav", { "--bpm", "90" });
    const auto slowest = render ("slowest.wav", { "--bpm", "30" });
    const auto fastest = render ("fastest.wav", { "--bpm", "300" });

    EXPECT_GT (relativeDifference (base, later), 0.01) << "--start-beat is ignored";
    EXPECT_GT (relativeDifference (base, slower), 0.01) << "--bpm is ignored";
    // 30 and 300 are the ends of the accepted tempo range. Comparing 30 with 90, and not with
    // base, shows a clock that stops following somewhere below 90: both renders would then be
    // alike.
    EXPECT_GT (relativeDifference (slower, slowest), 0.01) << "--bpm 30 is not followed";
    EXPECT_GT (relativeDifference (base, fastest), 0.01) << "--bpm 300 is not followed";
}

struct TailCase
{
    const char* label;
    std::vector<const char*> args;
    // True where the sound outlasts the limit, so the tail must be exactly 60 s. False where it
    // must end one second after the last loud sample.
    bool reachesLongestTail;
};

// The default tail follows the sound until it has stayed below -90 dBFS for a second, and stops
// at 60 s for one that does not die away; where that is decided does not depend on the blocks.
TEST_F (RenderTool, DefaultTailRunsUntilTheOutputHasDiedAway)
{
    const auto input = makeInput ("in.wav", 2, 1.0);
    const double rate = 48000.0;
    // Has to match the 1.0 s given to makeInput, since everything from this index on is treated as
    // tail.
    const int inputLength = (int) rate;
    // The first two cases differ only in the block size, which the length comparison at the end
    // depends on. Keep them in the first two places.
    const std::vector<TailCase> cases {
        { "short echo", { "--set", "lane10_a=0", "--set", "lane10_b=50" }, false },
        { "short echo in odd blocks", { "--set", "lane10_a=0", "--set", "lane10_b=50", "--block", "37" }, false },
        { "longest echo with most feedback", { "--set", "lane10_a=100", "--set", "lane10_b=100" }, true },
    };

    std::vector<int> lengths;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Program 0 lights no lane, so whatever sounds after the input ends comes from the echo.
        // Sixteen x cover the whole default pattern, which keeps the echo lane lit on every step.
        juce::StringArray args { "--quiet", "--float", "--program", "0", "--pattern", "ECHO=xxxxxxxxxxxxxxxx" };
        for (auto* arg : c.args)
            args.add (arg);
        args.addArray ({ input, path ("out.wav") });
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto wet = readAudio (work.getChildFile ("out.wav"));
        const int tail = wet.numSamples() - inputLength;
        lengths.push_back (wet.numSamples());
        // Even an output that falls silent at once has to be followed for the one second that
        // proves it. The upper bound is 60 x 48000 = 2880000 samples.
        ASSERT_GE (tail, (int) rate);
        ASSERT_LE (tail, (int) (60 * rate));

        // -1 means no loud sample was found. The scan starts after the input, so the input's own
        // sound cannot be mistaken for a ringing echo.
        int lastLoud = -1;
        for (int i = inputLength; i < wet.numSamples(); ++i)
            if (loudestAt (wet, i) >= kTailSilence)
                lastLoud = i;
        if (c.reachesLongestTail)
        {
            EXPECT_EQ (tail, (int) (60 * rate));
            // There must still be sound within the final second; otherwise the render should have
            // ended earlier by the silence rule, and the 60 s limit would not have been tested.
            EXPECT_GT (lastLoud, wet.numSamples() - (int) rate) << "it had died away before 60 s";
        }
        else
        {
            EXPECT_GT (lastLoud, inputLength) << "the echo did not ring into the tail";
            // lastLoud is an index, hence the + 1. If the last loud sample were number 60000, the
            // file would have to hold 60001 + 48000 = 108001 samples. One sample more or less
            // fails, so the renderer cannot round the end up to a block.
            EXPECT_EQ (wet.numSamples(), lastLoud + 1 + (int) rate) << "the tail is not one second past the last sound";
        }
    }
    // Blocks of 37 samples must give the same length as the default ones. Both entries exist here,
    // because a failed ASSERT in the loop would have left the test.
    EXPECT_EQ (lengths[0], lengths[1]);
}

TEST_F (RenderTool, SameRunTwiceGivesIdenticalBytes)
{
    const auto input = makeInput();
    // One pass for the 24-bit output and one for float. Here --quiet only fills the place of an
    // option that leaves the format alone.
    for (const char* format : { "--quiet", "--float" })
    {
        SCOPED_TRACE (format);
        juce::MemoryBlock first, second;
        // Both runs write the same out.wav, so each result is loaded before the next run replaces
        // it. Using one name also rules out the path as a source of differences.
        for (auto* block : { &first, &second })
        {
            const auto result = run ({ format, "--program", "Chaos Engine", "--tail", "1", input, path ("out.wav") });
            ASSERT_EQ (result.exitCode, 0) << result.err;
            ASSERT_TRUE (work.getChildFile ("out.wav").loadFileAsData (*block));
        }
        // Guards the comparison below, which two empty files would pass as well.
        EXPECT_GT (first.getSize(), 1000u);
        EXPECT_TRUE (first == second);
    }
}

TEST_F (RenderTool, SummaryLineUnlessQuiet)
{
    const auto input = makeInput ("in.wav", 2, 0.3);
    const auto dry = readAudio (juce::File (input));

    // Measured on the written input as read back, because that is the signal the renderer sees and
    // reports on.
    float peak = 0.0f;
    for (int channel = 0; channel < dry.numChannels(); ++channel)
        for (int i = 0; i < dry.numSamples(); ++i)
            peak = std::max (peak, std::abs (dry.sampleAsFloat (channel, i)));
    char peakText[32];
    // The expected text is built to one decimal, so the summary has to agree with the measured
    // peak to a tenth of a dB.
    std::snprintf (peakText, sizeof (peakText), "peak in %.1f dB", (double) kal::decibels (peak));

    auto result = run ({ "--program", "0", "--no-tail", input, path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // The line starts with the bare file name, although the renderer was given a full path.
    EXPECT_TRUE (result.out.startsWith ("out.wav: ")) << result.out;
    EXPECT_TRUE (result.out.contains (peakText)) << result.out << " lacks " << peakText;
    EXPECT_TRUE (result.out.contains ("real time")) << result.out;
    // trimEnd drops the closing newline, so a newline still found lies between two lines of text.
    EXPECT_EQ (result.out.trimEnd().indexOfChar ('\n'), -1) << "more than one line: " << result.out;
    EXPECT_TRUE (result.err.isEmpty()) << result.err;

    result = run ({ "--quiet", "--program", "0", "--no-tail", input, path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.isEmpty()) << result.out;
}

// A parameter's line in --list taken apart again: the texts of its range (both ends, or every
// text when there are few) and its default.
struct ListedParameter
{
    // For "1/8, 1/16 or 1/32, default 1/16" the range is "1/8, 1/16 or 1/32" and the default
    // "1/16".
    juce::String range, byDefault; // as listed
    // Each entry can be handed to --set as it is: three texts for the example above, two for "4 ..
    // 32".
    juce::StringArray texts;       // the range's texts one by one
};

// Tries every parameter on every line and keeps a line only if it starts with the ID and goes on
// with that parameter's name. Headings, program names and lanes fall through. A later match for
// the same ID would replace an earlier one.
std::map<juce::String, ListedParameter> listedParameters (const juce::String& listing, MorphProcessor& processor)
{
    juce::StringArray lines;
    lines.addLines (listing);
    std::map<juce::String, ListedParameter> listed;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        for (auto* base : processor.getParameters())
        {
            const auto* param = dynamic_cast<juce::RangedAudioParameter*> (base);
            const auto id = param->getParameterID(), name = param->getName (64);
            const auto afterId = line.substring (id.length()).trimStart();
            // The space after the ID keeps an ID from matching a line whose ID merely begins with
            // it.
            if (! line.startsWith (id + " ") || ! afterId.startsWith (name))
                continue;

            auto rest = afterId.substring (name.length()).trim();
            // A long range may push the default to the next line. A trailing comma marks that:
            // "1/64 or 1/128," joined with "default 1/32" gives the same text as an unbroken line,
            // and the split below works for both.
            if (rest.endsWith (",") && i + 1 < lines.size())
                rest << " " << lines[i + 1].trim(); // the default on a line of its own
            // Searched from the end because the range has commas of its own. Lines without a
            // default are no parameter lines and are skipped.
            const int split = rest.lastIndexOf (", default ");
            if (split < 0)
                continue;

            const auto range = rest.substring (0, split);
            ListedParameter entry;
            entry.range = range;
            // addTokens splits at single characters, so the longer separators are first turned
            // into newlines. Splitting at spaces would not do, as texts such as "1 step" or "LP
            // 150" contain them. "A, B or C" becomes "A, B, C" and then three tokens.
            if (range.contains (" .. "))
                entry.texts.addTokens (range.replace (" .. ", "\n"), "\n", "");
            else
                entry.texts.addTokens (range.replace (" or ", ", ").replace (", ", "\n"), "\n", "");
            entry.byDefault = rest.substring (split + (int) std::strlen (", default "));
            listed[id] = entry;
        }
    }
    return listed;
}

// Starts from a new processor, so nothing from an earlier state can hide a value missing from the
// file. It is returned by pointer because a JUCE processor can be neither copied nor moved.
std::unique_ptr<MorphProcessor> processorFromState (const juce::File& file)
{
    auto processor = std::make_unique<MorphProcessor>();
    juce::MemoryBlock blob;
    EXPECT_TRUE (file.loadFileAsData (blob)) << file.getFullPathName();
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    return processor;
}

// --list speaks the editor's texts within 80 columns, and every text it shows is one --set
// takes: a parameter set to a listed end, choice or default shows that very text.
TEST_F (RenderTool, ListShowsTheEditorsTextsAndSetTakesThemBack)
{
    const auto result = run ({ "--list" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    MorphProcessor processor;
    for (int program = 0; program < processor.getNumPrograms(); ++program)
        EXPECT_TRUE (result.out.contains (processor.getProgramName (program))) << program;
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        EXPECT_TRUE (result.out.contains (kal::laneInfo (lane).name)) << lane;
    juce::StringArray lines;
    lines.addLines (result.out);
    // length() counts characters and not bytes, which is what matters for columns.
    for (const auto& line : lines)
        EXPECT_LE (line.length(), 80) << line;

    const auto listed = listedParameters (result.out, processor);
    // Every parameter has to be listed. This also catches one whose line listedParameters could
    // not take apart.
    for (auto* base : processor.getParameters())
        EXPECT_EQ (listed.count (dynamic_cast<juce::RangedAudioParameter*> (base)->getParameterID()), 1u)
            << dynamic_cast<juce::RangedAudioParameter*> (base)->getParameterID() << " is not listed with its name";

    // A sample of each kind of text: whole numbers, choices, note lengths, units, a filter that
    // changes type along its travel, and switches. When a default or range in the plug-in changes,
    // this table has to follow.
    const std::map<juce::String, juce::String> expected {
        { "steps", "4 .. 32, default 16" },
        { "rate", "1/8, 1/16 or 1/32, default 1/16" },
        { "lane0_a", "1/4, 1/8, 1/16, 1/32, 1/64 or 1/128, default 1/32" },
        { "lane1_a", "1 step, 2 steps or 4 steps, default 1 step" },
        { "lane4_a", "-24 st .. +24 st, default +12 st" },
        { "lane6_a", "LP 150 .. HP 6.0k, default LP 3.0k" },
        { "lane7_b", "48.0 kHz .. 1.5 kHz, default 5.3 kHz" },
        { "lane11_b", "Alternate or Random, default Alternate" },
        { "mix", "0% .. 100%, default 100%" },
        { "output", "-24.0 dB .. 24.0 dB, default 0.0 dB" },
        { "gain_match", "Off or On, default Off" },
    };
    for (const auto& [id, text] : expected)
    {
        // An entry missing from the listing has been reported above; skipping it keeps at() from
        // throwing and ending the test early.
        if (listed.count (id) != 0)
        {
            EXPECT_EQ (listed.at (id).range + ", default " + listed.at (id).byDefault, text) << id;
        }
    }

    // Round by round, every parameter set to the next of its listed texts, its default last.
    std::map<juce::String, juce::StringArray> candidates;
    // The longest list of texts decides the number of runs. rate needs four (three choices and the
    // default), steps three, lane0_a seven. Setting all parameters together takes one run per
    // round instead of one per text.
    size_t rounds = 0;
    for (const auto& [id, entry] : listed)
    {
        candidates[id] = entry.texts;
        candidates[id].add (entry.byDefault);
        rounds = std::max (rounds, (size_t) candidates[id].size());
    }
    for (size_t round = 0; round < rounds; ++round)
    {
        const auto state = work.getChildFile ("round" + juce::String ((int) round) + ".state");
        juce::StringArray args { "--quiet", "--save-state", state.getFullPathName() };
        // Parameters with fewer texts drop out of the later rounds, both here and in the check
        // below, so the two conditions must stay the same.
        for (const auto& [id, texts] : candidates)
            if ((int) round < texts.size())
                args.addArray (juce::StringArray { "--set", id + "=" + texts[(int) round] });
        const auto set = run (args);
        ASSERT_EQ (set.exitCode, 0) << set.err;

        const auto restored = processorFromState (state);
        for (const auto& [id, texts] : candidates)
        {
            if ((int) round < texts.size())
            {
                // Closes the circle: listed text, through --set, into the saved state, and back to
                // the text the parameter shows. Rounded texts such as "5.3 kHz" need not give the
                // exact default value, but they must show the same text again.
                EXPECT_EQ (restored->apvts.getParameter (id)->getCurrentValueAsText(), texts[(int) round])
                    << id << " set to '" << texts[(int) round] << "'";
            }
        }
    }
}

//==============================================================================
struct SettingCase
{
    // Held as UTF-8, since one case uses a minus sign outside ASCII.
    const char* setting;
    const char* id;
    float plain; // the parameter's plain value; a lane knob's position 0..100
};

// --set takes what the editor shows, case, spaces and quotes forgiven, and the plain numbers
// saved scripts use. The positions follow from the knob laws: +7 st is (7 + 24) / 48 of the
// travel, 1/32 the fourth of REPEAT's six slices, 100 ms the point where 10 ms x 25^x is 100.
TEST_F (RenderTool, SetTakesTheEditorsUnitsAndPlainNumbers)
{
    // More of the positions worked out: 50 % of gate opening is (50 - 5) / 95 = 0.474 of the
    // travel, and 0.015 s is (15 - 0.5) / 29.5 = 0.492. HP 500 is 0.51 + 0.49 x ln 25 / ln 300 =
    // 0.787. A value with its unit stops at the end of the range, whereas a plain number outside
    // it is refused, as the next test shows.
    const std::vector<SettingCase> cases {
        // the units the editor shows
        { "lane0_a=1/32", "lane0_a", 60.0f },
        { "lane0_a=1/128", "lane0_a", 100.0f },
        { "lane4_a=+7st", "lane4_a", 64.6f },
        { "lane4_a=-7 ST", "lane4_a", 35.4f },
        { "lane4_a=+30st", "lane4_a", 100.0f }, // with its unit, beyond the end is the end
        { "mix=50%", "mix", 50.0f },
        { "mix=150 %", "mix", 100.0f },
        { "output=-3dB", "output", -3.0f },
        { "output=-40 dB", "output", -24.0f },
        { "output=\u22123 dB", "output", -3.0f }, // the minus sign of typeset text
        { "lane6_a=HP 500", "lane6_a", 78.7f }, // 20 Hz x 300^((x - 0.51) / 0.49), the nearest 0.1
        { "lane6_a=hp500", "lane6_a", 78.7f },
        { "lane6_a=\"HP 500\"", "lane6_a", 78.7f },
        { "lane6_a=open", "lane6_a", 50.0f },
        { "lane6_a=LP 150", "lane6_a", 0.0f },
        { "lane5_a=100ms", "lane5_a", 71.5f },
        { "lane9_b=0.015s", "lane9_b", 49.2f }, // 0.5 ms + 29.5 ms x
        { "lane9_a=50%", "lane9_a", 47.4f },    // open 5 % + 95 % x
        { "lane10_a=1/8d", "lane10_a", 50.0f },
        { "lane3_b=Start", "lane3_b", 100.0f },
        { "rate=1/32", "rate", 2.0f },
        { "rate = 1/8", "rate", 0.0f },
        { "steps=12 steps", "steps", 12.0f },
        { "gain_match=on", "gain_match", 1.0f },
        { "compare=Yes", "compare", 1.0f },
        // plain numbers, as saved scripts give them
        { "lane4_a=64.6", "lane4_a", 64.6f },
        { "lane4_a=7", "lane4_a", 7.0f }, // a knob's position, not 7 st
        { "lane6_a=12.5", "lane6_a", 12.5f },
        { "mix=50", "mix", 50.0f },
        { "output=-3", "output", -3.0f },
        { "rate=2", "rate", 2.0f },
        { "steps=12", "steps", 12.0f },
        { "gain_match=1", "gain_match", 1.0f },
    };

    // Supplies only the parameter ranges; its values are never changed.
    MorphProcessor reference;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        // Each setting starts from the end of the range farther from where it should land, so
        // that one which is ignored shows.
        const auto& range = reference.apvts.getParameter (c.id)->getNormalisableRange();
        // For lane4_a at 64.6 the distance to 0 is larger than to 100, so the start is 0. For mix
        // at 50 both are equal and the upper end is taken. Either way the starting value differs
        // from the expected one.
        const float farEnd = c.plain - range.start > range.end - c.plain ? range.start : range.end;
        const auto start = juce::String (c.id) + "=" + juce::String (farEnd);

        const auto state = work.getChildFile ("set.state");
        // Two --set options for the same ID: the later one must win, so the order matters here.
        // The start value is a plain number, which keeps it independent of the unit texts under
        // test.
        const auto result = run ({ "--quiet", "--set", start, "--set", juce::String::fromUTF8 (c.setting), "--save-state",
                                   state.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // An accepted value must not cause a warning either.
        EXPECT_TRUE (result.err.isEmpty()) << result.err;
        // Knob positions land on tenths, so a tolerance of 0.001 allows only for float rounding
        // and not for the neighbouring position.
        EXPECT_NEAR (processorFromState (state)->apvts.getRawParameterValue (c.id)->load(), c.plain, 1.0e-3f);
    }
}

// A value a parameter does not take is refused before anything is written, with exit code 2 and
// one line naming the ID and the value and saying what the parameter takes.
TEST_F (RenderTool, SetRefusesWhatAParameterDoesNotTake)
{
    // The second text is a part of the message. Some cases give only the end of it, such as the
    // hint at a similar ID, and so leave the beginning unchecked.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "lane4_a=+7 semitones", "value '+7 semitones' for 'lane4_a' cannot be read; Pitch Semitones takes -24 st .. +24 st, or the knob's position 0..100" },
        { "lane4_a=-7", "value '-7' for 'lane4_a' is outside 0..100; Pitch Semitones takes -24 st .. +24 st" },
        { "lane6_a=HP", "value 'HP' for 'lane6_a' cannot be read; Filter Cutoff takes LP 150 .. HP 6.0k" },
        { "lane6_a=BP 500", "value 'BP 500' for 'lane6_a' cannot be read" },
        { "lane6_a=\"HP 500", "value '\"HP 500' for 'lane6_a' cannot be read" },
        { "lane0_a=1/3", "Repeat Rate takes 1/4, 1/8, 1/16, 1/32, 1/64 or 1/128, or the knob's position 0..100" },
        { "mix=50%%", "value '50%%' for 'mix' cannot be read; Mix takes 0% .. 100% (a plain number counts in %)" },
        { "output=-3dBFS", "Output takes -24.0 dB .. 24.0 dB (a plain number counts in dB)" },
        { "rate=1/64", "value '1/64' for 'rate' cannot be read; Step Size takes 1/8, 1/16 or 1/32, or its index 0..2" },
        { "rate=1.5", "value '1.5' for 'rate' is not a whole number" },
        { "steps=2", "value '2' for 'steps' is outside 4..32; Steps takes 4 .. 32" },
        { "gain_match=maybe", "value 'maybe' for 'gain_match' cannot be read; Gain Match takes Off or On, or 0 or 1" },
        { "gain_match=0.5", "value '0.5' for 'gain_match' is not a whole number" },
        { "lane4a=+7st", "unknown parameter ID 'lane4a' (did you mean 'lane4_a'? see --list)" },
        { "LANE4_A=+7st", "(did you mean 'lane4_a'?" },
        { "pitch_b=50%", "(did you mean 'lane4_b'?" },
        { "Filter Cutoff=open", "(did you mean 'lane6_a'?" },
        { "volume=3", "unknown parameter ID 'volume' (see --list)" },
    };

    // One name serves all cases, because no case may ever create it.
    const auto state = work.getChildFile ("refused.state");
    for (const auto& [setting, message] : cases)
    {
        SCOPED_TRACE (setting);
        const auto result = run ({ "--set", setting, "--save-state", state.getFullPathName() });
        // 2 is the code for a command line that cannot be accepted; input that fails while being
        // read ends with 1, as the standard input test expects.
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_TRUE (result.err.startsWith ("kaleidomorph-render: ")) << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << "more than one line: " << result.err;
        EXPECT_TRUE (result.err.contains (message)) << result.err;
        EXPECT_FALSE (state.exists());
    }
}

//==============================================================================
// The demo: dry.wav and one file per factory program, each exactly what rendering dry.wav
// with that program gives.
TEST_F (RenderTool, DemoWritesDryAndOneFilePerProgram)
{
    // A single path without an input selects the demo, and the renderer has to create this folder
    // itself.
    const auto folder = work.getChildFile ("demo"); // does not exist yet
    const auto result = run ({ "--quiet", "--bpm", "240", "--tail", "0.5", folder.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    juce::StringArray written;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        written.add (file.getFileName());
    // The order in which a folder is listed is not defined, so the names are sorted before
    // comparing. Digits sort before letters, which puts dry.wav last.
    written.sort (false);
    const juce::StringArray expected { "00-init-clean.wav", "01-stutter-vox.wav", "02-tape-breakdown.wav",
                                       "03-half-time-glitch.wav", "04-robot-chop.wav", "05-lo-fi-bounce.wav",
                                       "06-granular-haze.wav", "07-pitch-riser.wav", "08-drum-mangler.wav",
                                       "09-vocal-throws.wav", "10-chaos-engine.wav", "dry.wav" };
    EXPECT_EQ (written, expected);

    const auto dry = readAudio (folder.getChildFile ("dry.wav"));
    const double rate = 48000.0;
    // 16 beats of 0.25 s are 4 s, or 192000 samples. The fast tempo keeps twelve files quick to
    // render.
    const int loopLength = (int) std::llround (4 /* bars */ * 4 /* beats */ * 60.0 / 240.0 * rate);
    EXPECT_EQ (dry.sampleRate, rate);
    EXPECT_EQ (dry.bitsPerSample, 24);
    ASSERT_EQ (dry.numChannels(), 2);
    ASSERT_EQ (dry.numSamples(), loopLength);

    float peak = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < loopLength; ++i)
            peak = std::max (peak, std::abs (dry.sampleAsFloat (channel, i)));
    // The loop has to be clearly audible and stay below full scale.
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 1.0f);

    // 24000 samples, so each program's file is 216000 samples long. dry.wav is the bare loop
    // without a tail and is left out below.
    const int tail = (int) std::llround (0.5 * rate);
    for (const auto& name : expected)
    {
        if (name == "dry.wav")
            continue;
        SCOPED_TRACE (name);
        const auto wet = readAudio (folder.getChildFile (name));
        EXPECT_EQ (wet.sampleRate, rate);
        ASSERT_EQ (wet.numChannels(), 2);
        ASSERT_EQ (wet.numSamples(), loopLength + tail);
        // The clean program has to return the loop unchanged; sameSamples covers the loop's length
        // and not the tail after it.
        if (name == "00-init-clean.wav")
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_TRUE (sameSamples (dry.channels[(size_t) channel], wet.channels[(size_t) channel], 0));
        else
            EXPECT_GT (relativeDifference (dry, wet), 0.05);
    }

    // Renders the demo's own dry.wav with the same tempo and tail. Equal bytes show that the demo
    // feeds its programs what the 24-bit file holds, and not a finer signal from memory.
    const auto again = path ("again.wav");
    ASSERT_EQ (run ({ "--quiet", "--bpm", "240", "--tail", "0.5", "--program", "10",
                      folder.getChildFile ("dry.wav").getFullPathName(), again })
                   .exitCode,
               0);
    juce::MemoryBlock fromDemo, fromFile;
    folder.getChildFile ("10-chaos-engine.wav").loadFileAsData (fromDemo);
    juce::File (again).loadFileAsData (fromFile);
    EXPECT_TRUE (fromDemo == fromFile);
}

//==============================================================================
struct ErrorCase
{
    // Shown by SCOPED_TRACE when a case fails, so spaces are fine here.
    const char* label;
    std::vector<juce::String> args; // "@name" is a file in the work folder
    const char* message;            // a part of the one line on stderr
};

// Every refusal is one line on stderr naming the value, a non-zero exit, and no file written,
// created or touched.
TEST_F (RenderTool, BadInputIsRefusedWithOneLineAndNothingWritten)
{
    // The return value is not needed, since the cases name the file as "@in.wav". out.wav exists
    // beforehand, so even a refusal that comes after opening the output would be noticed by its
    // changed contents.
    const auto input = makeInput ("in.wav", 2, 0.2);
    work.getChildFile ("out.wav").replaceWithText ("an existing file the renderer must not touch");
    work.getChildFile ("text.wav").replaceWithText ("RIFF? no, just text");
    writeAudio (work.getChildFile ("tone.ogg"), makeSignal (2, 4800, 48000.0, 16, false));
    writeAudio (work.getChildFile ("three.wav"), makeSignal (3, 4800, 48000.0, 24, false));
    writeAudio (work.getChildFile ("slow.wav"), makeSignal (1, 400, 4000.0, 16, false));
    work.getChildFile ("garbage.state").replaceWithText ("VC2! but not really a state");
    {
        // A properly packed JUCE state whose root element belongs to something else: it can be
        // unpacked, so the renderer has to look at the element's name to reject it.
        juce::MemoryBlock other;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPluginState"), other);
        work.getChildFile ("other.state").replaceWithData (other.getData(), other.getSize());
    }
    // Serves two cases: an output that is a folder, and the path "sub/../in.wav", which the system
    // can only follow if sub exists.
    work.getChildFile ("sub").createDirectory();
    // Files whose header promises more audio than they hold.
    for (const char* name : { "cut.wav", "cut.aif" })
    {
        // A stereo 24-bit frame takes 6 bytes, so 3000 bytes off the end are 500 of the 4800
        // frames. The header still promises 4800 / 48000 = 0.10 s, the figure the message must
        // give.
        writeAudio (work.getChildFile (name), makeSignal (2, 4800, 48000.0, 24, false));
        juce::MemoryBlock whole;
        ASSERT_TRUE (work.getChildFile (name).loadFileAsData (whole));
        work.getChildFile (name).replaceWithData (whole.getData(), whole.getSize() - 3000);
    }

    // One more than the 32 steps a lane can hold.
    const juce::String tooLong = juce::String::repeatedString ("x", kal::kMaxSteps + 1);
    // Options that contradict each other appear in both orders for the tail, since the check must
    // not depend on which comes first. Two cases about a left-out or split value also expect the
    // message to say which option is concerned.
    const std::vector<ErrorCase> cases {
        { "missing input", { "@missing.wav", "@out.wav" }, "missing.wav' does not exist" },
        { "input that is text", { "@text.wav", "@out.wav" }, "is not a WAV, AIFF or FLAC file that can be read" },
        { "input in another format", { "@tone.ogg", "@out.wav" }, "is not a WAV, AIFF or FLAC file that can be read" },
        { "three channels", { "@three.wav", "@out.wav" }, "has 3 channels" },
        { "sample rate too low", { "@slow.wav", "@out.wav" }, "sample rate of 4000 Hz" },
        { "WAV cut short", { "@cut.wav", "@out.wav" }, "cut.wav' is cut short: its header promises 0.10 s" },
        { "AIFF cut short", { "@cut.aif", "@out.wav" }, "cut.aif' is cut short" },
        { "unknown option", { "--frobnicate", "@in.wav", "@out.wav" }, "unknown option '--frobnicate'" },
        { "unknown program number", { "--program", "11", "@in.wav", "@out.wav" }, "unknown program '11'" },
        { "program name not exact", { "--program", "stutter vox", "@in.wav", "@out.wav" }, "unknown program 'stutter vox'" },
        { "unknown parameter", { "--set", "volume=3", "@in.wav", "@out.wav" }, "unknown parameter ID 'volume'" },
        { "value above range", { "--set", "mix=150", "@in.wav", "@out.wav" }, "'150' for 'mix' is outside 0..100" },
        { "value below range", { "--set", "output=-30", "@in.wav", "@out.wav" }, "'-30' for 'output' is outside -24..24" },
        { "value not a number", { "--set", "swing=lots", "@in.wav", "@out.wav" }, "'lots' for 'swing' cannot be read" },
        { "value in hexadecimal", { "--set", "swing=0x10", "@in.wav", "@out.wav" }, "'0x10' for 'swing' cannot be read" },
        { "whole number wanted", { "--set", "steps=7.5", "@in.wav", "@out.wav" }, "'7.5' for 'steps' is not a whole number" },
        { "unknown choice", { "--set", "rate=1/64", "@in.wav", "@out.wav" }, "'1/64' for 'rate'" },
        { "setting without value", { "--set", "mix", "@in.wav", "@out.wav" }, "--set needs ID=VALUE, got 'mix'" },
        { "malformed row", { "--pattern", "GATE=x.o.", "@in.wav", "@out.wav" }, "malformed pattern row 'x.o.'" },
        { "row too long", { "--pattern", "GATE=" + tooLong, "@in.wav", "@out.wav" }, "has 33 steps" },
        { "unknown lane name", { "--pattern", "COWBELL=x...", "@in.wav", "@out.wav" }, "unknown lane 'COWBELL'" },
        { "lane index out of range", { "--pattern", "12=x...", "@in.wav", "@out.wav" }, "unknown lane '12'" },
        { "missing state file", { "--state", "@missing.state", "@in.wav", "@out.wav" }, "missing.state' does not exist" },
        { "state file of garbage", { "--state", "@garbage.state", "@in.wav", "@out.wav" }, "garbage.state' was rejected" },
        { "state of another plug-in", { "--state", "@other.state", "@in.wav", "@out.wav" }, "other.state' was rejected" },
        { "output is the input", { "@in.wav", "@in.wav" }, "is the input file" },
        { "output is the input by another path", { "@in.wav", "@sub/../in.wav" }, "is the input file" },
        { "output folder missing", { "@in.wav", "@nowhere/out.wav" }, "nowhere' for the output does not exist" },
        { "output not a WAV name", { "@in.wav", "@out.flac" }, "must end in .wav" },
        { "output is a folder", { "@in.wav", "@sub" }, "is a folder" },
        { "state target folder missing", { "--save-state", "@nowhere/s.state", "@in.wav", "@out.wav" }, "does not exist" },
        { "block size zero", { "--block", "0", "@in.wav", "@out.wav" }, "--block '0' is outside" },
        { "tempo not a number", { "--bpm", "fast", "@in.wav", "@out.wav" }, "--bpm needs a number, got 'fast'" },
        { "tempo below the clock's range", { "--bpm", "29.9", "@in.wav", "@out.wav" }, "--bpm '29.9' is outside 30..300" },
        { "tempo above the clock's range", { "--bpm", "301", "@in.wav", "@out.wav" }, "--bpm '301' is outside 30..300" },
        { "tail and no tail", { "--tail", "2", "--no-tail", "@in.wav", "@out.wav" }, "--tail and --no-tail contradict" },
        { "no tail and tail", { "--no-tail", "--tail", "2", "@in.wav", "@out.wav" }, "--tail and --no-tail contradict" },
        { "tempo without a transport", { "--no-transport", "--bpm", "90", "@in.wav", "@out.wav" }, "--bpm and --no-transport contradict" },
        { "start beat without a transport", { "--start-beat", "2", "--no-transport", "@in.wav", "@out.wav" }, "--start-beat and --no-transport contradict" },
        { "empty program", { "--program", "", "@in.wav", "@out.wav" }, "--program needs a value, got an empty one" },
        { "empty state file", { "--state=", "@in.wav", "@out.wav" }, "--state needs a value, got an empty one" },
        { "program left out before the files", { "--program", "@in.wav", "@out.wav" }, "--program needs a program number or name, got the file name" },
        { "demo to standard output", { "-" }, "the demo writes a folder of files" },
        { "negative tail", { "--tail", "-1", "@in.wav", "@out.wav" }, "--tail '-1' is outside" },
        { "option value missing", { "@in.wav", "@out.wav", "--tail" }, "--tail needs a value" },
        { "too many arguments", { "@in.wav", "@out.wav", "@more.wav" }, "too many arguments" },
        { "value split by the shell", { "--set", "lane6_a=HP", "500", "@in.wav", "@out.wav" }, "too many arguments: '500' (expected [INPUT] OUTPUT); if it belongs to --set 'lane6_a=HP', quote the whole value: --set \"lane6_a=HP 500\"" },
        { "demo with a program", { "--program", "3", "@demo" }, "--program cannot be used with the demo" },
        { "demo into a file", { "@out.wav" }, "is a file" },
        { "demo folder's parent missing", { "@nowhere/demo" }, "does not exist" },
        { "demo with a bad setting", { "--set", "mix=-1", "@demo" }, "'-1' for 'mix' is outside" },
    };

    // Must be taken after all the files above are in place; anything written later would count as
    // the renderer's doing.
    const auto before = snapshot (work);
    ASSERT_FALSE (before.empty());
    juce::ignoreUnused (input);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::StringArray args;
        // The path is joined as plain text, so "sub/../in.wav" reaches the renderer with its ".."
        // and it has to find out by itself that this is the input.
        for (const auto& arg : c.args)
            args.add (arg.startsWith ("@") ? work.getFullPathName() + "/" + arg.substring (1) : arg);

        const auto result = run (args);
        EXPECT_NE (result.exitCode, 0);
        // Shells use 126 and 127 for a program that could not be run, and waitForExit gives 128
        // and up for one ended by a signal. A crash is therefore not mistaken for a refusal.
        EXPECT_LT (result.exitCode, 126) << "not a clean exit";
        EXPECT_TRUE (result.err.startsWith ("kaleidomorph-render: ")) << result.err;
        EXPECT_TRUE (result.err.endsWith ("\n")) << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << "more than one line: " << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        EXPECT_TRUE (result.out.isEmpty()) << result.out;
        // The snapshot includes hidden files and contents, so a forgotten temporary file or a
        // rewritten out.wav fails here.
        EXPECT_TRUE (snapshot (work) == before) << "the work folder changed";
    }
}

// A render stopped by a signal (Ctrl-C, kill, a closed terminal) removes its temporary file,
// leaves an existing file of the output's name as it was and exits with 128 + the signal, as a
// shell reports it. That holds while it waits for standard input too.
TEST_F (RenderTool, InterruptedRenderLeavesNothingBehind)
{
    const auto input = makeInput ("in.wav", 2, 0.2);
    work.getChildFile ("out.wav").replaceWithText ("an existing file the renderer must not touch");
    const auto before = snapshot (work);

    // Only a header arrives on standard input, then nothing: the render waits in a read.
    juce::MemoryBlock header;
    {
        // 200 bytes out of some 57600 (9600 frames of 6 bytes): the header is complete and
        // promises far more audio than will ever arrive.
        juce::MemoryBlock whole = contentsOf (juce::File (input));
        header.append (whole.getData(), 200);
    }

    for (const bool fromPipe : { false, true })
        for (int signal : { SIGINT, SIGTERM, SIGHUP })
        {
            SCOPED_TRACE (juce::String (fromPipe ? "standard input, " : "file, ") + juce::String (strsignal (signal)));
            ChildSetup setup;
            setup.pipeIn = fromPipe;
            // 600 s in blocks of 16 samples are 1.8 million blocks, so the signal reaches a render
            // still at work. startRenderer returns at once, which leaves time to watch for the
            // temporary file.
            auto child = startRenderer ({ "--quiet", "--block", "16", "--tail", "600", fromPipe ? "-" : input, path ("out.wav") },
                                        capture, setup);
            if (fromPipe)
            {
                // The bytes fit into the pipe's buffer, so this does not block. The write end
                // stays open until waitForExit: closing it now would end the stream, and the
                // renderer would refuse the input as cut short instead of waiting.
                ASSERT_EQ (write (child.in, header.getData(), header.getSize()), (ssize_t) header.getSize());
            }

            // Wait until the render is under way: its temporary file exists.
            bool started = false;
            // Polls for at most 4000 x 5 ms = 20 s. out.wav is already there, so the number of
            // files grows only when a temporary file appears.
            for (int attempt = 0; attempt < 4000 && ! started; ++attempt)
            {
                started = snapshot (work).size() > before.size();
                if (! started)
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            // Not an ASSERT, because the child still has to be stopped and waited for below.
            EXPECT_TRUE (started);

            ::kill (child.pid, signal);
            // 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
            EXPECT_EQ (waitForExit (child), 128 + signal);
            const auto err = child.err.loadFileAsString();
            EXPECT_TRUE (err.contains ("interrupted by SIG")) << err;
            EXPECT_TRUE (err.contains ("'out.wav' was not written")) << err;
            EXPECT_TRUE (snapshot (work) == before) << "a file was left behind or touched";
        }
}

//==============================================================================
// "-" reads a WAV from standard input and writes one to standard output, as sox does; through
// a pipe too, which can neither seek nor be rewound to finish a header.
TEST_F (RenderTool, StandardInputAndOutputCarryWav)
{
    const auto input = makeInput ("in.wav", 2, 0.5);
    const auto wav = contentsOf (juce::File (input));
    const juce::StringArray sound { "--program", "8", "--tail", "0.25" };
    // Keeps program and tail the same for all the runs that are compared; only the source, the
    // destination and extra options vary.
    auto args = [&] (const juce::String& from, const juce::String& to, juce::StringArray extra = {})
    {
        auto all = sound;
        all.addArray (extra);
        all.addArray ({ from, to });
        return all;
    };

    auto result = run (args (input, path ("file.wav")));
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // The file-to-file render is the reference for every other route, compared byte for byte
    // including the header.
    const auto reference = contentsOf (work.getChildFile ("file.wav"));

    // Reused for the run with two pipes further down, so it has to keep the whole WAV as its
    // input.
    ChildSetup fromPipe;
    fromPipe.pipeIn = true;
    fromPipe.input = bytesOf (wav);
    result = runRenderer (args ("-", path ("piped-in.wav"), { "--quiet" }), capture, fromPipe);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (contentsOf (work.getChildFile ("piped-in.wav")) == reference) << "stdin differs from the file";

    // Into a pipe, with the length known from the start: the same bytes as the file. The audio
    // has stdout to itself and the summary goes to stderr.
    ChildSetup toPipe;
    // --quiet is left out here so that the summary is printed and its place on stderr can be
    // checked.
    toPipe.pipeOut = true;
    result = runRenderer (args (input, "-"), capture, toPipe);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.outBytes == reference) << "stdout differs from the file";
    EXPECT_TRUE (result.err.startsWith ("standard output: 0.50 s + 0.25 s tail")) << result.err;

    // A stdout redirected to a file is finished like a file.
    result = run (args (input, "-", { "--quiet" }));
    // Without a pipe the harness sends stdout to a file, where the renderer can go back and
    // complete the header.
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.outBytes == reference);

    // With the default tail the length is not known when the header goes out: the header says
    // "until the stream ends" the way sox does (data size 0x7ffff000), and a reader of the stream
    // (here the renderer itself, passing it through) gets all of it.
    ChildSetup bothPipes = fromPipe;
    // No --tail is given in this run, so the length depends on when the sound dies away.
    bothPipes.pipeOut = true;
    result = runRenderer ({ "--quiet", "--program", "8", "-", "-" }, capture, bothPipes);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto streamed = result.outBytes;
    // The checks below read up to byte 103, the end of the header; more than 104 bytes means there
    // is audio behind it.
    ASSERT_GT (streamed.getSize(), 104u);
    const auto* bytes = static_cast<const unsigned char*> (streamed.getData());
    EXPECT_EQ (std::memcmp (bytes + 96, "data", 4), 0);
    // The size is stored low byte first: 00 f0 ff 7f reads as 0x7ffff000. The top byte is widened
    // to uint32_t before the shift, as shifting a large one by 24 would overflow an int.
    EXPECT_EQ (bytes[100] | bytes[101] << 8 | bytes[102] << 16 | (uint32_t) bytes[103] << 24, 0x7ffff000u);

    // The same program and default tail written to a file, where the length can be filled in at
    // the end. The stream must hold the same audio.
    ASSERT_EQ (run ({ "--quiet", "--program", "8", input, path ("default-tail.wav") }).exitCode, 0);
    const auto defaultTail = contentsOf (work.getChildFile ("default-tail.wav"));
    ChildSetup streamIn;
    streamIn.pipeIn = true;
    streamIn.input = bytesOf (streamed);
    // Program 0 without a tail passes audio through bit for bit, so the result equals
    // default-tail.wav only if the reader took every sample up to the end of the stream and added
    // none for the promised size.
    result = runRenderer ({ "--quiet", "--program", "0", "--no-tail", "-", path ("passed.wav") }, capture, streamIn);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (contentsOf (work.getChildFile ("passed.wav")) == defaultTail);

    // Such a stream saved to a file is read to the file's end, not taken for a cut-off file.
    work.getChildFile ("streamed.wav").replaceWithData (streamed.getData(), streamed.getSize());
    // An ordinary size larger than the file is refused elsewhere as cut short; this particular
    // size must be treated as open-ended for files as well as for pipes.
    result = run ({ "--quiet", "--program", "0", "--no-tail", path ("streamed.wav"), path ("passed-file.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (contentsOf (work.getChildFile ("passed-file.wav")) == defaultTail);

    // A stream that ends before its header says, and one that is no WAV at all, are refused
    // and leave no file.
    struct Refusal
    {
        const char* label;
        std::string stream;
        const char* message;
    };
    // 0.5 s are 24000 frames, of which the first case loses 500 while its header still says 0.50
    // s. The last case closes the pipe without sending a byte.
    const std::vector<Refusal> refusals {
        { "cut short", bytesOf (wav).substr (0, wav.getSize() - 3000), "standard input is cut short: its header promises 0.50 s" },
        { "not a WAV", "fLaC and more", "standard input is not a WAV stream that can be read" },
        { "empty", "", "it ends before a WAV header" },
    };
    // Taken here and not at the start, because the runs above have left their outputs in the
    // folder.
    const auto before = snapshot (work);
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.label);
        ChildSetup setup;
        setup.pipeIn = true;
        setup.input = refusal.stream;
        result = runRenderer ({ "--quiet", "-", path ("refused.wav") }, capture, setup);
        // The options are fine and the input fails, hence 1 and not 2.
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.err.contains (refusal.message)) << result.err;
        EXPECT_TRUE (snapshot (work) == before);
    }
}

TEST_F (RenderTool, VersionAndShortHelp)
{
    const auto version = run ({ "--version" });
    ASSERT_EQ (version.exitCode, 0) << version.err;
    // The version comes from the plug-in's build settings at compile time, so tests and renderer
    // have to be built together.
    EXPECT_EQ (version.out, juce::String ("TAVRO Kaleidomorph ") + JucePlugin_VersionString + " (kaleidomorph-render)\n");

    const auto shortHelp = run ({ "-h" });
    const auto longHelp = run ({ "--help" });
    ASSERT_EQ (shortHelp.exitCode, 0);
    EXPECT_TRUE (shortHelp.out.startsWith ("Usage: kaleidomorph-render")) << shortHelp.out;
    // Both spellings must print the same text.
    EXPECT_EQ (shortHelp.out, longHelp.out);
}

//==============================================================================
// The output goes where the path finally leads: a symbolic link is written through and stays
// a link, and a replaced file keeps its permissions. A file the user may not write is refused
// as cp and sox refuse it.
TEST_F (RenderTool, OutputPathsFollowLinksAndPermissions)
{
    const auto input = makeInput ("in.wav", 2, 0.2);
    ASSERT_EQ (run ({ "--quiet", "--no-tail", input, path ("direct.wav") }).exitCode, 0);
    // The bytes each linked output has to end up with; the later runs use the same options apart
    // from the state file.
    const auto expected = contentsOf (work.getChildFile ("direct.wav"));

    const auto real = work.getChildFile ("real");
    ASSERT_TRUE (real.createDirectory());
    real.getChildFile ("kept.wav").replaceWithText ("to be replaced");
    // 0640 differs from the usual mode of a new file, so a replacement that does not carry the
    // permissions over is noticed.
    ASSERT_EQ (chmod (real.getChildFile ("kept.wav").getFullPathName().toRawUTF8(), 0640), 0);
    // The targets are relative, so they count from the folder holding the link and not from the
    // renderer's current folder.
    ASSERT_EQ (symlink ("real/kept.wav", path ("to-existing.wav").toRawUTF8()), 0);
    // Points to a file that does not exist yet; the render has to create real/new.wav and keep the
    // link.
    ASSERT_EQ (symlink ("real/new.wav", path ("to-missing.wav").toRawUTF8()), 0);
    ASSERT_EQ (symlink ("real/state", path ("to-state").toRawUTF8()), 0);

    // The state link is used in both rounds: its target is missing in the first and is replaced in
    // the second, which covers both cases for --save-state.
    for (const char* link : { "to-existing.wav", "to-missing.wav" })
    {
        SCOPED_TRACE (link);
        const auto result = run ({ "--quiet", "--no-tail", "--save-state", path ("to-state"), input, path (link) });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (work.getChildFile (link).isSymbolicLink()) << "the link was replaced";
        EXPECT_TRUE (contentsOf (work.getChildFile (link).getLinkedTarget()) == expected);
        EXPECT_TRUE (work.getChildFile ("to-state").isSymbolicLink());
        EXPECT_GT (real.getChildFile ("state").getSize(), 0);
    }
    struct stat info {};
    ASSERT_EQ (stat (real.getChildFile ("kept.wav").getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits.
    EXPECT_EQ (info.st_mode & 07777, 0640u);

    // As root every file may be written, so the renderer then runs as user nobody, in a folder
    // everyone may write into, on a file only its owner may write. The build tree may be out of
    // that user's reach, so the folder, the input and (linked or copied) the renderer go into a
    // folder of their own under the system's temporary folder.
    struct RemovedAtEnd
    {
        juce::File folder;
        // Runs on every way out of the test, including the early return of a failed ASSERT.
        ~RemovedAtEnd() { folder.deleteRecursively(); }
    };
    // Picks a name not in use, so leftovers or a parallel run cannot collide with it.
    const RemovedAtEnd temporary { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getNonexistentChildFile ("kaleidomorph-render-permissions", {}, false) };
    const auto& shared = temporary.folder;
    ASSERT_TRUE (shared.createDirectory());

    const auto renderer = shared.getChildFile ("kaleidomorph-render");
    // A hard link costs nothing but works only within one file system; otherwise the program is
    // copied. Deleting the folder later removes only this name of a linked program.
    if (link (KAL_RENDERER_PATH, renderer.getFullPathName().toRawUTF8()) != 0)
    {
        ASSERT_TRUE (juce::File (KAL_RENDERER_PATH).copyFileTo (renderer));
    }
    const auto sharedInput = shared.getChildFile ("in.wav");
    ASSERT_TRUE (juce::File (input).copyFileTo (sharedInput));
    const auto locked = shared.getChildFile ("locked.wav");
    locked.replaceWithText ("not the renderer's to replace");
    // Everyone may create and rename files in this folder, so replacing locked.wav by a rename
    // would succeed. The refusal therefore has to come from the renderer looking at the file's own
    // permissions.
    ASSERT_EQ (chmod (shared.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (chmod (renderer.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (chmod (sharedInput.getFullPathName().toRawUTF8(), 0644), 0);
    // As root the child runs as nobody, who may not write a file of root's with mode 0644.
    // Otherwise the child has the same owner as the file, and the owner's write permission must be
    // removed too.
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), runsAsRoot() ? 0644 : 0444), 0);

    ChildSetup unprivileged;
    unprivileged.unprivileged = true;
    unprivileged.program = renderer.getFullPathName();
    const auto before = snapshot (shared);
    const auto result = runRenderer ({ "--quiet", "--no-tail", sharedInput.getFullPathName(), locked.getFullPathName() },
                                     capture, unprivileged);
    // The exit code for a failure with files, and the file must be unchanged with nothing left
    // beside it.
    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_TRUE (result.err.contains ("cannot write output '" + locked.getFullPathName() + "': permission denied")) << result.err;
    EXPECT_TRUE (snapshot (shared) == before) << "the locked file was replaced";
}

//==============================================================================
// In a terminal the progress bar stays on one line, with room left for the "^C" that Ctrl-C
// echoes, however long the file's name: it shrinks the bar, then shortens the name.
TEST_F (RenderTool, ProgressBarFitsTheTerminal)
{
    const auto input = makeInput ("in.wav", 2, 0.2);
    const juce::String longName = "a-render-with-a-file-name-far-too-long-for-a-narrow-terminal-take-7.wav";

    for (int columns : { 40, 80 })
    {
        SCOPED_TRACE (columns);
        ChildSetup terminal;
        terminal.terminalColumns = columns;
        // A render slowed down by one-sample blocks and lanes lit, so it is still running when the bar
        // has been drawn a few times on a fast machine.
        auto child = startRenderer ({ "--block", "1", "--program", "Chaos Engine", "--tail", "600", input, path (longName) },
                                    capture, terminal);

        // The bar appears after a second and is redrawn ten times a second.
        juce::String screen;
        for (int attempt = 0; attempt < 100 && screen.retainCharacters ("\r").length() < 4; ++attempt)
            screen += readTerminal (child, 100);
        ::kill (child.pid, SIGINT);
        screen += readTerminal (child, 2000);
        EXPECT_EQ (waitForExit (child), 128 + SIGINT);

        juce::StringArray draws;
        draws.addTokens (screen.upToLastOccurrenceOf ("\r\x1b[K", false, false), "\r", {});
        draws.removeEmptyStrings();
        ASSERT_GE (draws.size(), 3) << screen;
        for (auto draw : draws)
        {
            draw = draw.replace ("\x1b[K", "");
            EXPECT_LE (draw.length(), columns - 3) << "no room left for the ^C of Ctrl-C: " << draw;
            EXPECT_FALSE (draw.containsChar ('\n')) << "the bar scrolled: " << draw;
            EXPECT_TRUE (draw.contains ("%")) << draw;
            EXPECT_TRUE (draw.contains ("...")) << "the long name was not shortened: " << draw;
            EXPECT_TRUE (draw.contains ("-7.wav")) << "the name's end is gone: " << draw;
        }
        if (columns == 80)
        {
            EXPECT_TRUE (draws[0].contains ("[") && draws[0].contains ("] ")) << "a bar fits in 80 columns: " << draws[0];
        }
    }
}
} // namespace
