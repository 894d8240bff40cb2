/*
 * Keeps a beat position that the device callback moves on block by block and getPosition hands out
 * as a play head. The two threads share only atomics, and advance is the one place that writes the
 * position; stop merely asks for a rewind.
 */
#include "TransportClock.h"

#include <cmath>

namespace kal
{
void TransportClock::setBpm (double newBpm)
{
    // Clamping alone would let a NaN through, and it would then spread into the beat position.
    if (std::isfinite (newBpm))
        bpm.store (juce::jlimit (kMinBpm, kMaxBpm, newBpm));
}

void TransportClock::play()
{
    playing.store (true);
}

void TransportClock::stop()
{
    // The audio thread may be moving the position on right now, so it rewinds at its next block.
    playing.store (false);
    // Set after the playing flag is cleared: the other way round, a block in between could rewind
    // and then move on from 0.
    rewindPending.store (true);
}

double TransportClock::beatPosition() const noexcept
{
    // A pending rewind already reads as 0, even if no further block comes.
    return rewindPending.load() ? 0.0 : beats.load();
}

juce::String TransportClock::barText (double position)
{
    // The small addition keeps a sum that falls just short of a beat from showing the one before.
    // Position 9.5 gives 9 whole beats, so "3.2".
    const auto wholeBeats = (long long) std::floor (std::max (0.0, position) + 1.0e-9);
    return juce::String (wholeBeats / kBeatsPerBar + 1) + "." + juce::String (wholeBeats % kBeatsPerBar + 1);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportClock::getPosition() const
{
    // Position and tempo are read once, so the fields below agree with each other.
    const auto position = beatPosition();
    const auto tempo = bpm.load();
    const auto barStart = std::floor (position / kBeatsPerBar) * kBeatsPerBar;

    PositionInfo info;
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { kBeatsPerBar, 4 });
    info.setIsPlaying (playing.load());
    info.setPpqPosition (position);
    info.setPpqPositionOfLastBarStart (barStart);
    info.setBarCount ((int64_t) (barStart / kBeatsPerBar));
    info.setTimeInSeconds (position * 60.0 / tempo);
    if (const auto rate = deviceRate.load(); rate > 0.0)
        info.setTimeInSamples ((int64_t) std::llround (position * 60.0 / tempo * rate));
    return info;
}

void TransportClock::advance (int numSamples, double sampleRate) noexcept
{
    if (rewindPending.exchange (false))
        beats.store (0.0);
    // 480 samples at 48 kHz and 120 BPM add 0.02 beats. The rewind above comes first, so play
    // straight after stop counts from 0.
    if (playing.load() && sampleRate > 0.0 && numSamples > 0)
        beats.store (beats.load() + (double) numSamples / sampleRate * bpm.load() / 60.0);
}

void TransportClock::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                       int numOutputChannels, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    // The device mixes every callback's output into what it plays; this one adds silence.
    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (auto* out = outputChannelData[ch])
            juce::FloatVectorOperations::clear (out, numSamples);

    advance (numSamples, deviceRate.load());
}

void TransportClock::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // A rate of 0 holds the position still in advance.
    deviceRate.store (device != nullptr ? device->getCurrentSampleRate() : 0.0);
}
} // namespace kal
