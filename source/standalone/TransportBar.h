#pragma once

#include "TransportClock.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kal
{
// The slim bar above the Standalone's editor: play/stop with the bar position, the tempo (typed
// or dragged), the input-mute switch with what it does in words, the audio device in use (or
// that none is open) and the button to JUCE's audio and MIDI settings. Its children are public
// so that tests can reach them.
class TransportBar : public juce::Component,
                     private juce::ChangeListener,
                     private juce::Value::Listener,
                     private juce::Timer
{
public:
    // `settings` keeps the tempo between runs; it may be null.
    TransportBar (TransportClock& clock, juce::AudioDeviceManager& devices, juce::Value& muteInput,
                  juce::PropertySet* settings, std::function<void()> showDeviceSettings);
    ~TransportBar() override;

    static constexpr int height = 36;
    // How often the bar position moves while playing.
    static constexpr int positionRefreshHz = 15;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Play when stopped, stop when playing.
    void togglePlay();
    // The tempo a typed text names: a number, "BPM" after it or not, held to 30 .. 300; nothing
    // for a text without a number.
    static std::optional<double> tempoFromText (const juce::String& text);
    static juce::String tempoText (double bpm);

    // Brings the device line and the mute words up to date (the bar does so itself on changes).
    void updateDeviceText();
    void updateMuteText();
    void updatePosition();

    juce::TextButton playButton { "Play" };
    juce::Label positionLabel;
    juce::Slider tempoSlider;
    juce::ToggleButton muteButton { "Mute input" };
    juce::Label muteText;
    juce::Label deviceText;
    juce::TextButton settingsButton { "Audio/MIDI Settings..." };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
    void timerCallback() override;

    TransportClock& clock;
    juce::AudioDeviceManager& devices;
    juce::Value muteValue;
    juce::PropertySet* settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};
} // namespace kal
