#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <vector>

namespace render
{
// Where the renderer's input comes from: an audio file, a WAV stream on standard input or a
// buffer made in memory. Read front to back, once.
class InputSource
{
public:
    virtual ~InputSource() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;

    // The length in sample frames, where it is known before reading (a pipe's header may only
    // give an upper bound, or none).
    virtual std::optional<juce::int64> getKnownLength() const = 0;

    // Fills channels 0..getNumChannels()-1 of dest with the next frames and returns how many it
    // gave: numSamples, or fewer once the input has ended (or a signal interrupted a read).
    virtual int readNext (juce::AudioBuffer<float>& dest, int numSamples) = 0;
};

// WAV, AIFF or FLAC, mono or stereo. Fixed-point samples become floats by an exact scaling
// (n / 2^31 of the left-justified word), so 16- and 24-bit data round-trips to 24-bit output
// bit for bit; float files are taken as they are. A WAV or AIFF file that ends before its
// header says is refused.
class FileInput final : public InputSource
{
public:
    // Throws a file Failure naming the file when it cannot be used.
    explicit FileInput (const juce::File& file);
    ~FileInput() override;

    int getNumChannels() const override { return (int) reader->numChannels; }
    double getSampleRate() const override { return reader->sampleRate; }
    std::optional<juce::int64> getKnownLength() const override { return reader->lengthInSamples; }
    int readNext (juce::AudioBuffer<float>& dest, int numSamples) override;

private:
    class ShortReadWatch;

    void readChecked (juce::int64 start, int numSamples);
    void throwIfCutShort();

    juce::File file;
    ShortReadWatch* watch = nullptr; // owned by the reader; null where short reads are normal (FLAC)
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::vector<std::vector<int>> scratch;
    juce::int64 position = 0;
};

// A WAV read front to back as it arrives (PCM of 8 to 32 bits or 32-bit float): standard input,
// or a WAV file whose header leaves the length open. A header that gives a length is held to
// it; the sizes that writers which cannot seek back put in their header (0x7ffff000,
// 0xffffffff) mean "until the data ends".
class WavStreamInput final : public InputSource
{
public:
    // Reads the header from fd, which it closes unless it is standard input; name is what
    // messages call the stream. Throws a file Failure when it is not a WAV that can be used.
    WavStreamInput (int fd, const juce::String& name);
    ~WavStreamInput() override;

    // A WAV file with such a header, or null when the file is anything else.
    static std::unique_ptr<WavStreamInput> forFileOfOpenLength (const juce::File& file);

    int getNumChannels() const override { return numChannels; }
    double getSampleRate() const override { return sampleRate; }
    std::optional<juce::int64> getKnownLength() const override { return totalFrames; }
    int readNext (juce::AudioBuffer<float>& dest, int numSamples) override;

private:
    size_t readBytes (void* dest, size_t numBytes);
    void readHeader();

    int fd;
    juce::String name;
    int numChannels = 0;
    double sampleRate = 0.0;
    int bytesPerSample = 0;
    bool isFloat = false;
    std::optional<juce::int64> totalFrames;
    juce::int64 framesRead = 0;
    bool ended = false;
    std::vector<unsigned char> bytes;
};

class BufferInput final : public InputSource
{
public:
    BufferInput (const juce::AudioBuffer<float>& source, double sampleRate);

    int getNumChannels() const override { return buffer.getNumChannels(); }
    double getSampleRate() const override { return rate; }
    std::optional<juce::int64> getKnownLength() const override { return buffer.getNumSamples(); }
    int readNext (juce::AudioBuffer<float>& dest, int numSamples) override;

private:
    const juce::AudioBuffer<float>& buffer;
    double rate;
    int position = 0;
};

enum class SampleFormat
{
    int24,
    float32
};

// A WAV file written under a hidden temporary name next to its target and renamed over the
// target only by commit(), so a failed or interrupted render leaves the target as it was. A
// symbolic link is written through (the file it points to is replaced, the link stays), and a
// replaced file keeps its permissions and, where the process may set it, its owner.
//
// Or a WAV stream on standard output. Where standard output cannot seek back (a pipe), the
// header is written first with the length given, or, without one, with the sizes that
// stream readers take as "until the stream ends".
class WavOutput
{
public:
    WavOutput (const juce::File& target, double sampleRate, int numChannels, SampleFormat format);

    struct StandardOutput
    {
        std::optional<juce::int64> lengthInFrames;
    };
    WavOutput (StandardOutput, double sampleRate, int numChannels, SampleFormat format);

    ~WavOutput();

    // Writes channels 0..numChannels-1 of the first numSamples samples.
    void write (const juce::AudioBuffer<float>& source, int numSamples);
    void commit();

    juce::int64 getClippedSamples() const { return clipped; }

private:
    class StandardOutputStream;

    void openWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate);

    juce::String name;
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    StandardOutputStream* standardOutput = nullptr; // owned by the writer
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

// Writes a small file through a temporary name, as WavOutput does (symbolic links and
// permissions included).
void writeFileSafely (const juce::File& target, const juce::MemoryBlock& data);

// Both name the same file (same path, or the same file reached by another path).
bool sameFile (const juce::File& a, const juce::File& b);

// Throws a file Failure unless file can be created or replaced: its folder exists and may be
// written into, it is not itself a folder, and an existing file may be written.
void checkWritable (const juce::File& file, const juce::String& what);

// The file a path finally names once symbolic links are followed (itself when it is none).
juce::File followLinks (const juce::File& file);

bool stdoutIsTerminal();
bool stdinIsTerminal();
} // namespace render
