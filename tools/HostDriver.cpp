/*
 * Acts as the plug-in's host for one offline render. renderThrough checks and configures the
 * processor, then reads the input block by block, runs each block through the processor in place
 * and writes the result; after the input ends it goes on with silence until the tail is done.
 * RenderPlayHead answers position queries from a sample count that has to be set before each
 * block. ProgressBar redraws a line on stderr meanwhile, and the figures gathered in RenderStats
 * feed summaryLine afterwards.
 */
#include "HostDriver.h"

#include "Failure.h"
#include "Interruption.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <sys/ioctl.h>
 #include <unistd.h>
#endif

namespace render
{
namespace
{
constexpr double kBeatsPerBar = 4.0;

int terminalColumns()
{
   #if ! JUCE_WINDOWS
    // stderr is asked because the progress line goes there; standard output may be carrying the
    // WAV. If it is no terminal or reports a width of 0, COLUMNS is used, then 80.
    struct winsize size {};
    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
   #endif
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("COLUMNS", {}).getIntValue();
    return fromEnvironment > 0 ? fromEnvironment : 80;
}

// "a-very-long-name.wav" -> "a-ver...e.wav": both ends stay, since they tell files apart.
juce::String shortened (const juce::String& text, int length)
{
    if (text.length() <= length)
        return text;
    if (length <= 3)
        return text.substring (0, length);
    // With length 12, tail is 4 and the front gets 5: "a-very-long-name.wav" becomes
    // "a-ver....wav".
    const int tail = (length - 3) / 2;
    return text.substring (0, length - 3 - tail) + "..." + text.substring (text.length() - tail);
}

// One line of at most columns - 3 characters, so that neither the last column (which makes some
// terminals wrap) nor the "^C" a terminal echoes on Ctrl-C takes it onto a second line:
// "  NAME [#####.....] STATUS". Where it is too narrow, the bar shrinks first, then the name,
// then the bar goes, then the name.
juce::String progressLine (juce::String label, std::optional<double> fraction, const juce::String& status, int columns)
{
    constexpr int fullBar = 30, shortestBar = 10, shortestName = 12;
    const int room = juce::jmax (1, columns - 3);
    int bar = fraction ? fullBar : 0;

    const auto compose = [&]
    {
        juce::String line ("  ");
        if (label.isNotEmpty())
            line << label << " ";
        if (bar > 0)
        {
            const int filled = juce::jlimit (0, bar, (int) (*fraction * bar));
            line << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (".", bar - filled)
                 << "] ";
        }
        return line + status;
    };

    // Each pass shortens one part or returns, so the loop ends. With 40 columns, room is 37;
    // "drums.flac" at 50% first takes 49 characters, and the excess of 12 brings the bar from 30
    // to 18, which fits.
    for (auto line = compose(); line.length() > room; line = compose())
    {
        const int excess = line.length() - room;
        if (bar > shortestBar)
            bar = juce::jmax (shortestBar, bar - excess);
        else if (label.length() > shortestName)
            label = shortened (label, juce::jmax (shortestName, label.length() - excess));
        else if (bar > 0)
            bar = 0;
        else if (label.isNotEmpty())
            label.clear();
        else
            return line.substring (0, room);
    }
    return compose();
}

// A progress bar on one terminal line, drawn only once a render has run for a second and
// redrawn at most ten times a second, fitted to the terminal's width each time.
class ProgressBar
{
public:
    ProgressBar (bool enabled, const juce::String& name, std::optional<juce::int64> knownTotal, double sampleRate)
        : active (enabled), label (name), total (knownTotal), rate (sampleRate),
          started (juce::Time::getMillisecondCounterHiRes())
    {
    }

    ~ProgressBar()
    {
        // Also runs when a Failure unwinds renderThrough, so the message starts on a cleared line.
        if (drawn)
            std::cerr << "\r\x1b[K" << std::flush;
    }

    // done: samples rendered; tail: how many of them follow the input's end, where the tail's
    // length is not known in advance.
    void update (juce::int64 done, std::optional<juce::int64> openTail)
    {
        if (! active)
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - started < 1000.0 || now - lastDraw < 100.0)
            return;
        lastDraw = now;

        std::optional<double> fraction;
        juce::String status;
        // A total of 0 would divide by zero and gives no bar. During an open tail done passes the
        // input's length, so the fraction is held at 1 and the status counts seconds instead.
        if (total && *total > 0)
            fraction = juce::jmin (1.0, (double) done / (double) *total);
        if (openTail)
            status = "tail " + secondsText (*openTail);
        else if (fraction)
            status = juce::String (juce::roundToInt (*fraction * 100.0)) + "%";
        else
            status = secondsText (done);

        // Clearing to the end of the line removes what a longer line before it left.
        std::cerr << "\r" << progressLine (label, fraction, status, terminalColumns()) << "\x1b[K" << std::flush;
        drawn = true;
    }

private:
    juce::String secondsText (juce::int64 samples) const
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.1f s", (double) samples / rate);
        return text;
    }

    bool active;
    juce::String label;
    std::optional<juce::int64> total;
    double rate;
    double started;
    double lastDraw = 0.0;
    bool drawn = false;
};

// Looks at the first numChannels, since the render buffer can have more channels than the input or
// the output.
float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples)
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, start, numSamples));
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

// Called before the processor is configured, so an unsupported pairing ends as a usage error
// before anything is prepared.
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
    // floor, not a cast, so that beats before 0 fall in the bar before: beat -1 gives bar -1,
    // starting at beat -4. A cast would give bar 0.
    const double bar = std::floor (beat / kBeatsPerBar);

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setPpqPosition (beat);
    info.setPpqPositionOfLastBarStart (bar * kBeatsPerBar);
    info.setBarCount ((juce::int64) bar);
    // Shifted by the start position so that samples and beats tell the same place: starting at
    // beat 4 at 120 BPM and 48 kHz, the first sample is 96000.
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

    checkLayout (processor, stats.inputChannels, stats.outputChannels);
    // Channels, rate, block size, offline mode and play head are all set before prepareToPlay, so
    // the plug-in prepares for the render it will get.
    processor.setPlayConfigDetails (stats.inputChannels, stats.outputChannels, stats.sampleRate, host.blockSize);
    processor.setNonRealtime (true);

    // Declared before the scope object, so it is destroyed after the processor has let go of it.
    RenderPlayHead playHead (host.bpm, host.startBeat, stats.sampleRate);
    const PlayHeadScope playHeadScope (processor, host.transport ? &playHead : nullptr);
    processor.prepareToPlay (stats.sampleRate, host.blockSize);

    // A tail of open length ends once the output has stayed below the threshold this long.
    const bool openTail = ! host.tailSamples.has_value();
    const auto longestTail = host.tailSamples.value_or ((juce::int64) std::llround (kMaxTailSeconds * stats.sampleRate));
    const auto silenceToEnd = (juce::int64) std::llround (kTailSilenceSeconds * stats.sampleRate);
    // decibelsToGain returns 0 at or below its second argument, by default -100 dB; -1000 keeps a
    // very low threshold from becoming 0, which no peak could be below.
    const auto silenceLevel = (float) juce::Decibels::decibelsToGain (kTailSilenceDb, -1000.0);

    std::optional<juce::int64> knownTotal;
    if (const auto length = input.getKnownLength())
        knownTotal = *length + (openTail ? 0 : longestTail);

    // The processor works in place, so the buffer needs the larger of the two channel counts.
    juce::AudioBuffer<float> buffer (juce::jmax (stats.inputChannels, stats.outputChannels), host.blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress (host.showProgress, host.label, knownTotal, stats.sampleRate);
    const double started = juce::Time::getMillisecondCounterHiRes();

    bool inputEnded = false;
    // silentRun carries over from block to block, so the silence may span many of them.
    juce::int64 tailDone = 0, silentRun = 0;
    for (;;)
    {
        throwIfInterrupted (quoted (host.label));

        // The buffer still holds the last block's output; whatever the input does not fill has to
        // go in as silence.
        buffer.clear();
        int fromInput = 0;
        if (! inputEnded)
        {
            fromInput = input.readNext (buffer, host.blockSize);
            // Checked again because a short read counts as the end of the input below; a signal
            // during the read has to stop the render, not start the tail.
            throwIfInterrupted (quoted (host.label));
            inputEnded = fromInput < host.blockSize;
            if (fromInput > 0)
                stats.inputPeak = juce::jmax (stats.inputPeak, peakOf (buffer, stats.inputChannels, 0, fromInput));
            stats.inputSamples += fromInput;
        }
        // The tail begins in the same block as the input's end. With blocks of 512, 1000 input
        // samples and a tail of 100, the blocks are 512, then 488 + 24, then 76.
        const int fromTail = inputEnded ? (int) juce::jmin ((juce::int64) (host.blockSize - fromInput), longestTail - tailDone) : 0;
        const int n = fromInput + fromTail;
        // Reached when the input's length is a multiple of the block size and there is no tail:
        // the last read gives 0.
        if (n == 0)
            break;

        // Hosts hand over blocks of varying length; this buffer refers to the first n samples.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        playHead.setSamplePosition (stats.totalSamples);
        processor.processBlock (block, midi);
        midi.clear();

        int kept = n;
        bool silentLongEnough = false;
        if (openTail)
        {
            // Starts behind the input's samples, so a quiet passage in the input cannot end the
            // render. One channel at or above the threshold resets the run, and the cut falls on
            // the exact sample, not the block's end.
            for (int i = fromInput; i < n && ! silentLongEnough; ++i)
            {
                silentRun = peakOf (block, stats.outputChannels, i, 1) < silenceLevel ? silentRun + 1 : 0;
                if (silentRun >= silenceToEnd)
                {
                    silentLongEnough = true;
                    kept = i + 1;
                }
            }
        }

        stats.outputPeak = juce::jmax (stats.outputPeak, peakOf (block, stats.outputChannels, 0, kept));
        output.write (block, kept);
        stats.totalSamples += kept;
        tailDone += kept - fromInput;
        progress.update (stats.totalSamples, openTail && inputEnded ? std::optional<juce::int64> (tailDone) : std::nullopt);

        if (silentLongEnough || (inputEnded && tailDone >= longestTail))
            break;
    }

    processor.releaseResources();
    stats.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    stats.clippedSamples = output.getClippedSamples();
    return stats;
}

juce::String summaryLine (const juce::String& name, const RenderStats& stats)
{
    const double audioSeconds = (double) stats.totalSamples / stats.sampleRate;
    // The floor avoids dividing by zero. Eight seconds rendered in half a second read "16x real
    // time", in two seconds "4.0x real time".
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

// Asks about stderr, where the progress line is drawn, so sending standard output to a file or
// pipe does not change the answer.
bool stderrIsTerminal()
{
   #if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
   #else
    return isatty (STDERR_FILENO) != 0;
   #endif
}
} // namespace render
