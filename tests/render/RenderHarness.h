#pragma once

// Helpers for the end-to-end tests of kaleidomorph-render: a work folder per test, small
// generated audio files, running the built renderer as a child process, reading back what
// it wrote.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace rendertest
{
struct RunResult
{
    int exitCode = -1;
    juce::String out; // stdout
    juce::String err; // stderr
    juce::MemoryBlock outBytes; // stdout as it came, for audio written there
};

// How the child's standard streams are connected. By default stdin is /dev/null and stdout and
// stderr go to files in the capture folder.
struct ChildSetup
{
    bool pipeIn = false;        // stdin from a pipe (Child::in; runRenderer writes input to it)
    std::string input;          // what runRenderer sends through that pipe
    bool pipeOut = false;       // stdout into a pipe, which cannot seek (Child::outPipe)
    int terminalColumns = 0;    // > 0: stderr is a pseudo-terminal this wide (Child::terminal)
    bool unprivileged = false;  // run as user nobody when the tests run as root
    juce::String program;       // the program to start; empty: the renderer under test
};

// Runs the renderer with these arguments and waits for it.
RunResult runRenderer (const juce::StringArray& args, const juce::File& captureFolder, const ChildSetup& setup = {});

// A renderer started without waiting: its process id and where its output goes.
struct Child
{
    int pid = -1;
    juce::File out, err;
    int in = -1;       // write end of the stdin pipe
    int outPipe = -1;  // read end of the stdout pipe
    int terminal = -1; // the pseudo-terminal's master side
};

Child startRenderer (const juce::StringArray& args, const juce::File& captureFolder, const ChildSetup& setup = {});

// The exit code, or 128 + the signal that ended the process. Closes the child's pipes.
int waitForExit (Child& child);

// What the child has written to its terminal so far, waiting up to timeoutMs for more.
juce::String readTerminal (const Child& child, int timeoutMs);

// The renderer cannot be kept from writing a file when it runs as root.
bool runsAsRoot();

// A block's bytes as a string (JUCE copies an empty block from a null pointer).
std::string bytesOf (const juce::MemoryBlock& block);

// Audio as a file holds it: fixed-point samples as left-justified 32-bit words (the way
// JUCE's readers return them), float samples as their bit patterns.
struct AudioData
{
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
    std::vector<std::vector<int>> channels;

    int numChannels() const { return (int) channels.size(); }
    int numSamples() const { return channels.empty() ? 0 : (int) channels[0].size(); }
    float sampleAsFloat (int channel, int index) const;
};

AudioData readAudio (const juce::File& file);

// Writes words as they are (see AudioData) in the format the file's extension names
// (wav, aif, flac, ogg).
void writeAudio (const juce::File& file, const AudioData& audio);

// A deterministic test signal: tone bursts over noise, with a full-scale positive and
// negative sample near the start so that the extremes of the sample range are exercised.
AudioData makeSignal (int numChannels, int numSamples, double sampleRate, int bitsPerSample, bool isFloat);

// Root-mean-square difference of two signals over their common channels and length, relative
// to the root-mean-square level of a.
double relativeDifference (const AudioData& a, const AudioData& b);

// Every file under folder (hidden ones included) with its contents.
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder);

// A fresh, empty folder for the running test, under the test output folder.
juce::File freshWorkFolder();
} // namespace rendertest
