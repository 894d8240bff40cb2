#pragma once

#include "AudioFiles.h"
#include "PluginProcessor.h"

#include <optional>

namespace render
{
struct HostSettings
{
    int blockSize = 512;
    double bpm = 120.0;
    double startBeat = 0.0;
    bool transport = true;      // false: no play head at all
    // Silence rendered after the input. Unset: until the output has stayed below
    // kTailSilenceDb for kTailSilenceSeconds, at most kMaxTailSeconds.
    std::optional<juce::int64> tailSamples;
    int outputChannels = 2;
    bool showProgress = false;   // a progress bar on stderr once the render takes more than a second
    juce::String label;          // what the progress bar and the summary call the render
};

// The tail that follows the output until it has died away.
inline constexpr double kTailSilenceDb = -90.0;
inline constexpr double kTailSilenceSeconds = 1.0;
inline constexpr double kMaxTailSeconds = 60.0;

struct RenderStats
{
    juce::int64 inputSamples = 0;
    juce::int64 totalSamples = 0;
    double sampleRate = 0.0;
    int inputChannels = 0;
    int outputChannels = 0;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    double wallSeconds = 0.0;
    juce::int64 clippedSamples = 0;
};

// A play head that reports a fixed tempo and a running position while "playing", the way a
// host's transport does during an export.
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double bpm, double startBeat, double sampleRate);

    void setSamplePosition (juce::int64 samplesFromStart) { position = samplesFromStart; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm, startBeat, sampleRate;
    juce::int64 startSample;
    juce::int64 position = 0;
};

// Drives the processor as a host does: play configuration, prepareToPlay, then blocks of
// host.blockSize samples (a shorter one at the end) over the input and the tail, each written
// to output. The processor must be freshly set up; output is not committed here. A signal
// (see Interruption.h) stops it at the next block.
RenderStats renderThrough (MorphProcessor& processor, InputSource& input, WavOutput& output, const HostSettings& host);

// One line: length, format, peaks in and out, real-time factor.
juce::String summaryLine (const juce::String& name, const RenderStats& stats);

bool stderrIsTerminal();
} // namespace render
