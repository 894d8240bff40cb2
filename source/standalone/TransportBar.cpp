/*
 * Runs the strip of controls that steers a TransportClock and reports on the audio device and the
 * input mute. Clicks and tempo edits go straight to the clock, while device and mute changes come
 * back through listeners that rewrite the matching label. The beat position is polled by a timer
 * that togglePlay starts and stops. The clock, the device manager and any settings are not owned,
 * so they must outlive the bar.
 */
#include "TransportBar.h"

#include "UiKit.h"

namespace kal
{
namespace
{
const juce::Colour kBarBackground { 0xff161417u };
const juce::Colour kBarText { 0xffe8e2ea };
const juce::Colour kBarDim { 0xff9c94a0 };
const juce::Colour kWarning { 0xffffb347u };

constexpr const char* kTempoKey = "tempo";
} // namespace

TransportBar::TransportBar (TransportClock& transport, juce::AudioDeviceManager& deviceManager, juce::Value& muteInput,
                            juce::PropertySet* keptSettings, std::function<void()> showDeviceSettings)
    : clock (transport), devices (deviceManager), settings (keptSettings)
{
    setOpaque (true);

    // The kept tempo goes into the clock before the slider is filled from it, so a stored value
    // outside the limits is already clamped when it shows.
    if (settings != nullptr)
        clock.setBpm (settings->getDoubleValue (kTempoKey, TransportClock::kDefaultBpm));

    playButton.setClickingTogglesState (false);
    playButton.onClick = [this] { togglePlay(); };
    playButton.setTooltip ("Start or stop the Standalone's own transport");

    positionLabel.setJustificationType (juce::Justification::centred);
    positionLabel.setTooltip ("Bar and beat");

    tempoSlider.setSliderStyle (juce::Slider::LinearBar);
    tempoSlider.setRange (TransportClock::kMinBpm, TransportClock::kMaxBpm, 0.1);
    tempoSlider.setSliderSnapsToMousePosition (false);
    tempoSlider.setTextBoxIsEditable (true);
    tempoSlider.textFromValueFunction = [] (double bpm) { return tempoText (bpm); };
    // Text without a usable number gives back the clock's present tempo, so a mistyped entry
    // changes nothing.
    tempoSlider.valueFromTextFunction = [this] (const juce::String& text)
    { return tempoFromText (text).value_or (clock.getBpm()); };
    tempoSlider.setValue (clock.getBpm(), juce::dontSendNotification);
    tempoSlider.onValueChange = [this]
    {
        clock.setBpm (tempoSlider.getValue());
        // The clock's value is kept rather than the slider's, so what is written has passed the
        // limits in setBpm.
        if (settings != nullptr)
            settings->setValue (kTempoKey, clock.getBpm());
    };
    tempoSlider.setTooltip ("Tempo: drag, or double-click and type");
    tempoSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xff4a3c66));
    tempoSlider.setColour (juce::Slider::textBoxTextColourId, kBarText);

    // With both referTo calls made, the button, muteValue and the caller's value share one source:
    // a change from any side moves the toggle and reaches valueChanged.
    muteValue.referTo (muteInput);
    muteValue.addListener (this);
    muteButton.getToggleStateValue().referTo (muteValue);
    muteButton.setTooltip ("Silence the audio input");

    for (auto* label : { &positionLabel, &muteText, &deviceText })
    {
        label->setColour (juce::Label::textColourId, kBarText);
        label->setFont (ui::uiFont (13.0f, false));
    }
    positionLabel.setFont (ui::uiFont (15.0f, true));
    muteText.setColour (juce::Label::textColourId, kBarDim);
    muteText.setMinimumHorizontalScale (0.8f);
    deviceText.setJustificationType (juce::Justification::centredRight);
    deviceText.setMinimumHorizontalScale (0.8f);

    settingsButton.onClick = std::move (showDeviceSettings);
    settingsButton.setTooltip ("Choose the audio and MIDI devices");

    for (auto* child : std::initializer_list<juce::Component*> { &playButton, &positionLabel, &tempoSlider, &muteButton,
                                                                 &muteText, &deviceText, &settingsButton })
        addAndMakeVisible (child);

    devices.addChangeListener (this);
    // The listeners report only later changes, so the labels are filled once here.
    updateDeviceText();
    updateMuteText();
    updatePosition();
}

TransportBar::~TransportBar()
{
    stopTimer();
    // The device manager lives on after the bar and would otherwise call a destroyed listener.
    devices.removeChangeListener (this);
    muteValue.removeListener (this);
}

void TransportBar::paint (juce::Graphics& g)
{
    g.fillAll (kBarBackground);
    g.setColour (juce::Colours::black);
    g.fillRect (getLocalBounds().removeFromBottom (1));
}

void TransportBar::resized()
{
    // The trimmed pixel leaves room for the line paint draws along the bottom. Both ends are taken
    // first and the mute words get what is left: fixed parts, gaps and margins add up to 868
    // pixels, so a 1000 pixel bar leaves them 132. In a narrower bar the parts cut last shrink
    // first, down to nothing.
    auto row = getLocalBounds().reduced (8, 5).withTrimmedBottom (1);
    playButton.setBounds (row.removeFromLeft (60));
    row.removeFromLeft (6);
    positionLabel.setBounds (row.removeFromLeft (64));
    row.removeFromLeft (6);
    tempoSlider.setBounds (row.removeFromLeft (130));
    row.removeFromLeft (14);

    settingsButton.setBounds (row.removeFromRight (150));
    row.removeFromRight (8);
    deviceText.setBounds (row.removeFromRight (300));
    row.removeFromRight (8);

    muteButton.setBounds (row.removeFromLeft (104));
    row.removeFromLeft (2);
    muteText.setBounds (row);
}

void TransportBar::togglePlay()
{
    if (clock.isPlaying())
    {
        clock.stop();
        stopTimer();
    }
    else
    {
        clock.play();
        startTimerHz (positionRefreshHz);
    }
    playButton.setButtonText (clock.isPlaying() ? "Stop" : "Play");
    // The timer no longer ticks after a stop, so this refresh is what puts the label back to 1.1.
    updatePosition();
}

std::optional<double> TransportBar::tempoFromText (const juce::String& text)
{
    // "128,5 BPM" is cut to "128,5" and read as 128.5, and "12" is raised to 30. A minus sign or
    // any other letter fails the character check, and the last test turns away text of separators
    // alone, such as ",".
    const auto number = text.trim().upToFirstOccurrenceOf ("bpm", false, true).trim();
    if (number.isEmpty() || ! number.containsOnly ("0123456789.,") || ! number.containsAnyOf ("0123456789"))
        return std::nullopt;
    return juce::jlimit (TransportClock::kMinBpm, TransportClock::kMaxBpm, number.replaceCharacter (',', '.').getDoubleValue());
}

juce::String TransportBar::tempoText (double bpm)
{
    // Rounding to tenths first decides whether a decimal shows: 120.04 gives 1200 and reads "120
    // BPM", 128.5 gives 1285 and reads "128.5 BPM".
    const auto tenths = juce::roundToInt (bpm * 10.0);
    return (tenths % 10 == 0 ? juce::String (tenths / 10) : juce::String (bpm, 1)) + " BPM";
}

void TransportBar::updateDeviceText()
{
    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && device->isOpen())
    {
        deviceText.setText (device->getName() + " - " + juce::String (device->getCurrentSampleRate() / 1000.0, 1)
                                + " kHz, " + juce::String (device->getCurrentBufferSizeSamples()) + " samples",
                            juce::dontSendNotification);
        deviceText.setColour (juce::Label::textColourId, kBarDim);
    }
    else
    {
        deviceText.setText ("No audio device open: choose one in Audio/MIDI Settings", juce::dontSendNotification);
        deviceText.setColour (juce::Label::textColourId, kWarning);
    }
}

void TransportBar::updateMuteText()
{
    muteText.setText ((bool) muteValue.getValue()
                          ? "The effect hears silence, so speakers cannot feed back into a microphone"
                          : "The effect hears the audio input (headphones keep it from feeding back)",
                      juce::dontSendNotification);
}

void TransportBar::updatePosition()
{
    const auto text = TransportClock::barText (clock.beatPosition());
    // The text changes once a beat, about twice a second at 120 BPM, while the timer asks 15
    // times.
    if (positionLabel.getText() != text)
        positionLabel.setText (text, juce::dontSendNotification);
}

void TransportBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceText();
}

void TransportBar::valueChanged (juce::Value&)
{
    updateMuteText();
}

void TransportBar::timerCallback()
{
    // Nothing to move while the window is minimised or hidden.
    if (isShowing())
        updatePosition();
}
} // namespace kal
