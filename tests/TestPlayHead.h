#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace kaltest
{
// A transport position with the fields given and nothing else.
inline juce::AudioPlayHead::PositionInfo positionOf (std::optional<double> bpm, std::optional<double> ppq, bool playing,
                                                     std::optional<int64_t> samples = std::nullopt)
{
    juce::AudioPlayHead::PositionInfo info;
    if (bpm)
        info.setBpm (*bpm);
    if (ppq)
        info.setPpqPosition (*ppq);
    if (samples)
        info.setTimeInSamples (*samples);
    info.setIsPlaying (playing);
    return info;
}

// A host's transport for tests. It reports what its fields say (`hasPosition` false: no
// position at all), or, while a script is set, what the script answers for each call in turn.
struct TestPlayHead : juce::AudioPlayHead
{
    explicit TestPlayHead (std::optional<double> tempo = 120.0) : bpm (tempo) {}

    bool hasPosition = true;
    std::optional<double> bpm;
    std::optional<double> ppq;
    std::optional<int64_t> timeInSamples;
    bool playing = false;
    std::function<juce::Optional<PositionInfo> (int64_t call)> script;

    // Playing, at sample `sample` of a song that started at beat 0 at the current tempo.
    void playAt (int64_t sample, double sampleRate)
    {
        playing = true;
        timeInSamples = sample;
        ppq = (double) sample * bpm.value_or (120.0) / (60.0 * sampleRate);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (script)
            return script (calls++);
        if (! hasPosition)
            return juce::nullopt;
        return positionOf (bpm, ppq, playing, timeInSamples);
    }

private:
    mutable int64_t calls = 0;
};
} // namespace kaltest
