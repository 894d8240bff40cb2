/*
 * Reads audio from files, a non-seekable WAV stream or a memory buffer as blocks of floats, and
 * writes WAV to a file or standard output. The inputs hand out successive blocks through readNext,
 * which returns fewer frames than asked, then 0, at the end of the audio, and reports a file that
 * ends before its header says as an error. File output goes to a temporary file beside the target,
 * which replaces the target only in commit(); without that call the target stays as it was.
 * Standard output gets its samples directly, after a header completed in place or filled in ahead.
 * Errors go through fileError, which does not return.
 */
#include "AudioFiles.h"

#include "Failure.h"
#include "Interruption.h"
#include "JuceCompat.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace render
{
namespace
{
// Both limits are accepted themselves: checkShape refuses only rates outside the closed range.
constexpr double kLowestSampleRate = 8000.0;
constexpr double kHighestSampleRate = 768000.0;
// Also sizes the channel pointer arrays in FileInput::readChecked and WavOutput::write, so an
// input must pass checkShape before its channels are read.
constexpr int kMaxChannels = 2;

// What writers that cannot seek back put in a WAV header's data size: sox's value, and the
// largest one.
constexpr uint32_t kStreamedDataSize = 0x7ffff000u;
constexpr uint32_t kUnknownDataSize = 0xffffffffu;

juce::String pathOf (const juce::File& file)
{
    return quoted (file.getFullPathName());
}

// 66150 frames at 44100 Hz give "1.50 s". The rate must not be zero; cutShort is reached only
// after checkShape has accepted the rate.
juce::String secondsText (juce::int64 frames, double rate)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f s", (double) frames / rate);
    return text;
}

void checkShape (const juce::String& name, int channels, double rate)
{
    if (channels < 1 || channels > kMaxChannels)
        fileError (name + " has " + juce::String (channels) + " channels; only mono and stereo are supported");
    // Written as a negated range test so that a NaN rate, which fails every comparison, is refused
    // too.
    if (! (rate >= kLowestSampleRate && rate <= kHighestSampleRate))
        fileError (name + " has an unsupported sample rate of " + plainNumber (rate) + " Hz ("
                   + plainNumber (kLowestSampleRate) + " to " + plainNumber (kHighestSampleRate) + " Hz)");
}

[[noreturn]] void cutShort (const juce::String& name, juce::int64 promisedFrames, double rate)
{
    fileError (name + " is cut short: its header promises " + secondsText (promisedFrames, rate)
               + " of audio but the data ends before that (a truncated or unfinished file)");
}

// The real path of a file, or of its folder when the file does not exist yet.
juce::String canonicalPath (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // realpath writes up to PATH_MAX bytes into a buffer the caller supplies.
    char resolved[PATH_MAX];
    if (file.exists() && realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);
    // realpath fails on a path that does not exist, so only the folder is resolved and the name is
    // put back. If /music links to /data, a new /music/a.wav becomes /data/a.wav and compares
    // equal to that spelling.
    if (realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved) + "/" + file.getFileName();
   #endif
    // Reached on the other platforms, and where realpath could resolve neither the file nor its
    // folder.
    return file.getLinkedTarget().getFullPathName();
}

bool mayWrite (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.hasWriteAccess();
   #else
    // access returns 0 when writing is allowed, hence the comparison.
    return access (file.getFullPathName().toRawUTF8(), W_OK) == 0;
   #endif
}

// A replaced file keeps its permission bits, and its owner and group where this process may
// set them (always as root; otherwise only the group, among the user's own groups).
void keepModeAndOwner (const juce::File& existing, const juce::File& replacement)
{
   #if ! JUCE_WINDOWS
    struct stat info {};
    if (stat (existing.getFullPathName().toRawUTF8(), &info) != 0)
        return;
    const auto path = replacement.getFullPathName();
    // The first call sets owner and group together, which usually needs root. If it fails, a user
    // id of -1 leaves the owner alone and only the group is tried. Failure of both is accepted,
    // because the new file is still usable.
    juce::ignoreUnused (chown (path.toRawUTF8(), info.st_uid, info.st_gid) == 0
                        || chown (path.toRawUTF8(), (uid_t) -1, info.st_gid) == 0);
    // Must come after chown, which can clear the set-user-ID and set-group-ID bits. The mask drops
    // the file type and keeps the permission bits: 0100644 becomes 0644.
    chmod (path.toRawUTF8(), info.st_mode & 07777);
   #else
    juce::ignoreUnused (existing, replacement);
   #endif
}

// The temporary file's stream must be closed before this is called, so that all its data is on
// disk and the file can be renamed.
void moveIntoPlace (const juce::TemporaryFile& temporary, const juce::File& target)
{
    // Copied before the move, since the old file's mode and owner can no longer be read
    // afterwards, and the new file thus appears under its final name with them already set.
    if (target.existsAsFile())
        keepModeAndOwner (target, temporary.getFile());
    if (! temporary.overwriteTargetFileWithTemporary())
        fileError ("cannot write " + pathOf (target) + ": the finished file could not be moved into place");
}

bool isTerminal (int fd)
{
   #if JUCE_WINDOWS
    return _isatty (fd) != 0;
   #else
    return isatty (fd) != 0;
   #endif
}

// Assembles the value byte by byte, so it works for any alignment and host byte order. The casts
// come before the shifts so that a high top byte does not shift into an int's sign bit. The bytes
// 44 AC 00 00 give 44100.
uint32_t littleEndian32 (const unsigned char* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

uint16_t littleEndian16 (const unsigned char* p)
{
    return (uint16_t) (p[0] | (p[1] << 8));
}

void putLittleEndian32 (unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char) (value >> (8 * i));
}
} // namespace

//==============================================================================
// Forwards to a file stream and notes a read that returned less than was asked for. The WAV
// and AIFF readers ask only for data inside the length their header gives, and fill what is
// missing with silence, so a short read means the file ends before its header says.
class FileInput::ShortReadWatch final : public juce::InputStream
{
public:
    explicit ShortReadWatch (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

    int read (void* dest, int numBytes) override
    {
        const int got = source->read (dest, numBytes);
        // The flag is only ever raised here; FileInput::readChecked lowers it before a read and
        // looks at it afterwards. A negative result from the source counts as short too.
        if (got < numBytes)
            shortRead = true;
        return got;
    }

    bool shortRead = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

// Opens and identifies the file, checks its shape and then reads its last frame as a test. The
// order matters: the shape check has to pass before readChecked fills its fixed-size pointer
// array.
FileInput::FileInput (const juce::File& inputFile) : file (inputFile)
{
    const auto name = "input " + pathOf (file);
    if (file.isDirectory())
        fileError (name + " is a folder, not an audio file");
    if (! file.existsAsFile())
        fileError (name + " does not exist");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        fileError ("cannot read " + name + ": " + stream->getStatus().getErrorMessage());
    auto watched = std::make_unique<ShortReadWatch> (std::move (stream));
    // Kept as a plain pointer because ownership moves into the reader below. It stays valid for as
    // long as the reader lives.
    auto* watchedStream = watched.get();

    juce::AudioFormatManager formats;
    // The manager takes ownership of each format object. The flag marks WAV as the default format.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
   #endif

    reader.reset (formats.createReaderFor (std::move (watched)));
    if (reader == nullptr)
        fileError (name + " is not a WAV, AIFF or FLAC file that can be read"
                   " (another format, an unsupported encoding such as 64-bit float, or a damaged file)");

    // The FLAC decoder reads ahead in large pieces and meets the end of a whole file that way.
    watch = watchedStream;
   #if JUCE_USE_FLAC
    if (reader->getFormatName() == juce::FlacAudioFormat().getFormatName())
        watch = nullptr;
   #endif

    checkShape (name, (int) reader->numChannels, reader->sampleRate);
    if (reader->lengthInSamples < 0)
        fileError (name + " reports a negative length; it is damaged");

    // One word buffer per channel; readChecked grows them to the block size when it needs to.
    scratch.resize ((size_t) reader->numChannels);

    // A cut-off file is refused before anything is rendered: its last frame must be there.
    if (reader->lengthInSamples > 0)
        readChecked (reader->lengthInSamples - 1, 1);
}

FileInput::~FileInput() = default;

void FileInput::throwIfCutShort()
{
    if (watch != nullptr && watch->shortRead)
        cutShort ("input " + pathOf (file), reader->lengthInSamples, reader->sampleRate);
}

// Fills scratch with raw 32-bit words for the frames from start on, or reports an error. The range
// must lie inside the file's length, which the constructor and readNext both see to.
void FileInput::readChecked (juce::int64 start, int numSamples)
{
    const int channels = getNumChannels();
    std::array<int*, kMaxChannels> pointers {};
    for (int c = 0; c < channels; ++c)
    {
        auto& words = scratch[(size_t) c];
        // Buffers only grow, so reading blocks of a steady size allocates once.
        if (words.size() < (size_t) numSamples)
            words.resize ((size_t) numSamples);
        pointers[(size_t) c] = words.data();
    }

    // Short reads from earlier work on the stream, such as recognising the format, must not count
    // against this block.
    if (watch != nullptr)
        watch->shortRead = false;
    if (! reader->read (pointers.data(), channels, start, numSamples, false))
        fileError ("cannot read input " + pathOf (file) + ": the file is damaged");
    throwIfCutShort();
}

int FileInput::readNext (juce::AudioBuffer<float>& dest, int numSamples)
{
    // The remainder is worked out in 64 bits and then limited to numSamples, so the cast to int
    // cannot overflow. With 1000 frames, position 960 and 512 asked for, n is 40; the next call
    // gets 0. Samples in dest beyond n are left untouched.
    const int n = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, reader->lengthInSamples - position);
    if (n == 0)
        return 0;
    readChecked (position, n);
    position += n;

    // The reader returns integers of every bit depth shifted to the top of a 32-bit word, so one
    // factor of 1/2^31 suits them all. A 16-bit 16384 arrives as 1073741824 and becomes 0.5.
    constexpr float fromLeftJustified = 1.0f / 2147483648.0f;
    for (int c = 0; c < getNumChannels(); ++c)
    {
        const int* words = scratch[(size_t) c].data();
        float* samples = dest.getWritePointer (c);
        // For float formats the int words hold the bit patterns of floats, so they are copied and
        // not converted.
        if (reader->usesFloatingPointData)
            std::memcpy (samples, words, sizeof (float) * (size_t) n);
        else
            for (int i = 0; i < n; ++i)
                samples[i] = (float) words[i] * fromLeftJustified;
    }
    return n;
}

//==============================================================================
WavStreamInput::WavStreamInput (int fileDescriptor, const juce::String& streamName)
    : fd (fileDescriptor), name (streamName)
{
    readHeader();
}

WavStreamInput::~WavStreamInput()
{
   #if ! JUCE_WINDOWS
    // Takes ownership of the descriptor it was given, except standard input, descriptor 0, which
    // stays open.
    if (fd > 0)
        close (fd);
   #endif
}

// Returns an input only for a WAV whose data size is one of the two open-length values; an
// ordinary WAV, another format or a file that cannot be opened gives null, leaving the caller to
// choose another reader.
std::unique_ptr<WavStreamInput> WavStreamInput::forFileOfOpenLength (const juce::File& file)
{
    // The data chunk's size, found by walking the chunks before it.
    juce::FileInputStream stream (file);
    if (stream.failedToOpen() || stream.readInt() != (int) juce::ByteOrder::littleEndianInt ("RIFF"))
        return nullptr;
    stream.skipNextBytes (4);
    if (stream.readInt() != (int) juce::ByteOrder::littleEndianInt ("WAVE"))
        return nullptr;
    while (! stream.isExhausted())
    {
        const auto chunk = (uint32_t) stream.readInt();
        // Unsigned, so that sizes from 0x80000000 up do not turn negative and make the skip below
        // go wrong.
        const auto size = (uint32_t) stream.readInt();
        if (chunk == juce::ByteOrder::littleEndianInt ("data"))
        {
            if (size != kStreamedDataSize && size != kUnknownDataSize)
                return nullptr;
            break;
        }
        // Chunks are padded to an even length and the pad byte is not part of the size: a chunk of
        // size 5 takes 6 bytes. The sum is made in 64 bits, so the largest size does not wrap to
        // 0.
        stream.skipNextBytes ((juce::int64) size + (size & 1u));
    }
    // Either no data chunk was found or nothing follows its header.
    if (stream.isExhausted())
        return nullptr;

   #if JUCE_WINDOWS
    return nullptr;
   #else
    // A fresh descriptor starts at the beginning of the file, because the constructor parses the
    // header again from its first byte.
    const int fileDescriptor = open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fileDescriptor < 0)
        return nullptr;
    return std::make_unique<WavStreamInput> (fileDescriptor, "input " + pathOf (file));
   #endif
}

// Keeps reading until the request is filled, since a pipe may deliver it in pieces. A result below
// numBytes means the stream ended or an interruption is pending; callers tell them apart with
// interruptSignal or throwIfInterrupted. Other read errors are reported here.
size_t WavStreamInput::readBytes (void* dest, size_t numBytes)
{
    auto* bytesOut = static_cast<char*> (dest);
    size_t got = 0;
    while (got < numBytes)
    {
       #if JUCE_WINDOWS
        const auto n = (long) _read (fd, bytesOut + got, (unsigned int) (numBytes - got));
       #else
        const auto n = (long) ::read (fd, bytesOut + got, numBytes - got);
       #endif
        if (n > 0)
        {
            got += (size_t) n;
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
        {
            if (interruptSignal() != 0)
                break; // the caller's next check reports the interruption
            continue;
        }
        fileError ("cannot read " + name + ": " + juce::String (std::strerror (errno)));
    }
    return got;
}

void WavStreamInput::readHeader()
{
    const auto notWav = [&] (const juce::String& why)
    {
        // readBytes also returns short when interrupted, and that must not be reported as a bad
        // WAV.
        throwIfInterrupted ("the output");
        fileError (name + " is not a WAV stream that can be read (" + why
                   + (fd == 0 ? "; only WAV is read from standard input)" : ")"));
    };

    unsigned char riff[12];
    if (readBytes (riff, sizeof (riff)) < sizeof (riff))
        notWav ("it ends before a WAV header");
    if (std::memcmp (riff, "RIFF", 4) != 0 || std::memcmp (riff + 8, "WAVE", 4) != 0)
        notWav ("no RIFF/WAVE header");

    bool haveFormat = false;
    int formatTag = 0, bits = 0, blockAlign = 0;
    for (;;)
    {
        unsigned char chunk[8];
        if (readBytes (chunk, sizeof (chunk)) < sizeof (chunk))
            notWav ("no data chunk");
        const uint32_t size = littleEndian32 (chunk + 4);

        if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat)
                notWav ("the data comes before the format");
            // With either open-length value totalFrames stays empty, and readNext then takes the
            // end of the stream as the normal end of the audio.
            if (size != kStreamedDataSize && size != kUnknownDataSize)
                totalFrames = (juce::int64) (size / (uint32_t) blockAlign);
            break;
        }

        // Every chunk before the data is read through, its pad byte included; only the format
        // is kept.
        std::array<unsigned char, 40> format {};
        // Read in pieces because a pipe cannot skip and a chunk can be far larger than the buffer.
        // For a chunk of 5000 bytes, the first piece of 4096 supplies the 40 bytes kept; the
        // second, at offset 4096, is only discarded.
        for (juce::uint64 left = (juce::uint64) size + (size & 1u); left > 0;)
        {
            std::array<unsigned char, 4096> piece;
            const auto n = (size_t) juce::jmin (left, (juce::uint64) piece.size());
            if (readBytes (piece.data(), n) < n)
                notWav ("it ends inside a chunk");
            const auto offset = (juce::uint64) size + (size & 1u) - left;
            if (offset < format.size())
                std::memcpy (format.data() + offset, piece.data(), juce::jmin (n, (size_t) (format.size() - offset)));
            left -= n;
        }

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            formatTag = littleEndian16 (format.data());
            numChannels = littleEndian16 (format.data() + 2);
            sampleRate = (double) littleEndian32 (format.data() + 4);
            blockAlign = littleEndian16 (format.data() + 12);
            bits = littleEndian16 (format.data() + 14);
            // The extensible format stores the real tag in bytes 24 and 25, so the chunk must have
            // at least 26 bytes for it to be present.
            if (formatTag == 0xfffe && size >= 26)
                formatTag = littleEndian16 (format.data() + 24); // the sub-format's tag
            haveFormat = true;
        }
    }

    isFloat = formatTag == 3;
    bytesPerSample = bits / 8;
    const bool pcm = formatTag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = formatTag == 3 && bits == 32;
    // The block size must equal the packed frame size, since readNext steps through the data by
    // numChannels * bytesPerSample. Stereo 24-bit needs 6; samples padded to wider containers are
    // refused.
    if (! (pcm || floats) || blockAlign != numChannels * bytesPerSample || numChannels < 1)
        fileError (name + " is a WAV of an encoding that cannot be read (format " + juce::String (formatTag) + ", "
                   + juce::String (bits) + " bits; PCM of 8 to 32 bits or 32-bit float are read)");
    checkShape (name, numChannels, sampleRate);
}

int WavStreamInput::readNext (juce::AudioBuffer<float>& dest, int numSamples)
{
    if (ended)
        return 0;

    juce::int64 wanted = numSamples;
    // Stops at the declared end, so chunks that follow the audio are never taken for samples.
    if (totalFrames)
        wanted = juce::jmin (wanted, *totalFrames - framesRead);
    const size_t frameBytes = (size_t) (numChannels * bytesPerSample);
    bytes.resize ((size_t) wanted * frameBytes);

    const size_t got = readBytes (bytes.data(), bytes.size());
    // An incomplete last frame is dropped: with 4-byte frames, 10 bytes give 2 frames.
    const int frames = (int) (got / frameBytes);
    framesRead += frames;
    if (got < bytes.size())
    {
        ended = true;
        // An interrupted read is not a damaged stream, so the frames that did arrive are returned
        // without the cut-short error.
        if (interruptSignal() != 0)
            return frames;
        if (totalFrames)
            cutShort (name, *totalFrames, sampleRate);
    }
    if (totalFrames && framesRead == *totalFrames)
        ended = true;

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = dest.getWritePointer (c);
        // Samples are interleaved: each channel starts at its own offset in the first frame and
        // then advances by whole frames.
        const unsigned char* p = bytes.data() + (size_t) (c * bytesPerSample);
        for (int i = 0; i < frames; ++i, p += frameBytes)
        {
            switch (bytesPerSample)
            {
                // 8-bit WAV samples are unsigned with silence at 128, so 192 becomes 0.5.
                case 1: samples[i] = (float) (p[0] - 128) / 128.0f; break;
                case 2: samples[i] = (float) (int16_t) littleEndian16 (p) / 32768.0f; break;
                // The three bytes go into the top of the word, so the sample's sign bit becomes
                // the word's and no separate sign extension is needed. Bytes 00 00 40 make
                // 0x40000000, which is 0.5.
                case 3: samples[i] = (float) (int32_t) (((uint32_t) p[0] << 8) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 24))
                                     / 2147483648.0f; break;
                default:
                    if (isFloat)
                        std::memcpy (samples + i, p, sizeof (float));
                    else
                        samples[i] = (float) (int32_t) littleEndian32 (p) / 2147483648.0f;
            }
        }
    }
    return frames;
}

//==============================================================================
BufferInput::BufferInput (const juce::AudioBuffer<float>& source, double sampleRate)
    : buffer (source), rate (sampleRate)
{
}

int BufferInput::readNext (juce::AudioBuffer<float>& dest, int numSamples)
{
    // Becomes 0 once the buffer is used up, so the copies do nothing and 0 is returned. dest needs
    // at least as many channels as the source buffer.
    const int n = juce::jmin (numSamples, buffer.getNumSamples() - position);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        dest.copyFrom (c, 0, buffer, c, position, n);
    position += n;
    return n;
}

//==============================================================================
// Standard output as a stream for JUCE's WAV writer. Where it can seek (a file the shell
// opened), the writer goes back to finish the header as it does in a file. Where it cannot (a
// pipe), the header the writer writes first is held back until releaseHeader() has put the
// sizes in it, because nothing can be rewritten once it has gone.
class WavOutput::StandardOutputStream final : public juce::OutputStream
{
public:
    StandardOutputStream()
    {
       #if ! JUCE_WINDOWS
        struct stat info {};
        const auto offset = lseek (1, 0, SEEK_CUR);
        // Only a regular file not opened for appending qualifies. In append mode each write lands
        // at the end wherever the position is, so a rewritten header would follow the audio.
        seekable = fstat (1, &info) == 0 && S_ISREG (info.st_mode) && offset >= 0
                   && (fcntl (1, F_GETFL) & O_APPEND) == 0;
        // The shell may hand over a file that already has earlier output in it. Positions given to
        // the writer count from here, so going back to 0 does not overwrite what came before.
        startOffset = seekable ? (juce::int64) offset : 0;
       #endif
        holdingHeader = ! seekable;
    }

    bool canSeek() const { return seekable; }

    // Puts the data size (or, without one, the streaming sizes) into the held header and sends it.
    void releaseHeader (std::optional<juce::uint64> dataBytes)
    {
        // With a seekable output nothing was held, and the writer completes the header itself.
        if (! holdingHeader)
            return;
        holdingHeader = false;

        auto* header = static_cast<unsigned char*> (held.getData());
        const auto size = held.getSize();
        if (size < 44 || std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + size - 8, "data", 4) != 0)
            fileError ("cannot write standard output: the WAV writer's header does not end in its data chunk");

        // Leaves room for the header and a pad byte, so the RIFF size below still fits in 32 bits.
        // Longer audio gets the streaming size instead.
        const juce::uint64 limit = 0xffffffffu - size;
        const auto data = dataBytes && *dataBytes < limit ? *dataBytes : (juce::uint64) kStreamedDataSize;
        // The RIFF size counts everything after its own 8 bytes, pad byte included, while the data
        // size leaves the pad out. A 44-byte header with 3 data bytes gets 36 + 3 + 1 = 40 here
        // and 3 below.
        putLittleEndian32 (header + 4, (uint32_t) (size - 8 + data + (data & 1)));
        putLittleEndian32 (header + size - 4, (uint32_t) data);
        failed = failed || ! send (header, size);
        held.reset();
    }

    bool hasFailed() const { return failed; }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
       #if ! JUCE_WINDOWS
        if (seekable && lseek (1, (off_t) (startOffset + newPosition), SEEK_SET) >= 0)
        {
            position = newPosition;
            return true;
        }
       #endif
        juce::ignoreUnused (newPosition);
        return false;
    }

    bool write (const void* data, size_t numBytes) override
    {
        // Advances for held bytes too, so the writer sees the same positions as if they had been
        // sent.
        position += (juce::int64) numBytes;
        if (holdingHeader)
        {
            held.append (data, numBytes);
            return true;
        }
        const bool ok = send (data, numBytes);
        failed = failed || ! ok;
        return ok;
    }

private:
    static bool send (const void* data, size_t numBytes)
    {
        const auto* p = static_cast<const char*> (data);
        while (numBytes > 0)
        {
           #if JUCE_WINDOWS
            const auto n = (long) _write (1, p, (unsigned int) numBytes);
           #else
            const auto n = (long) ::write (1, p, numBytes);
           #endif
            // A signal that asks for no stop just repeats the write. With an interruption pending
            // this returns false, and WavOutput::write then reports the interruption before any
            // write error.
            if (n < 0 && errno == EINTR && interruptSignal() == 0)
                continue;
            if (n <= 0)
                return false;
            p += n;
            numBytes -= (size_t) n;
        }
        return true;
    }

    bool seekable = false, holdingHeader = false, failed = false;
    juce::int64 startOffset = 0, position = 0;
    juce::MemoryBlock held;
};

// Links are followed first, so the file a link points to is replaced and the link itself remains.
// The temporary file sits in the target's own folder, which lets the final move be a rename within
// one file system.
WavOutput::WavOutput (const juce::File& targetFile, double sampleRate, int channels, SampleFormat sampleFormat)
    : name (pathOf (targetFile)),
      target (followLinks (targetFile)),
      temporary (std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile)),
      numChannels (channels),
      format (sampleFormat),
      scratch ((size_t) channels)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (stream->failedToOpen())
        fileError ("cannot write " + name + ": " + stream->getStatus().getErrorMessage());
    openWriter (std::move (stream), sampleRate);
}

WavOutput::WavOutput (StandardOutput destination, double sampleRate, int channels, SampleFormat sampleFormat)
    : name ("standard output"),
      numChannels (channels),
      format (sampleFormat),
      scratch ((size_t) channels)
{
    auto stream = std::make_unique<StandardOutputStream>();
    // The writer takes over the stream, so this pointer must not be followed after the writer is
    // reset; commit only compares it with null.
    standardOutput = stream.get();
    openWriter (std::move (stream), sampleRate);

    // Packed frame size: stereo takes 6 bytes as int24 and 8 as float32, so 44100 stereo int24
    // frames make 264600 data bytes.
    const auto bytesPerFrame = (juce::uint64) channels * (format == SampleFormat::int24 ? 3u : 4u);
    std::optional<juce::uint64> dataBytes;
    if (destination.lengthInFrames)
        dataBytes = (juce::uint64) *destination.lengthInFrames * bytesPerFrame;
    // Has to come after the writer has written its header into the held block and before the first
    // samples, which would otherwise be held as well.
    standardOutput->releaseHeader (dataBytes);
}

void WavOutput::openWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate)
{
    juce::WavAudioFormat wav;
    const int bits = format == SampleFormat::int24 ? 24 : 32;
    writer = kal::compat::createWriter (wav, stream, sampleRate, numChannels, bits);
    if (writer == nullptr)
        fileError ("cannot write " + name + ": WAV does not take " + juce::String (numChannels) + " channels at "
                   + plainNumber (sampleRate) + " Hz");
}

WavOutput::~WavOutput()
{
    // Closing the writer before the temporary file goes lets it delete an unfinished file.
    writer.reset();
}

void WavOutput::write (const juce::AudioBuffer<float>& source, int numSamples)
{
    // The extra entry stays null, because JUCE's writer takes a null-terminated list of channels.
    std::array<const int*, kMaxChannels + 1> pointers {};
    for (int c = 0; c < numChannels; ++c)
    {
        auto& words = scratch[(size_t) c];
        if (words.size() < (size_t) numSamples)
            words.resize ((size_t) numSamples);

        const float* samples = source.getReadPointer (c);
        if (format == SampleFormat::float32)
        {
            // A 32-bit float WAV is written from the floats' bit patterns carried in int words, so
            // no conversion or clipping takes place.
            std::memcpy (words.data(), samples, sizeof (float) * (size_t) numSamples);
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const double scaled = std::round ((double) samples[i] * 8388608.0);
                // Counts samples that toInt24 will limit. A sample of 1.0 scales to 8388608, one
                // above the largest value, and counts; -1.0 fits exactly. NaN fails both
                // comparisons and is not counted.
                if (scaled > 8388607.0 || scaled < -8388608.0)
                    ++clipped;
                words[(size_t) i] = toInt24 (samples[i]) * 256; // the writer takes left-justified 32-bit words
            }
        }
        pointers[(size_t) c] = words.data();
    }

    if (! writer->write (pointers.data(), numSamples))
    {
        // Checked first, because an interrupted write also comes back as a failure.
        throwIfInterrupted (name);
        fileError ("cannot write " + name + (standardOutput != nullptr ? ": writing failed"
                                                                       : ": writing failed (is the disk full?)"));
    }
}

void WavOutput::commit()
{
    // Destroying the writer finishes the header and closes the file, which has to happen before
    // the move. No write may follow.
    writer.reset();
    if (standardOutput != nullptr)
        return; // the writer owned the stream; a failed write has already been reported
    moveIntoPlace (*temporary, target);
}

//==============================================================================
void writeFileSafely (const juce::File& file, const juce::MemoryBlock& data)
{
    // The target is replaced only after all the data has been written and flushed; on an earlier
    // failure the temporary file is deleted and the old file stays.
    const auto target = followLinks (file);
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (stream.failedToOpen() || ! stream.write (data.getData(), data.getSize()))
            fileError ("cannot write " + pathOf (file) + ": " + stream.getStatus().getErrorMessage());
        // The stream buffers, so a full disk may show up only when the remaining bytes are
        // flushed; the status is therefore checked again.
        stream.flush();
        if (stream.getStatus().failed())
            fileError ("cannot write " + pathOf (file) + ": " + stream.getStatus().getErrorMessage());
    }
    moveIntoPlace (temporary, target);
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    // The plain comparison settles the common case without touching the disk; the resolved paths
    // then catch links and linked folders.
    return a == b || canonicalPath (a) == canonicalPath (b);
}

juce::File followLinks (const juce::File& file)
{
    // As the system does, give up on a chain of links longer than 40.
    auto current = file;
    for (int hop = 0; hop < 40 && current.isSymbolicLink(); ++hop)
        current = current.getLinkedTarget();
    // After 40 hops, as with links that form a loop, the result is still a link.
    return current;
}

void checkWritable (const juce::File& file, const juce::String& what)
{
    const auto target = followLinks (file);
    if (target.isDirectory())
        fileError (what + " " + pathOf (file) + " is a folder");

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        fileError ("folder " + pathOf (folder) + " for the " + what + " does not exist");
    // Replacing a file by renaming needs rights only on the folder, so a read-only file would be
    // replaced without complaint if this were not checked.
    if (target.exists() && ! mayWrite (target))
        fileError ("cannot write " + what + " " + pathOf (file) + ": permission denied");
    // Needed even when the target itself is writable, because the temporary file is created in
    // this folder and renamed there.
    if (! mayWrite (folder))
        fileError ("cannot write " + what + " " + pathOf (file) + ": no permission to write into its folder "
                   + pathOf (folder));
}

bool stdoutIsTerminal()
{
    return isTerminal (1);
}

bool stdinIsTerminal()
{
    return isTerminal (0);
}

// Scales by 2^23 and rounds to the nearest step, so 0.5 gives 4194304. Values out of range,
// infinities included, are limited: 1.0 gives 8388607. NaN is handled first because limiting it
// would not make it a valid integer.
int toInt24 (float v)
{
    if (std::isnan (v))
        return 0;
    const double scaled = std::round ((double) v * 8388608.0);
    return (int) juce::jlimit (-8388608.0, 8388607.0, scaled);
}

void quantiseTo24Bit (juce::AudioBuffer<float>& buffer)
{
    // A power of two, and a float holds every 24-bit integer exactly, so the results carry no
    // further rounding and writing them as int24 later gives the same integers.
    constexpr float step = 1.0f / 8388608.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = (float) toInt24 (samples[i]) * step;
    }
}
} // namespace render
