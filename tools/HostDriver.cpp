#include "HostDriver.h"

#include "Failure.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace render
{
namespace
{
std::atomic<bool> interruptRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void onInterrupt (int)
{
    interruptRequested.store (true);
}

constexpr double kBeatsPerBar = 4.0;

// A progress bar on one terminal line, drawn only once a render has run for a second.
class ProgressBar
{
public:
    ProgressBar (bool enabled, const juce::String& name, juce::int64 totalSamples)
        : active (enabled && totalSamples > 0), label (name), total (totalSamples),
          started (juce::Time::getMillisecondCounterHiRes())
    {
    }

    ~ProgressBar()
    {
        if (drawn)
            std::cerr << "\r" << std::string ((size_t) lineWidth, ' ') << "\r" << std::flush;
    }

    void update (juce::int64 done)
    {
        if (! active)
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - started < 1000.0 || now - lastDraw < 100.0)
            return;
        lastDraw = now;

        constexpr int width = 30;
        const double fraction = (double) done / (double) total;
        const int filled = juce::jlimit (0, width, (int) (fraction * width));
        const auto line = "  " + label + " [" + juce::String::repeatedString ("#", filled)
                          + juce::String::repeatedString (".", width - filled) + "] "
                          + juce::String (juce::roundToInt (fraction * 100.0)) + "%";
        lineWidth = juce::jmax (lineWidth, line.length());
        std::cerr << "\r" << line << std::flush;
        drawn = true;
    }

private:
    bool active;
    juce::String label;
    juce::int64 total;
    double started;
    double lastDraw = 0.0;
    int lineWidth = 0;
    bool drawn = false;
};

float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, 0, numSamples));
    return peak;
}

juce::String decibels (float peak)
{
    const double db = peak > 0.0f ? juce::jmax (20.0 * std::log10 ((double) peak), -100.0) : -100.0;
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f dB", db);
    return text;
}

juce::String channelName (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
}

juce::String seconds (juce::int64 samples, double rate)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f s", (double) samples / rate);
    return text;
}

void checkLayout (MorphProcessor& processor, int inChannels, int outChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outChannels));
    if (! processor.checkBusesLayoutSupported (layout))
        usageError ("the plug-in does not take " + channelName (inChannels) + " in and " + channelName (outChannels)
                    + " out");
}

// Detaches the play head however the render ends.
struct PlayHeadScope
{
    PlayHeadScope (juce::AudioProcessor& p, juce::AudioPlayHead* head) : processor (p) { processor.setPlayHead (head); }
    ~PlayHeadScope() { processor.setPlayHead (nullptr); }
    juce::AudioProcessor& processor;
};
} // namespace

//==============================================================================
RenderPlayHead::RenderPlayHead (double tempo, double firstBeat, double rate)
    : bpm (tempo), startBeat (firstBeat), sampleRate (rate),
      startSample ((juce::int64) std::llround (firstBeat * 60.0 * rate / tempo))
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    // The position is worked out from the sample count each time, so it never drifts.
    const double beat = startBeat + (double) position * bpm / (60.0 * sampleRate);
    const double bar = std::floor (beat / kBeatsPerBar);

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setPpqPosition (beat);
    info.setPpqPositionOfLastBarStart (bar * kBeatsPerBar);
    info.setBarCount ((juce::int64) bar);
    info.setTimeInSamples (startSample + position);
    info.setTimeInSeconds ((double) (startSample + position) / sampleRate);
    info.setIsPlaying (true);
    return info;
}

//==============================================================================
RenderStats renderThrough (MorphProcessor& processor, InputSource& input, WavOutput& output, const HostSettings& host)
{
    RenderStats stats;
    stats.inputChannels = input.getNumChannels();
    stats.outputChannels = host.outputChannels;
    stats.sampleRate = input.getSampleRate();
    stats.inputSamples = input.getLengthInSamples();
    stats.totalSamples = stats.inputSamples + host.tailSamples;

    checkLayout (processor, stats.inputChannels, stats.outputChannels);
    processor.setPlayConfigDetails (stats.inputChannels, stats.outputChannels, stats.sampleRate, host.blockSize);
    processor.setNonRealtime (true);

    RenderPlayHead playHead (host.bpm, host.startBeat, stats.sampleRate);
    const PlayHeadScope playHeadScope (processor, host.transport ? &playHead : nullptr);
    processor.prepareToPlay (stats.sampleRate, host.blockSize);

    juce::AudioBuffer<float> buffer (juce::jmax (stats.inputChannels, stats.outputChannels), host.blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress (host.showProgress, host.label, stats.totalSamples);
    const double started = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 position = 0; position < stats.totalSamples;)
    {
        if (interruptRequested.load())
            throw Failure ("interrupted; " + host.label + " was not written", exitInterrupted);

        const int n = (int) juce::jmin ((juce::int64) host.blockSize, stats.totalSamples - position);
        const int fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, stats.inputSamples - position);

        buffer.clear();
        if (fromInput > 0)
        {
            input.read (buffer, position, fromInput);
            stats.inputPeak = juce::jmax (stats.inputPeak, peakOf (buffer, stats.inputChannels, fromInput));
        }

        // Hosts hand over blocks of varying length; this buffer refers to the first n samples.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        playHead.setSamplePosition (position);
        processor.processBlock (block, midi);
        midi.clear();

        stats.outputPeak = juce::jmax (stats.outputPeak, peakOf (block, stats.outputChannels, n));
        output.write (block, n);

        position += n;
        progress.update (position);
    }

    processor.releaseResources();
    stats.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    stats.clippedSamples = output.getClippedSamples();
    return stats;
}

juce::String summaryLine (const juce::String& name, const RenderStats& stats)
{
    const double audioSeconds = (double) stats.totalSamples / stats.sampleRate;
    const double factor = audioSeconds / juce::jmax (stats.wallSeconds, 1.0e-6);
    char speed[48];
    std::snprintf (speed, sizeof (speed), factor >= 10.0 ? "%.0fx real time" : "%.1fx real time", factor);

    auto line = name + ": " + seconds (stats.inputSamples, stats.sampleRate) + " + "
                + seconds (stats.totalSamples - stats.inputSamples, stats.sampleRate) + " tail, "
                + plainNumber (stats.sampleRate) + " Hz, " + channelName (stats.inputChannels) + " -> "
                + channelName (stats.outputChannels) + ", peak in " + decibels (stats.inputPeak) + ", out "
                + decibels (stats.outputPeak) + ", " + juce::String (speed);
    if (stats.clippedSamples > 0)
        line << ", " << juce::String (stats.clippedSamples) << " samples clipped";
    return line;
}

void installInterruptHandler()
{
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);
}

bool stderrIsTerminal()
{
   #if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
   #else
    return isatty (STDERR_FILENO) != 0;
   #endif
}
} // namespace render
