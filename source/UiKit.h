#pragma once

// The drawing kit of the rack panel: palette, skin inks, fonts and plate lettering (namespace ui),
// the image painters (namespace art), the rack furniture painters, the knob, segmented-selector and
// level-meter widgets, and the look-and-feel that draws buttons and dials.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ui
{
//==============================================================================
// The fixed palette shared by the editor and the kit.
namespace colours
{
    inline const juce::Colour text    { 0xffeee2c9u };
    inline const juce::Colour dim     { 0xffa69a87u };
    inline const juce::Colour copper  { 0xffc8925eu };
    inline const juce::Colour lamp    { 0xffffb84du };
    inline const juce::Colour well    { 0xff0a0a0au };
    inline const juce::Colour panel   { 0xff1b1a19u };
    inline const juce::Colour border  { 0xff38332du };
    inline const juce::Colour master  { 0xffd9b98cu };
    inline const juce::Colour compare { 0xffff6b5bu };
} // namespace colours

// The colour of each effect lane (lane index 0..11, as kal::laneInfo orders them).
juce::Colour laneColour (int lane);

//==============================================================================
// The inks of the rack look. One process-wide record (see skinStore()); it starts with the
// defaults below and the editor assigns the rack values when it opens.
struct RackSkin
{
    bool rack = false;
    juce::Colour ink        { 0xffeee2c9u };
    juce::Colour inkDim     { 0xffa69a87u };
    juce::Colour nameInk    { 0xff6ec8ffu };
    juce::Colour gridTint   { 0xffff4a2au };
    juce::Colour pointerInk { 0xfff2ebdcu };
};

// The one skin record, created with the defaults on first use.
RackSkin& skinStore();

// Lettering ink on the plates: the skin's inks while the rack skin is installed, else the palette's.
juce::Colour plateInk();
juce::Colour plateInkDim();

// The system sans-serif at `size` pixels; the only place that knows how this JUCE builds fonts.
juce::Font uiFont (float size, bool bold);
// uiFont with extra tracking (a proportion of the height added between characters).
juce::Font engraved (float size, bool bold, float kerning);

// A caption as buttons show it: in capitals, but units of measure (dB, Hz, kHz, ms, st) keep
// their own case, so that "match +2.2 dB" reads "MATCH +2.2 dB".
juce::String captionCase (const juce::String& text);

// Engraved lettering: a dark shadow one pixel below, then the text. One line, never squashed,
// no ellipsis. Leaves `font` and `colour` set on `g`.
void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, juce::Font font, juce::Colour colour);

//==============================================================================
// The frame of one panel section: a groove lit from above, an accent bar and an engraved title
// with an optional subtitle (both set in capitals).
void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                   const juce::String& subtitle, juce::Colour accent);

// One mounting slot of a rack ear with its screw, centred on `centre`.
void rackSlot (juce::Graphics& g, juce::Point<float> centre);

//==============================================================================
// A slider that leaves the secondary (right) button to its owner: such a press neither drags
// nor edits, it only calls onPopupMenu.
class KnobSlider : public juce::Slider
{
public:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    std::function<void (const juce::MouseEvent&)> onPopupMenu;
};

//==============================================================================
// A labelled rotary knob bound to a parameter of the tree. Without such a parameter it is a
// free slider. A right-click opens the host's menu for the parameter (automation, MIDI learn)
// where the editor's host offers one, and does nothing elsewhere.
class Knob : public juce::Component
{
public:
    Knob (juce::RangedAudioParameter& parameter, const juce::String& label, juce::Colour colour, bool bipolar);
    // Bound to the parameter of that ID in the tree, or to none when the tree has no such ID.
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
          const juce::String& label, juce::Colour colour, bool bipolar);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    KnobSlider slider;
    juce::String label;
    juce::RangedAudioParameter* const parameter;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    static constexpr int labelBand = 18;   // height reserved above the dial
    static constexpr int valueBoxHeight = 18;

private:
    Knob (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager, const juce::String& label,
          juce::Colour colour, bool bipolar);

    void showHostMenu (const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

//==============================================================================
// A row of push-buttons choosing one value of a choice parameter.
class Segmented : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& items, juce::Colour accent);
    ~Segmented() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The segment under the horizontal position x, clamped to the items (0 when there are none).
    int segmentAt (int x) const;

    std::function<void (int)> onChange;
    juce::StringArray items;
    juce::Colour accent;
    int selected = 0;
    int hovered = -1;
    juce::ParameterAttachment attachment;

private:
    void parameterChanged (float newValue);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};

//==============================================================================
// A horizontal LED-segment meter from -60 dB to +6 dB with a caption at the left. The owner sets
// `level` (dB) and repaints; the meter keeps no history.
class LevelMeter : public juce::Component
{
public:
    explicit LevelMeter (const juce::String& caption);
    ~LevelMeter() override;

    void paint (juce::Graphics& g) override;

    // Sets `level` and repaints only when the new level lights another number of segments.
    void setLevel (float db);

    juce::String caption;
    float level = -60.0f;

private:
    // How many segments a level lights at the meter's current width.
    int litSegments (float db) const;
    int segmentCount() const;
    static float segmentDb (int segment, int count);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

//==============================================================================
// The keyboard focus made visible: a ring in the given colour around the control that has the
// focus, shown while the user moves the focus with Tab and hidden again at the next mouse press.
// It also lets Space press a focused button, as Return does. Give it the panel whose controls
// it rings; it makes itself that panel's child.
class FocusRing : public juce::Component,
                  private juce::KeyListener,
                  private juce::FocusChangeListener
{
public:
    FocusRing (juce::Component& panel, juce::Colour colour);
    ~FocusRing() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // The control the ring is around, or nothing while it is hidden.
    juce::Component* ringed() const { return isVisible() ? target.getComponent() : nullptr; }

    static constexpr int margin = 3;

    using juce::Component::keyPressed;

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void globalFocusChanged (juce::Component* focused) override;
    void ring (juce::Component* control);

    juce::Component& panel;
    juce::Colour colour;
    juce::Component::SafePointer<juce::Component> target;
    bool byKeyboard = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};

//==============================================================================
// A layer that stays the same from paint to paint (a plate, a well), drawn once into an image at
// the display's pixel scale and blitted afterwards. It is drawn again when the size, the scale or
// the caller's key (whatever else the layer shows) changes.
class LayerCache
{
public:
    void draw (juce::Graphics& g, juce::Point<int> size, int key, const std::function<void (juce::Graphics&)>& paintLayer);

private:
    juce::Image image;
    juce::Point<int> drawnSize;
    float drawnScale = 0.0f;
    int drawnKey = 0;
};

//==============================================================================
// The rack look-and-feel: control colours, lamp push-buttons, dotted image knobs, value boxes
// and label fonts. Everything else is LookAndFeel_V4's.
class TrestleLook : public juce::LookAndFeel_V4
{
public:
    TrestleLook();
    ~TrestleLook() override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrestleLook)
};
} // namespace ui

//==============================================================================
// Image painters for the skin artwork (authored at twice the display size).
namespace art
{
// Draws `image` as a nine-slice frame over `area`; `border` is the edge band width in image pixels.
void nine (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int border);

// Fills `area` with `image` repeated at half scale, the tile grid anchored at `origin`.
void tile (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Point<float> origin);
} // namespace art

// The skin record and the slot painter are reached unqualified as well.
using ui::skinStore;
using ui::rackSlot;
