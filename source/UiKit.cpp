/*
 * Paints and operates the controls of a plug-in editor with a hardware-rack look: knobs, segmented
 * selectors, level meters, toggle buttons, section plates and a keyboard focus ring. Parameter
 * edits go through JUCE attachments; a selector changes its picture only when the parameter
 * reports back, so host automation and clicks share one path. A knob hands its bipolar flag to the
 * look-and-feel through the slider's property set. Ink colours come from the one skin returned by
 * skinStore(), mostly read while painting, so it has to be filled in before the first paint to
 * take effect there. Stretched button faces go through art::nine, which also resets the graphics
 * opacity.
 */
#include "UiKit.h"

#include "TavroArt.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// 0x8c is 140 of 255, about 55 percent black; text shadows and section outlines share it so that
// they look equally deep.
constexpr juce::uint8 kShadowAlpha = 0x8c;

juce::Image skinImage (const char* data, int size)
{
    // The cache decodes each image once and hands out shared references afterwards.
    return juce::ImageCache::getFromMemory (data, size);
}

// Width of a single line of text in `font`, rounded up to a whole pixel.
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The count of -1 takes in all glyphs and `true` includes whitespace, so spaces at the ends
    // count towards the width.
    return std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// Angles follow JUCE's rotary convention, zero at the top and growing clockwise. Because y grows
// downwards the cosine is subtracted: an angle of pi / 2 gives the point straight to the right of
// the centre.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void fillDisc (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

juce::Colour litColour (juce::Colour accent)
{
    // The result is 45 percent accent and 55 percent lamp colour, so each accent keeps its hue but
    // reads as lit.
    return accent.interpolatedWith (ui::colours::lamp, 0.55f);
}
} // namespace

namespace ui
{
//==============================================================================
juce::Colour laneColour (int lane)
{
    static const std::array<juce::Colour, 12> colours {
        juce::Colour (0xFFFFA53Cu), // REPEAT
        juce::Colour (0xFFFF7AB0u), // REVERSE
        juce::Colour (0xFFC79BF2u), // SHUFFLE
        juce::Colour (0xFFD9B98Cu), // TAPE
        juce::Colour (0xFF8CBCFFu), // PITCH
        juce::Colour (0xFF6FD3F5u), // GRAIN
        juce::Colour (0xFF7FDCA6u), // FILTER
        juce::Colour (0xFFFF6B5Bu), // CRUSH
        juce::Colour (0xFFD8E26Au), // RING
        juce::Colour (0xFFEEE2C9u), // GATE
        juce::Colour (0xFFFFB347u), // ECHO
        juce::Colour (0xFFA8ECF2u), // PAN
    };
    // Out-of-range lanes are clamped rather than rejected: -1 gets the first colour, 12 and above
    // the last.
    return colours[(size_t) juce::jlimit (0, (int) colours.size() - 1, lane)];
}

//==============================================================================
RackSkin& skinStore()
{
    // Built on the first call and shared by every editor in the process. Callers get a mutable
    // reference with no lock and no change notice, so a new value shows up only when something
    // repaints.
    static RackSkin skin;
    return skin;
}

// Until a rack image is set, both inks fall back to the fixed theme colours, because the skin's
// own inks are meant for that image.
juce::Colour plateInk()    { return skinStore().rack ? skinStore().ink : colours::text; }
juce::Colour plateInkDim() { return skinStore().rack ? skinStore().inkDim : colours::dim; }

juce::Font uiFont (float size, bool bold)
{
    const int style = bold ? juce::Font::bold : juce::Font::plain;
   #if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 deprecates the size-and-style constructor in favour of FontOptions, hence the two
    // branches.
    return juce::Font (juce::FontOptions (size, style));
   #else
    return juce::Font (size, style);
   #endif
}

juce::Font engraved (float size, bool bold, float kerning)
{
    // The kerning factor is a proportion of the font height, so 0.3 at size 14 adds 4.2 px after
    // each glyph.
    return uiFont (size, bold).withExtraKerningFactor (kerning);
}

// Upper-cases text word by word but gives known units their proper spelling: "cutoff khz" becomes
// "CUTOFF kHz". A unit counts only as a whole word, so "10ms" becomes "10MS".
juce::String captionCase (const juce::String& text)
{
    static const juce::StringArray units { "dB", "Hz", "kHz", "ms", "st" };

    juce::String result;
    juce::String word;
    const auto flushWord = [&]
    {
        // The lookup ignores case and the output takes the spelling from the list. An empty word,
        // as between two spaces, matches nothing and adds nothing.
        const auto unit = units.indexOf (word, true);
        result << (unit >= 0 ? units[unit] : word.toUpperCase());
        word.clear();
    };
    for (const auto c : text)
    {
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            // The pending word must go out before the whitespace that ends it; the whitespace
            // itself is copied unchanged, so spacing survives.
            flushWord();
            result << juce::String::charToString (c);
        }
        else
        {
            word << juce::String::charToString (c);
        }
    }
    // The last word has no whitespace after it to trigger the flush.
    flushWord();
    return result;
}

void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, juce::Font font, juce::Colour colour)
{
    g.setFont (font);
    // The shadow goes down first, one pixel lower, so the text covers all but its lower edge and
    // looks cut into the plate. The final `false` in both calls turns off the ellipsis. The font
    // and colour stay set in `g` afterwards.
    g.setColour (juce::Colours::black.withAlpha (kShadowAlpha));
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

//==============================================================================
void rackSlot (juce::Graphics& g, juce::Point<float> centre)
{
    const auto cx = centre.x, cy = centre.y;
    const juce::Rectangle<float> hole (cx - 7.5f, cy - 12.0f, 15.0f, 24.0f);

    // A translucent copy one pixel higher leaves a dark rim above the hole, and the pale line
    // drawn below it catches the light; together they make the slot look sunk. The hole has to be
    // painted between them to cover the rest of the copy.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (hole.translated (0.0f, -1.0f), 7.5f);

    g.setColour (juce::Colour (0xff060607u));
    g.fillRoundedRectangle (hole, 7.5f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
    g.drawLine (cx - 4.5f, cy + 12.5f, cx + 4.5f, cy + 12.5f, 1.0f);

    const auto screw = skinImage (TavroArt::screw_png, TavroArt::screw_pngSize);
    if (! screw.isValid())
        return;

    // Images are composited with the current opacity: the faint lip colour must not fade the screw.
    g.setOpacity (1.0f);
    // About 18.2 px, the size at which 0.33 of the image's width covers 6 px.
    const auto side = 6.0f / 0.33f;
    g.drawImage (screw, juce::Rectangle<float> (side, side).withCentre ({ cx, cy + 2.0f }),
                 juce::RectanglePlacement::stretchToFit);
}

// Draws the outline, then the title with its accent bar, then the subtitle if there is room. An
// empty title ends the work after the outline, so a subtitle without a title is not shown.
void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                   const juce::String& subtitle, juce::Colour accent)
{
    const auto box = area.toFloat();
    const auto x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    // One pixel less than the box, since a 1 px stroke starting at a half-pixel offset then lands
    // on whole pixels; the clamp keeps tiny boxes from going negative.
    const auto outlineW = std::max (0.0f, w - 1.0f), outlineH = std::max (0.0f, h - 1.0f);

    // The pale outline lies one pixel lower and is painted first, so the dark one stays on top and
    // the pair reads as a groove.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.drawRoundedRectangle (x + 0.5f, y + 1.5f, outlineW, outlineH, 6.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (kShadowAlpha));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, outlineW, outlineH, 6.0f, 1.0f);

    if (title.isEmpty())
        return;

    const auto upperTitle = title.toUpperCase();
    const auto available = std::max (0.0f, w - 36.0f);
    auto titleFont = engraved (14.0f, true, 0.3f);
    // In a 200 px box the wide tracking is kept up to a text width of 150 px, just inside the 152
    // px title area set below. Beyond that the extra spacing drops from 4.2 to about 1.1 px per
    // glyph.
    if (textWidth (titleFont, upperTitle) > available - 14.0f)
        titleFont = engraved (14.0f, true, 0.08f);   // tighter tracking rather than a shortened title

    g.setColour (accent.interpolatedWith (plateInk(), 0.15f));
    g.fillRoundedRectangle (x + 18.0f, y + 17.5f, 4.0f, 13.0f, 1.5f);

    const auto titleLeft = x + 30.0f;
    // The title area starts 30 px in and ends 18 px before the right edge, matching the accent
    // bar's 18 px on the left.
    const auto titleRight = titleLeft + std::max (0.0f, w - 48.0f);
    plateText (g, upperTitle, { titleLeft, y + 12.0f, titleRight - titleLeft, 24.0f },
               juce::Justification::centredLeft, titleFont, plateInk());

    if (subtitle.isEmpty())
        return;

    const auto upperSubtitle = subtitle.toUpperCase();
    const auto subtitleFont = engraved (9.0f, true, 0.22f);
    // Measured with the font actually chosen for the title, so a tighter title pulls the subtitle
    // in with it.
    const auto subtitleLeft = titleLeft + textWidth (titleFont, upperTitle) + 12.0f;

    // A subtitle is shown whole or not at all.
    if (subtitleLeft + textWidth (subtitleFont, upperSubtitle) > titleRight)
        return;

    plateText (g, upperSubtitle, { subtitleLeft, y + 12.0f, std::max (0.0f, titleRight - subtitleLeft), 24.0f },
               juce::Justification::centredLeft, subtitleFont, plateInkDim());
}

//==============================================================================
Knob::Knob (juce::RangedAudioParameter& boundParameter, const juce::String& labelText, juce::Colour colour, bool bipolar)
    : Knob (&boundParameter, nullptr, labelText, colour, bipolar)
{
}

// An unknown ID makes getParameter return null, which the shared constructor accepts. Unlike the
// constructor taking a parameter reference, this one passes on the tree's undo manager.
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
            const juce::String& labelText, juce::Colour colour, bool bipolar)
    : Knob (state.getParameter (parameterID), state.undoManager, labelText, colour, bipolar)
{
}

// Popup clicks go to the callback and never reach the slider, which would otherwise start a drag.
// The three handlers below drop the rest of such a gesture, so the slider never sees a drag or
// release without its press.
void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDown (e);
    else if (onPopupMenu)
        onPopupMenu (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDrag (e);
}

void KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still reports the released button in the modifiers of a mouse-up event, so the same
    // test works here.
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseUp (e);
}

// Without this filter a double right-click would reset the parameter to its default.
void KnobSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDoubleClick (e);
}

Knob::Knob (juce::RangedAudioParameter* boundParameter, juce::UndoManager* undoManager, const juce::String& labelText,
            juce::Colour colour, bool bipolar)
    : label (labelText), parameter (boundParameter)
{
    slider.onPopupMenu = [this] (const juce::MouseEvent& e) { showHostMenu (e); };

    // The attachment gives the slider the parameter's range, text conversion and current value.
    // With no parameter the knob still draws and turns but controls nothing.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, undoManager);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The sweep runs from 225 to 495 degrees clockwise from the top, 270 in all. Its middle is 360
    // degrees, straight up, which is where drawRotarySlider puts the zero of a bipolar knob.
    // `true` stops the knob at its ends instead of wrapping.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setVelocityBasedMode (false);
    // With velocity mode off, a drag of 220 px covers the whole range whatever its speed.
    slider.setMouseDragSensitivity (220);
    // The look-and-feel sees only a juce::Slider, so the flag travels as a property;
    // drawRotarySlider reads it under this same name.
    slider.getProperties().set ("bipolar", bipolar);

    // getDefaultValue is normalised to 0..1 while the slider works in the parameter's own units,
    // so it has to be converted.
    if (parameter != nullptr)
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    addAndMakeVisible (slider);
}

Knob::~Knob()
{
    attachment.reset();   // the attachment listens to the slider, so it goes first
}

// Shows the host's own menu for this parameter. It quietly does nothing when the knob is not
// inside an editor, has no parameter, or the host provides no context or menu.
void Knob::showHostMenu (const juce::MouseEvent& e)
{
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    auto* host = editor != nullptr ? editor->getHostContext() : nullptr;
    if (parameter == nullptr || host == nullptr)
        return;

    // The click position is relative to the component that received it, while the native menu
    // expects editor coordinates.
    if (auto menu = host->getContextMenuForParameter (parameter))
        menu->showNativeMenu (editor->getLocalPoint (e.eventComponent, e.getPosition()));
}

void Knob::paint (juce::Graphics& g)
{
    // The caption band shrinks with a knob lower than 16 px, so the text area stays inside the
    // component.
    const auto band = juce::Rectangle<int> (0, 0, getWidth(), std::min (16, getHeight())).toFloat();
    const auto colour = isEnabled() ? plateInk().withAlpha ((juce::uint8) 0xe6)
                                    : plateInkDim().withAlpha ((juce::uint8) 0x80);
    plateText (g, label.toUpperCase(), band, juce::Justification::centred,
               engraved (10.0f, skinStore().rack, 0.2f), colour);
}

void Knob::resized()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, getWidth(), valueBoxHeight);
    // On a knob lower than the label band the slider gets height zero instead of a negative one.
    const auto top = std::min (labelBand, getHeight());
    slider.setBounds (0, top, getWidth(), getHeight() - top);
}

//==============================================================================
Segmented::Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& itemList, juce::Colour accentColour)
    : items (itemList),
      accent (accentColour),
      attachment (parameter, [this] (float value) { parameterChanged (value); }, nullptr)
{
    // On the message thread this calls parameterChanged at once, before an owner can have set
    // onChange. The first selection is therefore stored but not announced, and an owner that needs
    // it has to read it.
    attachment.sendInitialUpdate();
}

Segmented::~Segmented() = default;

// Maps a pixel to a segment by integer division: 300 px wide with 3 items, x = 150 gives 450 / 300
// = 1. x = 300 would give 3 and is clamped to 2, as a drag can leave the component. An empty list
// returns 0, which is not a valid index, so callers test for that first.
int Segmented::segmentAt (int x) const
{
    const auto n = items.size();
    if (n == 0)
        return 0;
    return juce::jlimit (0, n - 1, (x * n) / std::max (1, getWidth()));
}

// The value arrives in the parameter's own units, and segment i stands for value i, so the
// parameter has to count up from 0 in steps of 1. Changes from the host come through here as well
// as clicks, and both reach onChange.
void Segmented::parameterChanged (float newValue)
{
    selected = juce::roundToInt (newValue);
    repaint();
    if (onChange)
        onChange (selected);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    hovered = items.isEmpty() ? -1 : segmentAt (e.getPosition().x);
    repaint();
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    if (items.isEmpty())
        return;

    // `selected` follows when the parameter reports back.
    const auto index = segmentAt (e.getPosition().x);
    // Clicking the segment already selected sends the host no gesture.
    if (index != selected)
        attachment.setValueAsCompleteGesture ((float) index);
}

void Segmented::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();

    g.setColour (juce::Colour (0xff0b0b0cu));
    g.fillRoundedRectangle (0.5f, 0.5f, std::max (0.0f, W - 1.0f), std::max (0.0f, H - 1.0f), 5.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.drawLine (4.5f, H - 1.0f, W - 4.5f, H - 1.0f, 1.0f);

    const auto n = items.size();
    // An empty list leaves just the well, and returning here also avoids dividing by zero below.
    if (n == 0)
        return;

    const auto lit = litColour (accent);
    // Each button is 4 px narrower than its share, which makes the gaps. At W = 301 with 3 items
    // the share is 100: faces 96 px wide start at 2.5, 102.5 and 202.5, and the last ends at
    // 298.5, leaving 2.5 px on both sides.
    const auto segmentWidth = std::max (0.0f, W - 1.0f) / (float) n;
    const auto iw = std::max (0.0f, segmentWidth - 4.0f);
    const auto ih = std::max (0.0f, H - 6.0f);
    // The smaller caption is used below a component height of 28 px, where the face is under 22
    // px.
    const auto captionSize = ih < 22.0f ? 9.5f : 10.5f;
    const auto up = skinImage (TavroArt::button_up_png, TavroArt::button_up_pngSize);
    const auto down = skinImage (TavroArt::button_down_png, TavroArt::button_down_pngSize);

    for (int i = 0; i < n; ++i)
    {
        const auto xi = 2.5f + (float) i * segmentWidth;
        const juce::Rectangle<float> inner (xi, 3.0f, iw, ih);
        const auto isSelected = i == selected;

        // The image is drawn 1.5 px beyond the face on each side, so its rim falls into the gaps.
        // nine() also sets the opacity back to full, which the faint colours of the previous round
        // would otherwise reduce.
        art::nine (g, isSelected ? down : up, inner.expanded (1.5f), 22);

        if (! isSelected && i == hovered)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
            g.fillRoundedRectangle (inner, 3.5f);
        }

        if (isSelected)
        {
            g.setColour (lit.withAlpha ((juce::uint8) 0x14));
            g.fillRoundedRectangle (xi + 1.5f, 4.5f, std::max (0.0f, iw - 3.0f), std::max (0.0f, ih - 3.0f), 3.5f);

            // The lamp bar takes the middle half of the face. Its translucent halo spans y 4.5 to
            // 9.5 and the bar 6 to 8, so both centre on 7, and the halo must be drawn first.
            const auto bx = xi + 0.25f * iw, bw = 0.5f * iw;
            g.setColour (lit.withAlpha ((juce::uint8) 0x66));
            g.fillRoundedRectangle (bx - 1.5f, 4.5f, bw + 3.0f, 5.0f, 1.5f);
            g.setColour (lit);
            g.fillRoundedRectangle (bx, 6.0f, bw, 2.0f, 1.0f);
        }

        const auto colour = isSelected ? lit : (i == hovered ? colours::text : colours::dim);
        // The selected caption sits 1.5 px lower, moving with the pressed-in face.
        plateText (g, items[i], { xi, isSelected ? 4.5f : 3.0f, iw, ih }, juce::Justification::centred,
                   engraved (captionSize, true, 0.1f), colour);
    }
}

//==============================================================================
LevelMeter::LevelMeter (const juce::String& captionText) : caption (captionText) {}

LevelMeter::~LevelMeter() = default;

// One segment for each 6 px right of the caption strip, which takes up to 28 px: a width of 148
// gives 120 / 6 = 20. The minimum of 8 holds even when no bar is left, so dividing by the count is
// always defined.
int LevelMeter::segmentCount() const
{
    return std::max (8, (getWidth() - std::min (getWidth(), 28)) / 6);
}

// The bar covers -60 to +6 dB, and the result is the level at a segment's middle. With 20 segments
// each spans 3.3 dB, from -58.35 for the first to 4.35 for the last.
float LevelMeter::segmentDb (int segment, int count)
{
    return ((float) segment + 0.5f) * 66.0f / (float) count - 60.0f;
}

// Counts the segments whose middle the level has reached, the same test paint() uses, so equal
// counts mean an equal picture. Minus infinity and NaN light none.
int LevelMeter::litSegments (float db) const
{
    const auto n = segmentCount();
    int lit = 0;
    while (lit < n && db >= segmentDb (lit, n))
        ++lit;
    return lit;
}

void LevelMeter::setLevel (float db)
{
    // Compared before `level` is overwritten. With 20 segments, going from -20 to -19 dB keeps 12
    // lit and costs no repaint, while -18 lights a 13th. The new level is stored either way.
    const bool changesPicture = litSegments (db) != litSegments (level);
    level = db;
    if (changesPicture)
        repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    // The caption strip must be split off exactly as in segmentCount(), or the count would not fit
    // the bar.
    const auto c = std::min (W, 28);
    const auto m = W - c;
    const auto k = std::min (9, H);
    const auto barTop = (float) (H - k) / 2.0f;

    g.setColour (juce::Colour (0xff070707u));
    g.fillRoundedRectangle ((float) c - 1.0f, barTop - 1.0f, (float) std::max (0, m + 2), (float) std::max (0, k + 2), 2.0f);

    const auto n = segmentCount();
    // Left fractional so that the segments fill the bar exactly: 125 px with 20 segments gives
    // 6.25 px each.
    const auto pitch = (float) m / (float) n;

    for (int i = 0; i < n; ++i)
    {
        const auto db = segmentDb (i, n);
        // The colour depends on the segment's position, not on the level. With 20 segments the top
        // two are red (1.05 and 4.35 dB), the next two amber (-5.55 and -2.25), the rest green.
        const auto colour = db > -0.5f ? juce::Colour (0xffff4b3au)
                          : db > -6.0f ? juce::Colour (0xffffb84du)
                                       : juce::Colour (0xff9be06au);
        // Unlit segments keep a dark trace of their colour, so the scale stays visible in silence.
        g.setColour (level >= db ? colour : colour.darker (3.0f).withAlpha ((juce::uint8) 0x8c));
        g.fillRect ((float) c + (float) i * pitch + 0.8f, barTop + 1.0f, pitch - 1.6f, (float) k - 2.0f);
    }

    plateText (g, caption, { 0.0f, 0.0f, (float) c, (float) H }, juce::Justification::centredLeft,
               engraved (9.5f, true, 0.12f), plateInkDim());
}

//==============================================================================
FocusRing::FocusRing (juce::Component& owner, juce::Colour ringColour) : panel (owner), colour (ringColour)
{
    // The ring lies over the control it marks, so clicks have to pass through it.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    // Added without being made visible; ring() shows it when needed.
    panel.addChildComponent (this);
    panel.addKeyListener (this);
    // `true` also reports presses on nested children, so a click anywhere in the panel ends
    // keyboard mode.
    panel.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

// Undoes the three registrations of the constructor. `panel` is held by reference and has to
// outlive the ring.
FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    panel.removeMouseListener (this);
    panel.removeKeyListener (this);
}

void FocusRing::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 2.0f);
}

void FocusRing::mouseDown (const juce::MouseEvent&)
{
    byKeyboard = false;
    ring (nullptr);
}

bool FocusRing::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // The flag must be set before the focus moves, because globalFocusChanged reads it. Returning
    // false leaves the key unconsumed, so JUCE still performs the move.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        byKeyboard = true; // the focus moves once the key has passed every listener
        return false;
    }

    if (key.isKeyCode (juce::KeyPress::spaceKey))
    {
        // Space clicks the focused button, or the component the key came from if nothing has
        // focus. Anything that is not an enabled button within the panel lets the key pass on.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (auto* button = dynamic_cast<juce::Button*> (focused != nullptr ? focused : origin))
        {
            if (button->isEnabled() && panel.isParentOf (button))
            {
                button->triggerClick();
                return true;
            }
        }
    }
    return false;
}

// Shows the ring only for focus that moved after a Tab press and landed inside the panel at any
// depth. Focus lost, gone elsewhere or set by mouse hides it.
void FocusRing::globalFocusChanged (juce::Component* focused)
{
    if (! byKeyboard || focused == nullptr || ! panel.isParentOf (focused))
    {
        ring (nullptr);
        return;
    }

    // Typing goes into the editor a value box opens; the ring goes round the box.
    if (dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        if (auto* box = dynamic_cast<juce::Label*> (focused->getParentComponent()))
            focused = box;
    ring (focused);
}

void FocusRing::ring (juce::Component* control)
{
    target = control;
    if (control == nullptr)
    {
        setVisible (false);
        return;
    }
    // A control's bounds are relative to its own parent, which may be nested, so they are
    // converted to the panel's space before the margin is added.
    setBounds (panel.getLocalArea (control->getParentComponent(), control->getBounds()).expanded (margin));
    setVisible (true);
    // `false` keeps the ring from taking the keyboard focus away from the control it marks.
    toFront (false);
}

//==============================================================================
void LayerCache::draw (juce::Graphics& g, juce::Point<int> size, int key,
                       const std::function<void (juce::Graphics&)>& paintLayer)
{
    if (size.x <= 0 || size.y <= 0)
        return;

    // The layer is stored at the display's physical resolution, so it stays sharp on scaled
    // screens and has to be rebuilt when the window moves to one with another scale.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // paintLayer runs only when one of these differs. Whatever else affects its drawing must be
    // reflected in `key`, or the old picture stays.
    if (! image.isValid() || size != drawnSize || scale != drawnScale || key != drawnKey)
    {
        drawnSize = size;
        drawnScale = scale;
        drawnKey = key;
        image = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) size.x * scale)),
                             std::max (1, juce::roundToInt ((float) size.y * scale)), true,
                             juce::SoftwareImageType());
        juce::Graphics layer (image);
        // Lets paintLayer draw in logical units: a 200 x 100 layer at scale 1.5 is a 300 x 150
        // image, scaled back by 1 / 1.5 below.
        layer.addTransform (juce::AffineTransform::scale (scale));
        paintLayer (layer);
    }

    // A translucent colour left over from the caller would otherwise fade the whole layer.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

//==============================================================================
TrestleLook::TrestleLook()
{
    const auto clear = juce::Colours::transparentBlack;
    const auto highlight = colours::copper.withAlpha ((juce::uint8) 0x4c);

    // These are fallbacks: a colour set on a component itself wins, as with the knob's fill
    // colour.
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxHighlightColourId, highlight);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::TextEditor::textColourId, colours::text);
    setColour (juce::TextEditor::backgroundColourId, colours::well);
    setColour (juce::TextEditor::outlineColourId, clear);
    setColour (juce::TextEditor::focusedOutlineColourId, clear);
    setColour (juce::CaretComponent::caretColourId, colours::text);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff111112u));
    setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::arrowColourId, colours::copper);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1a1a1bu));
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, highlight);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff1a1a1bu));
    setColour (juce::TooltipWindow::textColourId, colours::text);
    setColour (juce::TooltipWindow::outlineColourId, colours::copper.withAlpha ((juce::uint8) 0x80));
}

TrestleLook::~TrestleLook() = default;

void TrestleLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto W = (float) button.getWidth(), H = (float) button.getHeight();
    const auto lamp = litColour (button.findColour (juce::ToggleButton::tickColourId));
    const auto on = button.getToggleState();

    // A button that is on stays pressed in.
    const juce::Rectangle<float> frame (1.0f, 1.0f, std::max (0.0f, W - 2.0f), std::max (0.0f, H - 2.0f));
    const auto pressed = shouldDrawButtonAsDown || on;
    art::nine (g, pressed ? skinImage (TavroArt::button_down_png, TavroArt::button_down_pngSize)
                          : skinImage (TavroArt::button_up_png, TavroArt::button_up_pngSize),
               frame.expanded (1.5f), 22);

    // The hover wash is left out while the button is on, as the segmented selector does for its
    // selected segment.
    if (shouldDrawButtonAsHighlighted && ! on)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
        g.fillRoundedRectangle (2.5f, 2.5f, std::max (0.0f, W - 5.0f), std::max (0.0f, H - 5.0f), 5.0f);
    }

    // The lamp image's bezel ring lies 0.3 * 0.78 of its width from its centre; scale it to radius D / 2.
    const auto h = H - 2.0f;
    // For a button 26 px high, h is 24: the lamp is 8.64 px wide, its centre lies at x = 14.2, y =
    // 13, and the image square comes to about 18.5 px.
    const auto diameter = juce::jlimit (7.0f, 11.0f, h * 0.36f);
    const juce::Point<float> centre (1.0f + std::max (12.0f, 0.55f * h), 1.0f + 0.5f * h);
    const auto side = (diameter / 2.0f) / (0.3f * 0.78f);
    const auto square = juce::Rectangle<float> (side, side).withCentre (centre);

    // The hover wash above leaves a faint colour set; the lamp itself is drawn opaque.
    g.setOpacity (1.0f);
    g.drawImage (skinImage (TavroArt::lamp_off_png, TavroArt::lamp_off_pngSize), square,
                 juce::RectanglePlacement::stretchToFit);

    if (on)
    {
        const auto glow = skinImage (TavroArt::lamp_glow_png, TavroArt::lamp_glow_pngSize);
        g.setColour (lamp.withAlpha ((juce::uint8) 0x73));
        // The final `true` uses the image as a mask filled with the current colour, so one glow
        // image serves every accent. A wider, fainter pass forms the halo under the full-strength
        // one.
        g.drawImage (glow, square.expanded (0.35f * side), juce::RectanglePlacement::stretchToFit, true);
        g.setColour (lamp);
        g.drawImage (glow, square, juce::RectanglePlacement::stretchToFit, true);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        fillDisc (g, { centre.x - 0.08f * diameter, centre.y - 0.1f * diameter }, 0.28f * diameter);
    }

    const auto tx = centre.x + diameter / 2.0f + 4.0f;
    // The caption takes what is left of the lamp, less 7 px on the right; the clamps give a narrow
    // button an empty area.
    const juce::Rectangle<float> captionArea (tx, 1.0f, std::max (0.0f, std::max (0.0f, W - 1.0f - tx) - 6.0f), H - 2.0f);
    plateText (g, captionCase (button.getButtonText()), captionArea, juce::Justification::centred,
               engraved (10.5f, true, 0.14f), on ? colours::text : colours::dim);
}

// JUCE asks the look for the font whenever it draws a label, so this also covers slider value
// boxes, and a font set on a label itself has no effect.
juce::Font TrestleLook::getLabelFont (juce::Label&)
{
    return uiFont (12.5f, false);
}

// Draws the ring of dots, then the knob image, then the pointer on top. `position` is the slider's
// proportion from 0 to 1, mapped linearly to the angles set in the Knob constructor.
void TrestleLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const bool bipolar = slider.getProperties().getWithDefault ("bipolar", false);
    const auto enabled = slider.isEnabled();

    const auto radius = (float) std::min (width, height) * 0.5f - 3.0f;
    const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    const auto angleAt = [startAngle, endAngle] (float t) { return startAngle + t * (endAngle - startAngle); };

    // Indicator dots: lit from the zero point (start, or top centre when bipolar) to the value.
    const auto dots = radius > 34.0f ? 21 : 11;
    const auto zero = bipolar ? 0.5f : 0.0f;
    // The small margin keeps dots at the ends of the range from dropping out through rounding.
    // Bipolar at 0.75 with 21 dots gives 0.499 to 0.751, lighting the six dots from 0.5 to 0.75.
    const auto lo = std::min (position, zero) - 0.001f;
    const auto hi = std::max (position, zero) + 0.001f;
    // At or very near zero no dot is lit, not even the one at the zero point.
    const auto showsValue = enabled && std::abs (position - zero) > 0.004f;
    const auto lit = litColour (accent);

    for (int i = 0; i < dots; ++i)
    {
        const auto t = (float) i / (float) (dots - 1);
        const auto dot = onCircle (centre, radius - 1.5f, angleAt (t));
        const auto diameter = (i == 0 || i == dots / 2 || i == dots - 1) ? 2.8f : 2.0f;

        if (showsValue && lo <= t && t <= hi)
        {
            g.setColour (lit.withAlpha ((juce::uint8) 0x59));
            fillDisc (g, dot, 2.6f * diameter);
            g.setColour (lit);
        }
        else
        {
            g.setColour (plateInk().withAlpha ((juce::uint8) 0x73));
        }
        fillDisc (g, dot, diameter);
    }

    // Knob body; its cap spans about 0.82 K and its body about 1.27 K of the image.
    const auto K = 0.62f * radius;
    g.setOpacity (enabled ? 1.0f : 0.6f);
    g.drawImage (skinImage (TavroArt::rack_knob_png, TavroArt::rack_knob_pngSize),
                 juce::Rectangle<float> (3.2f * K, 3.2f * K).withCentre (centre),
                 juce::RectanglePlacement::stretchToFit);
    // The pointer is drawn at full strength even when disabled; its dim colour shows that state
    // instead.
    g.setOpacity (1.0f);

    const auto angle = angleAt (position);
    const auto thickness = std::max (1.8f, 0.07f * K);
    g.setColour (enabled ? skinStore().pointerInk : colours::dim);
    // The pointer has two strokes, one on the cap and one on the body, with a gap between 0.9 K
    // and 1.04 K where the step between them lies. At radius 40, K is 24.8 and the pointer ends
    // near 31 px, inside the dots at 38.5.
    g.drawLine ({ onCircle (centre, 0.14f * K, angle), onCircle (centre, 0.9f * K, angle) }, thickness);
    g.drawLine ({ onCircle (centre, 1.04f * K, angle), onCircle (centre, 1.24f * K, angle) }, 0.85f * thickness);
}

// The ink is fixed when the box is created, unlike painted captions, so a later skin change
// reaches it only once the slider builds a new box. The slider takes ownership of the returned
// label.
juce::Label* TrestleLook::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setColour (juce::Label::textColourId, plateInk().withAlpha ((juce::uint8) 0xd9));
    box->setJustificationType (juce::Justification::centred);
    return box;
}
} // namespace ui

//==============================================================================
namespace art
{
namespace
{
    // One column or row of the nine-slice grid.
    struct Band
    {
        float start;      // where the band starts in the target
        float scale;      // image pixels to target pixels
        int source;       // where the band starts in the image
        int length;       // image pixels
        // False for a band with no image pixels or no room in the target; such a band is skipped.
        bool drawn;
    };
} // namespace

// Stretches an image over `area` while keeping its corners in shape: corners have a fixed size,
// edges stretch one way and the centre both. `border` is the corner size in image pixels.
void nine (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int border)
{
    // Placed before the early return, so callers get full opacity back even when nothing is drawn.
    g.setOpacity (1.0f);

    if (! image.isValid() || g.isClipEmpty())
        return;

    const auto iw = image.getWidth(), ih = image.getHeight();
    const auto cw = iw - 2 * border, ch = ih - 2 * border;
    const auto b = (float) border;
    // Corners are drawn at half the image's resolution: a border of 22 image pixels takes 11
    // units.
    const auto d = 0.5f * b;

    // Pieces with a neighbour to the right or below run 0.75 px under it, so no hairline shows.
    constexpr float overlap = 0.75f;

    const auto band = [] (float start, float end, int source, int length, float extra) -> Band
    {
        const auto drawn = length > 0 && end - start > 0.0f;
        // The overlap is added to the drawn length but not to the start. A 22 px border on 11
        // units is scaled by 11.75 / 22, about 0.534.
        return { start, drawn ? (end - start + extra) / (float) length : 0.0f, source, length, drawn };
    };

    const auto bands = [&] (float start, float end, int imageLength, int centreLength)
    {
        const auto first = start + d, last = end - d;
        // The last band gets no overlap, so the image ends exactly at the area's edge. If the area
        // is narrower than two corners, `last` falls before `first`, the middle band is dropped
        // and the corners overlap.
        return std::array<Band, 3> { { band (start, first, 0, border, overlap),
                                       band (first, last, border, centreLength, overlap),
                                       band (last, end, imageLength - border, border, 0.0f) } };
    };

    const auto columns = bands (area.getX(), area.getRight(), iw, cw);
    const auto rows = bands (area.getY(), area.getBottom(), ih, ch);

    for (const auto& row : rows)
    {
        // Going left to right and top to bottom matters: each later piece covers the strip its
        // neighbour ran under it.
        for (const auto& column : columns)
        {
            if (! row.drawn || ! column.drawn)
                continue;

            // The clipped image refers to the original's pixels, so nothing is copied here.
            const auto piece = image.getClippedImage ({ column.source, row.source, column.length, row.length });
            g.drawImageTransformed (piece, juce::AffineTransform::scale (column.scale, row.scale)
                                               .translated (column.start, row.start));
        }
    }
}

void tile (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Point<float> origin)
{
    // Each image pixel covers half a unit, so a 128 px image repeats every 64 units. The pattern
    // is anchored at `origin`, not at `area`, so areas painted with the same origin join without a
    // seam.
    g.setFillType (juce::FillType (image, juce::AffineTransform::scale (0.5f).translated (origin)));
    g.fillRect (area);
}
} // namespace art
