/*
 * Starts a renderer program as a child process with chosen stdin, stdout and stderr, collects what
 * it wrote and how it ended, and makes, reads and compares the audio used in such runs.
 * runRenderer does a whole run on top of startRenderer and waitForExit. A test that wants to act
 * on a running child calls startRenderer itself, then readTerminal if needed, and last
 * waitForExit, which reaps the process and closes the descriptors kept in Child. Audio travels as
 * the 32-bit words of AudioData, from makeSignal through writeAudio and readAudio to
 * relativeDifference. Failures are mostly recorded through GoogleTest, so a helper can still
 * return an empty result.
 */
#include "RenderHarness.h"

#include "JuceCompat.h"
#include "dsp/Random.h" // the engine's generator, for the hiss

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace rendertest
{
namespace
{
// Returns null after recording a failure when the extension is unknown, so the caller has to check
// the result.
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension ("aif;aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    if (file.hasFileExtension ("ogg"))
        return std::make_unique<juce::OggVorbisAudioFormat>();
    ADD_FAILURE() << "no audio format for " << file.getFullPathName();
    return nullptr;
}

bool startsWith (const char* entry, const char* prefix)
{
    // The prefixes passed in end in "=", so "DISPLAY=" does not match a longer name such as
    // "DISPLAY_X=1".
    return std::strncmp (entry, prefix, std::strlen (prefix)) == 0;
}

// The child's environment without a display, so every run also shows that the renderer
// needs none. A child that runs as another user also goes without the leak checker's
// suppression file, which that user may not be able to read.
std::vector<std::string> childEnvironment (bool asOtherUser)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (! startsWith (*entry, "DISPLAY=") && ! startsWith (*entry, "WAYLAND_DISPLAY=")
            && ! (asOtherUser && startsWith (*entry, "LSAN_OPTIONS=")))
            variables.emplace_back (*entry);
    return variables;
}

// The pointers refer to the strings' own buffers, so the vector must stay alive and unchanged
// until execve has used them. The closing null marks the end of the list for execve.
std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back (s.data());
    pointers.push_back (nullptr);
    return pointers;
}

juce::File captureFile (const juce::File& folder, int run, const char* stream)
{
    return folder.getChildFile ("run-" + juce::String (run) + "." + stream);
}
} // namespace

//==============================================================================
Child startRenderer (const juce::StringArray& args, const juce::File& captureFolder, const ChildSetup& setup)
{
    // Counts the starts in this test program, so several runs that share a capture folder write to
    // run-1.out, run-2.out and so on.
    static std::atomic<int> runs { 0 };
    const int run = ++runs;
    captureFolder.createDirectory();

    // A child that stops reading must not take the test program down with it.
    std::signal (SIGPIPE, SIG_IGN);

    const bool dropRoot = setup.unprivileged && geteuid() == 0;
    std::vector<std::string> argv { setup.program.isNotEmpty() ? setup.program.toStdString() : std::string (KAL_RENDERER_PATH) };
    for (const auto& arg : args)
        argv.push_back (arg.toStdString());
    // Environment, arguments and paths are built before the fork, because allocating memory in the
    // child is not async-signal-safe.
    auto env = childEnvironment (dropRoot);
    auto argvPointers = pointersTo (argv);
    auto envPointers = pointersTo (env);

    Child child;
    child.out = captureFile (captureFolder, run, "out");
    child.err = captureFile (captureFolder, run, "err");
    const auto outPath = child.out.getFullPathName().toStdString();
    const auto errPath = child.err.getFullPathName().toStdString();

    // -1 marks an end that was not created; the closing loops below skip it.
    int inPipe[2] = { -1, -1 }, outPipe[2] = { -1, -1 };
    if (setup.pipeIn && pipe (inPipe) != 0)
        ADD_FAILURE() << "pipe";
    if (setup.pipeOut && pipe (outPipe) != 0)
        ADD_FAILURE() << "pipe";

    int terminalSlave = -1;
    if (setup.terminalColumns > 0)
    {
        child.terminal = posix_openpt (O_RDWR | O_NOCTTY);
        if (child.terminal < 0 || grantpt (child.terminal) != 0 || unlockpt (child.terminal) != 0)
            ADD_FAILURE() << "no pseudo-terminal";
        // The child's side is opened and given its size before the fork, so the child finds the
        // right width at its first query.
        terminalSlave = open (ptsname (child.terminal), O_RDWR | O_NOCTTY);
        struct winsize size {};
        size.ws_col = (unsigned short) setup.terminalColumns;
        size.ws_row = 24;
        ioctl (terminalSlave, TIOCSWINSZ, &size);
    }

    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        const int in = setup.pipeIn ? inPipe[0] : open ("/dev/null", O_RDONLY);
        // The capture files are opened while the child still has its original rights, so the
        // folder need not be writable for the user it switches to.
        const int out = setup.pipeOut ? outPipe[1] : open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = terminalSlave >= 0 ? terminalSlave : open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2 (in, 0) < 0 || dup2 (out, 1) < 0 || dup2 (err, 2) < 0)
            _exit (126);
        // A child that kept the write end of its own stdin pipe would never see the end of its
        // input.
        for (int fd : { inPipe[1], outPipe[0], child.terminal })
            if (fd >= 0)
                close (fd);
        // An ignored signal stays ignored across exec, so the default is put back for the
        // renderer.
        signal (SIGPIPE, SIG_DFL);
        // Groups go first and the user id last, since after setuid the process may no longer
        // change its groups.
        if (dropRoot && (setgroups (0, nullptr) != 0 || setgid (65534) != 0 || setuid (65534) != 0))
            _exit (125);
        // execve returns only on failure. Exit codes 125, 126 and 127 tell apart a failed user
        // change, failed stream setup and a failed exec.
        execve (argvPointers[0], argvPointers.data(), envPointers.data());
        _exit (127);
    }

    // The parent must drop the child's ends: an open write end here would keep a read of stdout
    // from ever reaching its end.
    for (int fd : { inPipe[0], outPipe[1], terminalSlave })
        if (fd >= 0)
            close (fd);
    child.in = inPipe[1];
    child.outPipe = outPipe[0];
    child.pid = (int) pid;
    return child;
}

int waitForExit (Child& child)
{
    int status = 0;
    // The descriptors are closed only after the child has ended. A child that reads stdin to its
    // end therefore needs child.in closed beforehand, with the field set to -1 so that it is not
    // closed twice.
    const bool waited = waitpid ((pid_t) child.pid, &status, 0) == (pid_t) child.pid;
    for (int* fd : { &child.in, &child.outPipe, &child.terminal })
        if (*fd >= 0)
        {
            close (*fd);
            *fd = -1;
        }
    if (! waited)
        return -1;
    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    // A child ended by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);
    return -1;
}

juce::String readTerminal (const Child& child, int timeoutMs)
{
    // Bytes are collected first and decoded once, because a read can end in the middle of a UTF-8
    // character.
    std::string text;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        // The limit covers the whole call, not each wait: with 500 ms allowed and output after 200
        // ms, the next poll waits at most 300 ms.
        const int left = (int) deadline - (int) juce::Time::getMillisecondCounter();
        struct pollfd poller { child.terminal, POLLIN, 0 };
        if (left <= 0 || poll (&poller, 1, left) <= 0)
            break;
        char piece[4096];
        const auto n = read (child.terminal, piece, sizeof (piece));
        if (n <= 0)
            break; // EIO once the child has closed its side
        text.append (piece, (size_t) n);
    }
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool runsAsRoot()
{
    return geteuid() == 0;
}

std::string bytesOf (const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

RunResult runRenderer (const juce::StringArray& args, const juce::File& captureFolder, const ChildSetup& setup)
{
    auto child = startRenderer (args, captureFolder, setup);

    // Input is fed from a thread while stdout is drained here, so neither pipe can fill up and
    // stall the child.
    std::thread feeder;
    if (child.in >= 0)
    {
        const int fd = child.in;
        // The feeder thread now owns the descriptor; -1 keeps waitForExit from closing it again.
        // Capturing setup by reference works because the thread is joined before this function
        // returns.
        child.in = -1;
        feeder = std::thread ([fd, &setup]
        {
            const char* p = setup.input.data();
            for (size_t left = setup.input.size(); left > 0;)
            {
                // A write may take only part of the data, so the loop moves on by n. With SIGPIPE
                // ignored in startRenderer, writing to a closed pipe returns an error and ends the
                // loop.
                const auto n = write (fd, p, left);
                if (n <= 0)
                    break; // the child stopped reading
                p += n;
                left -= (size_t) n;
            }
            close (fd);
        });
    }

    RunResult result;
    if (child.outPipe >= 0)
    {
        char piece[65536];
        // Reading goes on until the write end is closed, and only then is the child waited for; a
        // child blocked on a full pipe could not exit.
        for (ssize_t n; (n = read (child.outPipe, piece, sizeof (piece))) > 0;)
            result.outBytes.append (piece, (size_t) n);
    }
    if (feeder.joinable())
        feeder.join();

    result.exitCode = waitForExit (child);
    // With a piped stdout only outBytes is filled and out stays empty; otherwise both come from
    // the capture file, read after the child's exit.
    if (! setup.pipeOut)
    {
        child.out.loadFileAsData (result.outBytes);
        result.out = child.out.loadFileAsString();
    }
    result.err = child.err.loadFileAsString();
    return result;
}

//==============================================================================
float AudioData::sampleAsFloat (int channel, int index) const
{
    const int word = channels[(size_t) channel][(size_t) index];
    if (isFloat)
    {
        float value;
        // The word holds the float's bit pattern, so it is copied; a cast would convert it as an
        // integer.
        std::memcpy (&value, &word, sizeof (value));
        return value;
    }
    // Dividing by 2^31 maps 0x40000000 to 0.5 and the lowest word to -1.0.
    return (float) word / 2147483648.0f;
}

AudioData readAudio (const juce::File& file)
{
    AudioData audio;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    audio.channels.assign (reader->numChannels, std::vector<int> ((size_t) reader->lengthInSamples));

    // The channels have their final size by now; resizing them later would leave these pointers
    // dangling.
    std::vector<int*> pointers;
    for (auto& channel : audio.channels)
        pointers.push_back (channel.data());
    EXPECT_TRUE (reader->read (pointers.data(), (int) pointers.size(), 0, (int) reader->lengthInSamples, false));
    return audio;
}

void writeAudio (const juce::File& file, const AudioData& audio)
{
    auto format = formatFor (file);
    ASSERT_NE (format, nullptr);
    // FileOutputStream appends to an existing file, so the old one has to go first.
    file.deleteFile();

    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (fileStream->openedOk()) << file.getFullPathName();
    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
    const auto writer = kal::compat::createWriter (*format, stream, audio.sampleRate, audio.numChannels(), audio.bitsPerSample);
    ASSERT_NE (writer, nullptr) << file.getFullPathName();

    std::vector<const int*> pointers;
    for (const auto& channel : audio.channels)
        pointers.push_back (channel.data());
    // JUCE's writer expects the list of channel pointers to end in null.
    pointers.push_back (nullptr);
    ASSERT_TRUE (writer->write (pointers.data(), audio.numSamples()));
}

AudioData makeSignal (int numChannels, int numSamples, double sampleRate, int bitsPerSample, bool isFloat)
{
    AudioData audio;
    audio.sampleRate = sampleRate;
    audio.bitsPerSample = bitsPerSample;
    audio.isFloat = isFloat;
    audio.channels.assign ((size_t) numChannels, std::vector<int> ((size_t) numSamples));

    uint32_t noise = 12345u;
    // At 48000 Hz this is 6000 samples: the tone sounds in samples 0 to 5999, then only hiss is
    // left up to 11999.
    const double burst = 0.125 * sampleRate; // a 1/16 note at 120 BPM
    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double hiss = (2.0 * kal::drawUniform (noise) - 1.0) * 0.03;
            const bool on = std::fmod (i, 2.0 * burst) < burst;
            // Channel 0 carries 330 Hz and channel 1 660 Hz, so swapped or merged channels show
            // up.
            const double tone = on ? 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * (c + 1) * i / sampleRate) : 0.0;
            double v = tone + hiss;
            // Float samples go beyond full scale here, so clipping on the way would change them.
            if (i == 1)
                v = isFloat ? 1.5 : 1.0;
            if (i == 2)
                v = isFloat ? -1.25 : -1.0;

            int word;
            if (isFloat)
            {
                const auto f = (float) v;
                std::memcpy (&word, &f, sizeof (word));
            }
            else
            {
                const double full = std::ldexp (1.0, bitsPerSample - 1);
                // At 16 bits full is 32768: 1.0 is limited to 32767, while -1.0 fits as -32768.
                // Multiplying by 65536 then left-justifies the value, giving 2147418112 for the
                // positive peak.
                const auto n = (juce::int64) juce::jlimit (-full, full - 1.0, std::round (v * full));
                word = (int) (n * ((juce::int64) 1 << (32 - bitsPerSample)));
            }
            audio.channels[(size_t) c][(size_t) i] = word;
        }
    }
    return audio;
}

double relativeDifference (const AudioData& a, const AudioData& b)
{
    double difference = 0.0, level = 0.0;
    const int channels = std::min (a.numChannels(), b.numChannels());
    const int samples = std::min (a.numSamples(), b.numSamples());
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            const double x = a.sampleAsFloat (c, i), y = b.sampleAsFloat (c, i);
            difference += (x - y) * (x - y);
            level += x * x;
        }
    // The result is relative to a, so swapping the arguments can change it: a constant 1.0 against
    // 0.9 gives about 0.1. A silent or empty a gives 0.0 whatever b holds, which avoids a division
    // by zero.
    return level > 0.0 ? std::sqrt (difference / level) : 0.0;
}

std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        // Relative paths as keys keep files of the same name in different subfolders apart and let
        // snapshots of two folders be compared.
        files[file.getRelativePathFrom (folder)] = std::move (data); // copying an empty block memcpys from null
    }
    return files;
}

juce::File freshWorkFolder()
{
    // GoogleTest returns null here outside a running test, so this must be called from within one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names of parameterised tests contain slashes, which would create nested folders: "A/B.C/0"
    // becomes "A_B.C_0".
    const auto name = (juce::String (info->test_suite_name()) + "." + info->name()).replaceCharacters ("/", "_");
    const auto folder = juce::File (KAL_TEST_OUTPUT_DIR).getChildFile ("render-work").getChildFile (name);
    // Removes what an earlier run left; a second call in the same test also empties the folder
    // from the first.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
} // namespace rendertest
