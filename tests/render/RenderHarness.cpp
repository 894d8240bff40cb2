#include "RenderHarness.h"

#include "dsp/Random.h" // the engine's generator, for the hiss

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rendertest
{
namespace
{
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

// The child's environment without a display, so every run also shows that the renderer
// needs none.
std::vector<std::string> environmentWithoutDisplay()
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp (*entry, "DISPLAY=", 8) != 0 && std::strncmp (*entry, "WAYLAND_DISPLAY=", 16) != 0)
            variables.emplace_back (*entry);
    return variables;
}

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
Child startRenderer (const juce::StringArray& args, const juce::File& captureFolder)
{
    static std::atomic<int> runs { 0 };
    const int run = ++runs;
    captureFolder.createDirectory();

    std::vector<std::string> argv { KAL_RENDERER_PATH };
    for (const auto& arg : args)
        argv.push_back (arg.toStdString());
    auto env = environmentWithoutDisplay();
    auto argvPointers = pointersTo (argv);
    auto envPointers = pointersTo (env);

    Child child;
    child.out = captureFile (captureFolder, run, "out");
    child.err = captureFile (captureFolder, run, "err");
    const auto outPath = child.out.getFullPathName().toStdString();
    const auto errPath = child.err.getFullPathName().toStdString();

    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        const int in = open ("/dev/null", O_RDONLY);
        const int out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2 (in, 0) < 0 || dup2 (out, 1) < 0 || dup2 (err, 2) < 0)
            _exit (126);
        execve (argvPointers[0], argvPointers.data(), envPointers.data());
        _exit (127);
    }
    child.pid = (int) pid;
    return child;
}

int waitForExit (const Child& child)
{
    int status = 0;
    if (waitpid ((pid_t) child.pid, &status, 0) != (pid_t) child.pid)
        return -1;
    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);
    return -1;
}

RunResult runRenderer (const juce::StringArray& args, const juce::File& captureFolder)
{
    const auto child = startRenderer (args, captureFolder);
    RunResult result;
    result.exitCode = waitForExit (child);
    result.out = child.out.loadFileAsString();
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
        std::memcpy (&value, &word, sizeof (value));
        return value;
    }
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
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), audio.sampleRate, (unsigned int) audio.numChannels(), audio.bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();

    std::vector<const int*> pointers;
    for (const auto& channel : audio.channels)
        pointers.push_back (channel.data());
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
    const double burst = 0.125 * sampleRate; // a 1/16 note at 120 BPM
    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double hiss = (2.0 * kal::drawUniform (noise) - 1.0) * 0.03;
            const bool on = std::fmod (i, 2.0 * burst) < burst;
            const double tone = on ? 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * (c + 1) * i / sampleRate) : 0.0;
            double v = tone + hiss;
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
    return level > 0.0 ? std::sqrt (difference / level) : 0.0;
}

std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        files[file.getRelativePathFrom (folder)] = std::move (data); // copying an empty block memcpys from null
    }
    return files;
}

juce::File freshWorkFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto name = (juce::String (info->test_suite_name()) + "." + info->name()).replaceCharacters ("/", "_");
    const auto folder = juce::File (KAL_TEST_OUTPUT_DIR).getChildFile ("render-work").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
} // namespace rendertest
