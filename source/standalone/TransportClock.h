#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kal
{
// The Standalone's own transport: a tempo, play and stop, and a beat position in 4/4 that runs
// on with the audio device. It is the processor's play head (so the pattern follows it as it
// follows a host) and an extra callback of the device, run after the processor in every device
// block, where it moves the position on by that block. Tempo and play/stop are set on the message
// thread; the audio thread only reads them and moves the position. No locks, no allocation.
class TransportClock : public juce::AudioPlayHead,
                       public juce::AudioIODeviceCallback
{
public:
    static constexpr double kMinBpm = 30.0;
    static constexpr double kMaxBpm = 300.0;
    static constexpr double kDefaultBpm = 120.0;
    static constexpr int kBeatsPerBar = 4;

    // Clamped to kMinBpm .. kMaxBpm; anything that is not a number keeps the tempo.
    void setBpm (double bpm);
    double getBpm() const noexcept { return bpm.load(); }

    // Playing starts from where the transport stands; stopping returns it to the top of bar 1.
    void play();
    void stop();
    bool isPlaying() const noexcept { return playing.load(); }

    // Beats since the top of bar 1, as the next block will be told.
    double beatPosition() const noexcept;

    // "3.2" for bar 3, beat 2 (both counted from 1).
    static juce::String barText (double beats);

    //==============================================================================
    juce::Optional<PositionInfo> getPosition() const override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    // Moves the position on by a block at the given rate, as the device callback does.
    void advance (int numSamples, double sampleRate) noexcept;

private:
    std::atomic<double> bpm { kDefaultBpm };
    std::atomic<bool> playing { false };
    std::atomic<bool> rewindPending { false };
    std::atomic<double> beats { 0.0 };
    std::atomic<double> deviceRate { 0.0 };
};
} // namespace kal
