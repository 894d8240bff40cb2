#pragma once

// Helpers for the end-to-end tests of kaleidomorph-render: a work folder per test, small
// generated audio files, running the built renderer as a child process, reading back what
// it wrote.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace rendertest
{
struct RunResult
{
    int exitCode = -1;
    juce::String out; // stdout
    juce::String err; // stderr
};

// Runs the renderer with these arguments and waits for it; stdout and stderr are captured
// through files in the given folder.
RunResult runRenderer (const juce::StringArray& args, const juce::File& captureFolder);

// A renderer started without waiting: its process id and where its output goes.
struct Child
{
    int pid = -1;
    juce::File out, err;
};

Child startRenderer (const juce::StringArray& args, const juce::File& captureFolder);

// The exit code, or 128 + the signal that ended the process.
int waitForExit (const Child& child);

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
