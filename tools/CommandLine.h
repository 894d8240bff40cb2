#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace render
{
struct Assignment
{
    juce::String key;   // parameter ID or lane
    juce::String value; // plain value or pattern row
};

// The command line, checked for form only; names and values that need the processor
// (programs, parameter IDs and ranges, state files) are checked by SoundSetup.
struct Options
{
    juce::String input;  // empty: render the built-in demo
    juce::String output; // a WAV file, or the demo's folder

    int blockSize = 512;
    double bpm = 120.0;
    double startBeat = 0.0;
    bool transport = true;
    bool bpmGiven = false, startBeatGiven = false;

    juce::String program;
    juce::String stateFile;
    std::vector<Assignment> settings;
    std::vector<Assignment> patterns;
    juce::String saveState;

    std::optional<double> tailSeconds; // unset: until the output has died away (see HostDriver.h)
    bool noTail = false;
    bool floatOutput = false;
    bool stereoOutput = false;
    bool quiet = false;

    bool list = false;
    bool help = false;
    bool version = false;

    bool rendersDemo() const { return input.isEmpty() && output.isNotEmpty(); }
    bool savesStateOnly() const { return output.isEmpty(); }
    bool readsStandardInput() const { return input == kStandardStream; }
    bool writesStandardOutput() const { return output == kStandardStream; }

    // "-" as INPUT or OUTPUT: standard input or output, as sox takes it.
    static constexpr const char* kStandardStream = "-";
};

// Throws a usage Failure naming the offending argument.
Options parseCommandLine (const juce::StringArray& args);

juce::String usageText();

// "TAVRO Kaleidomorph 1.0.0 (kaleidomorph-render)": the product's name and version as the
// build defines them.
juce::String versionText();

// Strict number parsing: the whole text must be one finite decimal number.
std::optional<double> parseNumber (const juce::String& text);
} // namespace render
