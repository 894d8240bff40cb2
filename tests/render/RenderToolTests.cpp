// End-to-end tests of kaleidomorph-render: each test writes small audio files, runs the built
// renderer as a child process (with no display) and checks the files it wrote.

#include "RenderHarness.h"

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace rendertest;

namespace
{
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto root = freshWorkFolder();
        work = root.getChildFile ("work");
        capture = root.getChildFile ("capture");
        ASSERT_TRUE (work.createDirectory());
    }

    RunResult run (const juce::StringArray& args) const { return runRenderer (args, capture); }

    juce::String path (const juce::String& name) const { return work.getChildFile (name).getFullPathName(); }

    // A stereo 24-bit input a little longer than one pass through a 16-step pattern at 120 BPM.
    juce::String makeInput (const juce::String& name = "in.wav", int channels = 2, double seconds = 2.5) const
    {
        const double rate = 48000.0;
        writeAudio (work.getChildFile (name), makeSignal (channels, (int) (seconds * rate), rate, 24, false));
        return path (name);
    }

    juce::File work, capture;
};

// Where two sample sequences first differ, for a readable failure.
::testing::AssertionResult sameSamples (const std::vector<int>& expected, const std::vector<int>& actual, size_t offset)
{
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
    for (size_t i = start; i < samples.size(); ++i)
        if (samples[i] != 0)
            return ::testing::AssertionFailure() << "sample " << i << " is " << samples[i];
    return ::testing::AssertionSuccess();
}

double processorTailSeconds()
{
    MorphProcessor processor;
    return processor.getTailLengthSeconds();
}

//==============================================================================
struct PassThroughCase
{
    const char* label;
    const char* inputName; // the extension picks the format
    int channels;
    int bits;
    bool isFloat;
    double sampleRate;
    std::vector<const char*> args;
    int expectedChannels;
    bool expectFloat;
    double tailSeconds; // negative: the processor's own tail length
};

class RenderToolPassThrough : public RenderTool, public ::testing::WithParamInterface<PassThroughCase>
{
};

// With no lane lit, mix at 100 % and output at 0 dB, the plug-in hands its input back bit for
// bit, so the render must too: any loss in reading, conversion, block handling or writing shows.
TEST_P (RenderToolPassThrough, InitCleanRendersTheInputBitForBit)
{
    const auto& c = GetParam();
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
    const double tail = c.tailSeconds < 0.0 ? processorTailSeconds() : c.tailSeconds;
    EXPECT_EQ (output.sampleRate, c.sampleRate);
    EXPECT_EQ (output.isFloat, c.expectFloat);
    EXPECT_EQ (output.bitsPerSample, c.expectFloat ? 32 : 24);
    ASSERT_EQ (output.numChannels(), c.expectedChannels);
    ASSERT_EQ (output.numSamples(), input.numSamples() + (int) std::llround (tail * c.sampleRate));

    for (int channel = 0; channel < output.numChannels(); ++channel)
    {
        const auto& source = input.channels[(size_t) juce::jmin (channel, input.numChannels() - 1)];
        EXPECT_TRUE (sameSamples (source, output.channels[(size_t) channel], 0)) << "channel " << channel;
        EXPECT_TRUE (silentFrom (output.channels[(size_t) channel], source.size())) << "tail of channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Formats, RenderToolPassThrough,
    ::testing::Values (
        PassThroughCase { "wav24_stereo", "in.wav", 2, 24, false, 48000.0, { "--tail", "0.05" }, 2, false, 0.05 },
        PassThroughCase { "wav_float_stereo_beyond_full_scale", "in.wav", 2, 32, true, 48000.0, { "--float", "--no-tail" }, 2, true, 0.0 },
        PassThroughCase { "aiff16_mono_default_tail", "in.aif", 1, 16, false, 44100.0, {}, 1, false, -1.0 },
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
    MorphProcessor names;

    for (int program = 1; program < names.getNumPrograms(); ++program)
    {
        const auto out = path ("p" + juce::String (program) + ".wav");
        const auto result = run ({ "--quiet", "--no-tail", "--program", juce::String (program), input, out });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_GT (relativeDifference (dry, readAudio (juce::File (out))), 0.05) << names.getProgramName (program).toStdString();
    }

    // By exact name it is the same program as by number.
    const auto byName = path ("by-name.wav");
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
    const auto input = makeInput ("in.wav", 2, 0.2);
    const auto first = path ("first.state");
    const juce::String allSteps = juce::String::repeatedString ("x", kal::kMaxSteps);
    auto result = run ({ "--quiet", "--pattern", "GATE=x.x.", "--set", "mix=50", "--program", "3", "--set", "rate=1/32",
                         "--set", "gain_match=on", "--set", "lane4_a=12.5", "--pattern", "0=" + allSteps,
                         "--pattern", "reverse=.", "--save-state", first, input, path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    MorphProcessor reference, restored;
    reference.setCurrentProgram (3);
    juce::MemoryBlock blob;
    ASSERT_TRUE (juce::File (first).loadFileAsData (blob));
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    const std::map<juce::String, float> changed { { "mix", 50.0f }, { "rate", 2.0f }, { "gain_match", 1.0f }, { "lane4_a", 12.5f } };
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
    EXPECT_EQ (again.pattern[kal::gateLane].load(), 0xfu);
    EXPECT_EQ (again.pattern[kal::repeatLane].load(), 0xffffffffu);
}

struct ShapeCase
{
    const char* label;
    std::vector<const char*> args;
    enum Expectation { exact, scaled, differs } expect;
    double gainDb = 0.0;
};

// The sound options change what is rendered, each in the way the plug-in defines.
TEST_F (RenderTool, SoundOptionsShapeTheRender)
{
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
        ASSERT_EQ (wet.numSamples(), dry.numSamples());

        if (c.expect == ShapeCase::exact)
        {
            for (int channel = 0; channel < dry.numChannels(); ++channel)
                EXPECT_TRUE (sameSamples (dry.channels[(size_t) channel], wet.channels[(size_t) channel], 0));
        }
        else if (c.expect == ShapeCase::scaled)
        {
            const double gain = std::pow (10.0, c.gainDb / 20.0);
            double worst = 0.0;
            for (int channel = 0; channel < dry.numChannels(); ++channel)
                for (int i = 0; i < dry.numSamples(); ++i)
                    worst = std::max (worst, std::abs (wet.sampleAsFloat (channel, i) - gain * dry.sampleAsFloat (channel, i)));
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
    auto render = [&] (const juce::String& name, const juce::StringArray& extra)
    {
        juce::StringArray args { "--quiet", "--no-tail", "--program", "1" };
        args.addArray (extra);
        args.addArray ({ input, path (name) });
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readAudio (work.getChildFile (name));
    };

    const auto base = render ("base.wav", { "--start-beat", "0" });
    const auto later = render ("later.wav", { "--start-beat", "2" });
    const auto slower = render ("slower.wav", { "--bpm", "90" });
    const auto freeRunning = render ("free.wav", { "--no-transport", "--start-beat", "2" });

    EXPECT_GT (relativeDifference (base, later), 0.01) << "--start-beat is ignored";
    EXPECT_GT (relativeDifference (base, slower), 0.01) << "--bpm is ignored";
    EXPECT_GT (relativeDifference (later, freeRunning), 0.01) << "--no-transport still reports a position";
}

TEST_F (RenderTool, SameRunTwiceGivesIdenticalBytes)
{
    const auto input = makeInput();
    for (const char* format : { "--quiet", "--float" })
    {
        SCOPED_TRACE (format);
        juce::MemoryBlock first, second;
        for (auto* block : { &first, &second })
        {
            const auto result = run ({ format, "--program", "Chaos Engine", "--tail", "1", input, path ("out.wav") });
            ASSERT_EQ (result.exitCode, 0) << result.err;
            ASSERT_TRUE (work.getChildFile ("out.wav").loadFileAsData (*block));
        }
        EXPECT_GT (first.getSize(), 1000u);
        EXPECT_TRUE (first == second);
    }
}

TEST_F (RenderTool, SummaryLineUnlessQuiet)
{
    const auto input = makeInput ("in.wav", 2, 0.3);
    const auto dry = readAudio (juce::File (input));

    float peak = 0.0f;
    for (int channel = 0; channel < dry.numChannels(); ++channel)
        for (int i = 0; i < dry.numSamples(); ++i)
            peak = std::max (peak, std::abs (dry.sampleAsFloat (channel, i)));
    char peakText[32];
    std::snprintf (peakText, sizeof (peakText), "peak in %.1f dB", (double) kal::decibels (peak));

    auto result = run ({ "--program", "0", "--no-tail", input, path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.startsWith ("out.wav: ")) << result.out;
    EXPECT_TRUE (result.out.contains (peakText)) << result.out << " lacks " << peakText;
    EXPECT_TRUE (result.out.contains ("real time")) << result.out;
    EXPECT_EQ (result.out.trimEnd().indexOfChar ('\n'), -1) << "more than one line: " << result.out;
    EXPECT_TRUE (result.err.isEmpty()) << result.err;

    result = run ({ "--quiet", "--program", "0", "--no-tail", input, path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.isEmpty()) << result.out;
}

TEST_F (RenderTool, ListNamesEveryProgramParameterAndLane)
{
    const auto result = run ({ "--list" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    MorphProcessor processor;
    for (int program = 0; program < processor.getNumPrograms(); ++program)
        EXPECT_TRUE (result.out.contains (processor.getProgramName (program))) << program;

    juce::StringArray lines;
    lines.addLines (result.out);
    for (auto* base : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (param, nullptr);
        const auto& range = param->getNormalisableRange();
        char rangeText[64];
        std::snprintf (rangeText, sizeof (rangeText), "%g..%g", (double) range.start, (double) range.end);

        bool found = false;
        for (const auto& l : lines)
            if (l.trimStart().startsWith (param->getParameterID() + " "))
            {
                found = true;
                EXPECT_TRUE (l.contains (param->getName (64))) << l;
                EXPECT_TRUE (l.contains (rangeText)) << l << " lacks " << rangeText;
            }
        EXPECT_TRUE (found) << param->getParameterID();
    }

    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        EXPECT_TRUE (result.out.contains (kal::laneInfo (lane).name)) << lane;
}

//==============================================================================
// The demo: dry.wav and one file per factory program, each exactly what rendering dry.wav
// with that program gives.
TEST_F (RenderTool, DemoWritesDryAndOneFilePerProgram)
{
    const auto folder = work.getChildFile ("demo"); // does not exist yet
    const auto result = run ({ "--quiet", "--bpm", "240", "--tail", "0.5", folder.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    juce::StringArray written;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        written.add (file.getFileName());
    written.sort (false);
    const juce::StringArray expected { "00-init-clean.wav", "01-stutter-vox.wav", "02-tape-breakdown.wav",
                                       "03-half-time-glitch.wav", "04-robot-chop.wav", "05-lo-fi-bounce.wav",
                                       "06-granular-haze.wav", "07-pitch-riser.wav", "08-drum-mangler.wav",
                                       "09-vocal-throws.wav", "10-chaos-engine.wav", "dry.wav" };
    EXPECT_EQ (written, expected);

    const auto dry = readAudio (folder.getChildFile ("dry.wav"));
    const double rate = 48000.0;
    const int loopLength = (int) std::llround (4 /* bars */ * 4 /* beats */ * 60.0 / 240.0 * rate);
    EXPECT_EQ (dry.sampleRate, rate);
    EXPECT_EQ (dry.bitsPerSample, 24);
    ASSERT_EQ (dry.numChannels(), 2);
    ASSERT_EQ (dry.numSamples(), loopLength);

    float peak = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < loopLength; ++i)
            peak = std::max (peak, std::abs (dry.sampleAsFloat (channel, i)));
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 1.0f);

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
        if (name == "00-init-clean.wav")
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_TRUE (sameSamples (dry.channels[(size_t) channel], wet.channels[(size_t) channel], 0));
        else
            EXPECT_GT (relativeDifference (dry, wet), 0.05);
    }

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
    const char* label;
    std::vector<juce::String> args; // "@name" is a file in the work folder
    const char* message;            // a part of the one line on stderr
};

// Every refusal is one line on stderr naming the value, a non-zero exit, and no file written,
// created or touched.
TEST_F (RenderTool, BadInputIsRefusedWithOneLineAndNothingWritten)
{
    const auto input = makeInput ("in.wav", 2, 0.2);
    work.getChildFile ("out.wav").replaceWithText ("an existing file the renderer must not touch");
    work.getChildFile ("text.wav").replaceWithText ("RIFF? no, just text");
    writeAudio (work.getChildFile ("tone.ogg"), makeSignal (2, 4800, 48000.0, 16, false));
    writeAudio (work.getChildFile ("three.wav"), makeSignal (3, 4800, 48000.0, 24, false));
    writeAudio (work.getChildFile ("slow.wav"), makeSignal (1, 400, 4000.0, 16, false));
    work.getChildFile ("garbage.state").replaceWithText ("VC2! but not really a state");
    {
        juce::MemoryBlock other;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPluginState"), other);
        work.getChildFile ("other.state").replaceWithData (other.getData(), other.getSize());
    }
    work.getChildFile ("sub").createDirectory();

    const juce::String tooLong = juce::String::repeatedString ("x", kal::kMaxSteps + 1);
    const std::vector<ErrorCase> cases {
        { "missing input", { "@missing.wav", "@out.wav" }, "missing.wav' does not exist" },
        { "input that is text", { "@text.wav", "@out.wav" }, "is not a WAV, AIFF or FLAC file that can be read" },
        { "input in another format", { "@tone.ogg", "@out.wav" }, "is not a WAV, AIFF or FLAC file that can be read" },
        { "three channels", { "@three.wav", "@out.wav" }, "has 3 channels" },
        { "sample rate too low", { "@slow.wav", "@out.wav" }, "sample rate of 4000 Hz" },
        { "unknown option", { "--frobnicate", "@in.wav", "@out.wav" }, "unknown option '--frobnicate'" },
        { "unknown program number", { "--program", "11", "@in.wav", "@out.wav" }, "unknown program '11'" },
        { "program name not exact", { "--program", "stutter vox", "@in.wav", "@out.wav" }, "unknown program 'stutter vox'" },
        { "unknown parameter", { "--set", "volume=3", "@in.wav", "@out.wav" }, "unknown parameter ID 'volume'" },
        { "value above range", { "--set", "mix=150", "@in.wav", "@out.wav" }, "'150' for 'mix' is outside 0..100" },
        { "value below range", { "--set", "output=-30", "@in.wav", "@out.wav" }, "'-30' for 'output' is outside -24..24" },
        { "value not a number", { "--set", "swing=lots", "@in.wav", "@out.wav" }, "'lots' for 'swing' is not a number" },
        { "value in hexadecimal", { "--set", "swing=0x10", "@in.wav", "@out.wav" }, "'0x10' for 'swing' is not a number" },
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
        { "output folder missing", { "@in.wav", "@nowhere/out.wav" }, "does not exist" },
        { "output not a WAV name", { "@in.wav", "@out.flac" }, "must end in .wav" },
        { "output is a folder", { "@in.wav", "@sub" }, "is a folder" },
        { "state target folder missing", { "--save-state", "@nowhere/s.state", "@in.wav", "@out.wav" }, "does not exist" },
        { "block size zero", { "--block", "0", "@in.wav", "@out.wav" }, "--block '0' is outside" },
        { "tempo not a number", { "--bpm", "fast", "@in.wav", "@out.wav" }, "--bpm needs a number, got 'fast'" },
        { "negative tail", { "--tail", "-1", "@in.wav", "@out.wav" }, "--tail '-1' is outside" },
        { "option value missing", { "@in.wav", "@out.wav", "--tail" }, "--tail needs a value" },
        { "too many arguments", { "@in.wav", "@out.wav", "@more.wav" }, "too many arguments" },
        { "demo with a program", { "--program", "3", "@demo" }, "--program cannot be used with the demo" },
        { "demo into a file", { "@out.wav" }, "is a file" },
        { "demo folder's parent missing", { "@nowhere/demo" }, "does not exist" },
        { "demo with a bad setting", { "--set", "mix=-1", "@demo" }, "'-1' for 'mix' is outside" },
    };

    const auto before = snapshot (work);
    ASSERT_FALSE (before.empty());
    juce::ignoreUnused (input);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::StringArray args;
        for (const auto& arg : c.args)
            args.add (arg.startsWith ("@") ? work.getFullPathName() + "/" + arg.substring (1) : arg);

        const auto result = run (args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_LT (result.exitCode, 126) << "not a clean exit";
        EXPECT_TRUE (result.err.startsWith ("kaleidomorph-render: ")) << result.err;
        EXPECT_TRUE (result.err.endsWith ("\n")) << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << "more than one line: " << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        EXPECT_TRUE (result.out.isEmpty()) << result.out;
        EXPECT_TRUE (snapshot (work) == before) << "the work folder changed";
    }
}

// A render stopped by a signal removes its temporary file and leaves an existing file of the
// output's name as it was.
TEST_F (RenderTool, InterruptedRenderLeavesNothingBehind)
{
    const auto input = makeInput ("in.wav", 2, 0.2);
    work.getChildFile ("out.wav").replaceWithText ("an existing file the renderer must not touch");
    const auto before = snapshot (work);

    for (int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal);
        const auto child = startRenderer ({ "--quiet", "--block", "16", "--tail", "600", input, path ("out.wav") }, capture);

        // Wait until the render is under way: its temporary file exists.
        bool started = false;
        for (int attempt = 0; attempt < 4000 && ! started; ++attempt)
        {
            started = snapshot (work).size() > before.size();
            if (! started)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        EXPECT_TRUE (started);

        ::kill (child.pid, signal);
        EXPECT_EQ (waitForExit (child), 130);
        EXPECT_TRUE (child.err.loadFileAsString().contains ("interrupted")) << child.err.loadFileAsString();
        EXPECT_TRUE (snapshot (work) == before) << "a file was left behind or touched";
    }
}
} // namespace
