#include "AudioFiles.h"

#include "Failure.h"

#include <array>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace render
{
namespace
{
constexpr double kLowestSampleRate = 8000.0;
constexpr double kHighestSampleRate = 768000.0;
constexpr int kMaxChannels = 2;

juce::String pathOf (const juce::File& file)
{
    return quoted (file.getFullPathName());
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        fileError ("cannot read input " + pathOf (file) + ": " + stream->getStatus().getErrorMessage());

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
   #endif

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        fileError ("input " + pathOf (file) + " is not a WAV, AIFF or FLAC file that can be read"
                   " (another format, an unsupported encoding such as 64-bit float, or a damaged file)");
    return reader;
}

// The real path of a file, or of its folder when the file does not exist yet.
juce::String canonicalPath (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    char resolved[PATH_MAX];
    if (file.exists() && realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);
    if (realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved) + "/" + file.getFileName();
   #endif
    return file.getLinkedTarget().getFullPathName();
}
} // namespace

//==============================================================================
FileInput::FileInput (const juce::File& inputFile) : file (inputFile)
{
    if (file.isDirectory())
        fileError ("input " + pathOf (file) + " is a folder, not an audio file");
    if (! file.existsAsFile())
        fileError ("input " + pathOf (file) + " does not exist");

    reader = openReader (file);

    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > kMaxChannels)
        fileError ("input " + pathOf (file) + " has " + juce::String (channels)
                   + " channels; only mono and stereo files are supported");

    const double rate = reader->sampleRate;
    if (! (rate >= kLowestSampleRate && rate <= kHighestSampleRate))
        fileError ("input " + pathOf (file) + " has an unsupported sample rate of " + plainNumber (rate)
                   + " Hz (" + plainNumber (kLowestSampleRate) + " to " + plainNumber (kHighestSampleRate) + " Hz)");

    if (reader->lengthInSamples < 0)
        fileError ("input " + pathOf (file) + " reports a negative length; it is damaged");

    scratch.resize ((size_t) channels);
}

void FileInput::read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
{
    const int channels = getNumChannels();
    std::array<int*, kMaxChannels> pointers {};
    for (int c = 0; c < channels; ++c)
    {
        auto& words = scratch[(size_t) c];
        if (words.size() < (size_t) numSamples)
            words.resize ((size_t) numSamples);
        pointers[(size_t) c] = words.data();
    }

    if (! reader->read (pointers.data(), channels, start, numSamples, false))
        fileError ("cannot read input " + pathOf (file) + ": the file is damaged");

    constexpr float fromLeftJustified = 1.0f / 2147483648.0f;
    for (int c = 0; c < channels; ++c)
    {
        const int* words = pointers[(size_t) c];
        float* samples = dest.getWritePointer (c);
        if (reader->usesFloatingPointData)
            std::memcpy (samples, words, sizeof (float) * (size_t) numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                samples[i] = (float) words[i] * fromLeftJustified;
    }
}

//==============================================================================
BufferInput::BufferInput (const juce::AudioBuffer<float>& source, double sampleRate)
    : buffer (source), rate (sampleRate)
{
}

void BufferInput::read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        dest.copyFrom (c, 0, buffer, c, (int) start, numSamples);
}

//==============================================================================
int toInt24 (float v)
{
    if (std::isnan (v))
        return 0;
    const double scaled = std::round ((double) v * 8388608.0);
    return (int) juce::jlimit (-8388608.0, 8388607.0, scaled);
}

void quantiseTo24Bit (juce::AudioBuffer<float>& buffer)
{
    constexpr float step = 1.0f / 8388608.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = (float) toInt24 (samples[i]) * step;
    }
}

WavOutput::WavOutput (const juce::File& targetFile, double sampleRate, int channels, SampleFormat sampleFormat)
    : target (targetFile),
      temporary (targetFile, juce::TemporaryFile::useHiddenFile),
      numChannels (channels),
      format (sampleFormat),
      scratch ((size_t) channels)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        fileError ("cannot write " + pathOf (target) + ": " + stream->getStatus().getErrorMessage());

    juce::WavAudioFormat wav;
    const int bits = format == SampleFormat::int24 ? 24 : 32;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
    if (writer == nullptr)
        fileError ("cannot write " + pathOf (target) + ": WAV does not take " + juce::String (numChannels)
                   + " channels at " + plainNumber (sampleRate) + " Hz");
    stream.release(); // the writer owns it now
}

WavOutput::~WavOutput()
{
    // Closing the writer before the temporary file goes lets it delete an unfinished file.
    writer.reset();
}

void WavOutput::write (const juce::AudioBuffer<float>& source, int numSamples)
{
    std::array<const int*, kMaxChannels + 1> pointers {};
    for (int c = 0; c < numChannels; ++c)
    {
        auto& words = scratch[(size_t) c];
        if (words.size() < (size_t) numSamples)
            words.resize ((size_t) numSamples);

        const float* samples = source.getReadPointer (c);
        if (format == SampleFormat::float32)
        {
            std::memcpy (words.data(), samples, sizeof (float) * (size_t) numSamples);
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const double scaled = std::round ((double) samples[i] * 8388608.0);
                if (scaled > 8388607.0 || scaled < -8388608.0)
                    ++clipped;
                words[(size_t) i] = toInt24 (samples[i]) * 256; // the writer takes left-justified 32-bit words
            }
        }
        pointers[(size_t) c] = words.data();
    }

    if (! writer->write (pointers.data(), numSamples))
        fileError ("cannot write " + pathOf (target) + ": writing failed (is the disk full?)");
}

void WavOutput::commit()
{
    writer.reset();
    if (! temporary.overwriteTargetFileWithTemporary())
        fileError ("cannot write " + pathOf (target) + ": the finished file could not be moved into place");
}

//==============================================================================
void writeFileSafely (const juce::File& target, const juce::MemoryBlock& data)
{
    // replaceWithData writes a temporary file next to the target and renames it.
    if (! target.replaceWithData (data.getData(), data.getSize()))
        fileError ("cannot write " + pathOf (target));
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    return a == b || canonicalPath (a) == canonicalPath (b);
}

void checkWritable (const juce::File& file, const juce::String& what)
{
    if (file.isDirectory())
        fileError (what + " " + pathOf (file) + " is a folder");
    if (! file.getParentDirectory().isDirectory())
        fileError ("the folder of " + what + " " + pathOf (file) + " does not exist");
}
} // namespace render
