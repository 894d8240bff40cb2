#include "UiKit.h"

// First cut: declarations with placeholder bodies so that the editor can build against the kit.

namespace ui
{
RackSkin& skinStore()
{
    static RackSkin skin;
    return skin;
}

juce::Colour plateInk()    { return skinStore().rack ? skinStore().ink : colours::text; }
juce::Colour plateInkDim() { return skinStore().rack ? skinStore().inkDim : colours::dim; }

juce::Font uiFont (float size, bool bold)
{
    const int style = bold ? juce::Font::bold : juce::Font::plain;
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (size, style));
   #else
    return juce::Font (size, style);
   #endif
}

juce::Font engraved (float size, bool bold, float kerning)
{
    return uiFont (size, bold).withExtraKerningFactor (kerning);
}

void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, juce::Font font, juce::Colour colour)
{
    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

void paintSection (juce::Graphics&, juce::Rectangle<int>, const juce::String&, const juce::String&, juce::Colour) {}
void rackSlot (juce::Graphics&, juce::Point<float>) {}

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
            const juce::String& labelText, juce::Colour colour, bool bipolar)
    : label (labelText)
{
    if (auto* parameter = state.getParameter (parameterID))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.getProperties().set ("bipolar", bipolar);
    addAndMakeVisible (slider);
}
Knob::~Knob() { attachment.reset(); }
void Knob::paint (juce::Graphics&) {}
void Knob::resized() {}

Segmented::Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& itemList, juce::Colour accentColour)
    : items (itemList), accent (accentColour),
      attachment (parameter, [this] (float v) { parameterChanged (v); }, nullptr)
{
    attachment.sendInitialUpdate();
}
Segmented::~Segmented() = default;
void Segmented::mouseMove (const juce::MouseEvent&) {}
void Segmented::mouseExit (const juce::MouseEvent&) {}
void Segmented::mouseDown (const juce::MouseEvent&) {}
void Segmented::paint (juce::Graphics&) {}
int Segmented::segmentAt (int) const { return 0; }
void Segmented::parameterChanged (float newValue)
{
    selected = juce::roundToInt (newValue);
    repaint();
    if (onChange)
        onChange (selected);
}

LevelMeter::LevelMeter (const juce::String& captionText) : caption (captionText) {}
LevelMeter::~LevelMeter() = default;
void LevelMeter::paint (juce::Graphics&) {}

TrestleLook::TrestleLook() {}
TrestleLook::~TrestleLook() = default;
void TrestleLook::drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) {}
juce::Font TrestleLook::getLabelFont (juce::Label&) { return uiFont (12.5f, false); }
void TrestleLook::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}
juce::Label* TrestleLook::createSliderTextBox (juce::Slider& s) { return juce::LookAndFeel_V4::createSliderTextBox (s); }
} // namespace ui

namespace art
{
void nine (juce::Graphics& g, const juce::Image&, juce::Rectangle<float>, int) { g.setOpacity (1.0f); }
void tile (juce::Graphics&, const juce::Image&, juce::Rectangle<float>, juce::Point<float>) {}
} // namespace art
