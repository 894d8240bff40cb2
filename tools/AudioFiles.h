#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace render
{
// Where the renderer's input comes from: an audio file or a buffer made in memory.
class InputSource
{
public:
    virtual ~InputSource() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;
    virtual juce::int64 getLengthInSamples() const = 0;

    // Fills channels 0..getNumChannels()-1 of dest with numSamples samples from position start
    // (within the source's length).
    virtual void read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) = 0;
};

// WAV, AIFF or FLAC, mono or stereo. Fixed-point samples become floats by an exact scaling
// (n / 2^31 of the left-justified word), so 16- and 24-bit data round-trips to 24-bit output
// bit for bit; float files are taken as they are.
class FileInput final : public InputSource
{
public:
    // Throws a file Failure naming the file when it cannot be used.
    explicit FileInput (const juce::File& file);

    int getNumChannels() const override { return (int) reader->numChannels; }
    double getSampleRate() const override { return reader->sampleRate; }
    juce::int64 getLengthInSamples() const override { return reader->lengthInSamples; }
    void read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) override;

private:
    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::vector<std::vector<int>> scratch;
};

class BufferInput final : public InputSource
{
public:
    BufferInput (const juce::AudioBuffer<float>& source, double sampleRate);

    int getNumChannels() const override { return buffer.getNumChannels(); }
    double getSampleRate() const override { return rate; }
    juce::int64 getLengthInSamples() const override { return buffer.getNumSamples(); }
    void read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) override;

private:
    const juce::AudioBuffer<float>& buffer;
    double rate;
};

enum class SampleFormat
{
    int24,
    float32
};

// A WAV file written under a hidden temporary name next to its target and renamed over the
// target only by commit(), so a failed or interrupted render leaves the target as it was.
class WavOutput
{
public:
    WavOutput (const juce::File& target, double sampleRate, int numChannels, SampleFormat format);
    ~WavOutput();

    // Writes channels 0..numChannels-1 of the first numSamples samples.
    void write (const juce::AudioBuffer<float>& source, int numSamples);
    void commit();

    juce::int64 getClippedSamples() const { return clipped; }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int numChannels;
    SampleFormat format;
    std::vector<std::vector<int>> scratch;
    juce::int64 clipped = 0;
};

// The sample value a 24-bit file stores for v: v × 2^23 rounded, limited to the 24-bit range.
int toInt24 (float v);

// Rounds every sample to what a 24-bit file would hold, so that the demo renders exactly the
// dry file it writes.
void quantiseTo24Bit (juce::AudioBuffer<float>& buffer);

// Writes a small file through a temporary name, as WavOutput does.
void writeFileSafely (const juce::File& target, const juce::MemoryBlock& data);

// Both name the same file (same path, or the same file reached by another path).
bool sameFile (const juce::File& a, const juce::File& b);

// Throws a file Failure unless file can be created or replaced: its folder exists and it is
// not itself a folder.
void checkWritable (const juce::File& file, const juce::String& what);
} // namespace render
