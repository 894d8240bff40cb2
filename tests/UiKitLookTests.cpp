// The look-and-feel: lamp push-buttons, dotted rotary knobs, value boxes and label fonts.

#include "UiKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using kittest::Call;
using kittest::Canvas;

namespace
{
// Checks what ui::TrestleLook paints by calling its drawing methods directly, with no window, and
// inspecting the calls logged by a recording canvas. The helpers drawToggle and drawDial set up a
// control, paint it once and sort the log into parts such as lamp, caption, dots and pointer,
// which the tests compare with expected geometry and colours. Sorting relies on image widths, path
// sizes and drawing order, so a change to the art or the painting order can fail tests even when
// the picture looks right. One toggle test reads rendered pixels instead, and the last test
// queries fonts and colour ids without painting.
const juce::Colour kShadow = juce::Colours::black.withAlpha ((juce::uint8) 0x8c);

struct ToggleDrawing
{
    std::vector<Call> calls;
    // Glyph calls grouped by colour. The shadow and the caption may follow each other directly in
    // the log, and it is then the change of colour that splits them into two runs.
    std::vector<kittest::TextRun> runs;

    // Matches the pixel width of the source image, not the size it is drawn at, so the lamp art
    // (48) and the frame pieces (22) are found at any button size. Tinted layers are logged as
    // masks and are not returned here.
    std::vector<Call> imagesOfWidth (int width) const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.kind == Call::Kind::image && c.image.getWidth() == width)
                out.push_back (c);
        return out;
    }

    std::vector<Call> of (Call::Kind kind) const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.kind == kind)
                out.push_back (c);
        return out;
    }
};

// Paints one button into a fresh canvas. Hover and press are handed straight to the painter as
// arguments, while the on state and the tick colour are set on the button itself, so no mouse
// events are needed.
ToggleDrawing drawToggle (int width, int height, bool on, bool highlighted, bool down,
                          juce::Colour tick = juce::Colour (0xffff6b5bu))
{
    ui::TrestleLook look;
    juce::ToggleButton button ("Compare");
    button.setSize (width, height);
    button.setColour (juce::ToggleButton::tickColourId, tick);
    button.setToggleState (on, juce::dontSendNotification);

    Canvas canvas (width, height);
    look.drawToggleButton (canvas.g, button, highlighted, down);
    // The log is copied out because the canvas ends with this function. The images in the calls
    // are reference counted, so their pixels stay readable afterwards.
    return { canvas.recorder.calls, kittest::textRuns (canvas.recorder.calls) };
}
} // namespace

//==============================================================================
TEST (ToggleLook, LampSitsLeftOfTheCaptionAtTheDocumentedGeometry)
{
    struct Case
    {
        // The expected figures follow from h = height - 2: D = min (0.36 h, 11) and cx = 1 + 0.55
        // h. For 40 px, h is 38, so 0.36 h would be 13.68 and the limit applies.
        int height;
        float diameter, cx, cy;
    };
    // 24 px: h = 22, D = 7.92, centre (13.1, 12); 40 px: D limited to 11, centre (21.9, 20).
    for (const auto& c : { Case { 24, 7.92f, 13.1f, 12.0f }, Case { 40, 11.0f, 21.9f, 20.0f } })
    {
        SCOPED_TRACE (c.height);
        const auto drawing = drawToggle (150, c.height, false, false, false);

        const auto lamps = drawing.imagesOfWidth (48);
        ASSERT_EQ (lamps.size(), 1u);
        // The visible lamp fills just part of its image: its radius is 0.3 * 0.78 = 0.234 of the
        // image side. For D = 7.92 the image is therefore drawn 3.96 / 0.234, about 16.9 px wide,
        // more than twice the lamp's diameter.
        const auto side = (c.diameter / 2.0f) / (0.3f * 0.78f);
        EXPECT_NEAR (lamps[0].bounds.getCentreX(), c.cx, 1e-3);
        EXPECT_NEAR (lamps[0].bounds.getCentreY(), c.cy, 1e-3);
        EXPECT_NEAR (lamps[0].bounds.getWidth(), side, 1e-3);
        EXPECT_NEAR (lamps[0].bounds.getHeight(), side, 1e-3);

        ASSERT_EQ (drawing.runs.size(), 2u);
        // The shadow run has to come first, otherwise it would cover the caption.
        EXPECT_EQ (drawing.runs[0].colour, kShadow);
        EXPECT_EQ (drawing.runs[1].glyphs, kittest::glyphsOf (ui::engraved (10.5f, true, 0.14f), "COMPARE"));
        // The caption area starts 4 px right of the lamp. At 24 px that gives tx = 13.1 + 3.96 + 4
        // = 21.06 and an area 121.94 px wide.
        const auto tx = c.cx + c.diameter / 2.0f + 4.0f;
        // Centred in (tx, 1, W - 1 - tx - 6, H - 2).
        juce::GlyphArrangement caption;
        caption.addLineOfText (ui::engraved (10.5f, true, 0.14f), "COMPARE", 0.0f, 0.0f);
        const auto textWidth = caption.getBoundingBox (0, -1, true).getWidth();
        const auto areaWidth = 150.0f - 1.0f - tx - 6.0f;
        // Allows a whole pixel, unlike the lamp checks, because a glyph position is compared with
        // one derived from a measured text width.
        EXPECT_NEAR (drawing.runs[1].positions.front().x, tx + (areaWidth - textWidth) / 2.0f, 1.0f);
    }
}

TEST (ToggleLook, CaptionsAreInCapitalsButUnitsKeepTheirCase)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    // The rows cover units typed in the wrong case (DB, khz), a unit with no number before it,
    // "dbx", which merely begins like a unit and is fully capitalised, a double space that must
    // survive, and empty text.
    for (const auto& c : { Case { "Compare", "COMPARE" }, Case { "MATCH +2.2 dB", "MATCH +2.2 dB" },
                           Case { "match -3.0 DB", "MATCH -3.0 dB" }, Case { "cutoff 2 khz", "CUTOFF 2 kHz" },
                           Case { "rate 500 Hz", "RATE 500 Hz" }, Case { "fade 30 ms", "FADE 30 ms" },
                           Case { "up +7 st", "UP +7 st" }, Case { "dbx  hz", "DBX  Hz" }, Case { "", "" } })
    {
        EXPECT_EQ (ui::captionCase (c.text), c.shown) << c.text;
    }

    // What the button painter draws.
    ui::TrestleLook look;
    juce::ToggleButton button ("MATCH +2.2 dB");
    button.setSize (170, 30);
    Canvas canvas (170, 30);
    look.drawToggleButton (canvas.g, button, false, false);
    const auto runs = kittest::textRuns (canvas.recorder.calls);
    ASSERT_EQ (runs.size(), 2u);
    // Spaces are not drawn.
    EXPECT_EQ (runs[1].glyphs, kittest::glyphsOf (ui::engraved (10.5f, true, 0.14f), "MATCH+2.2dB"));
}

TEST (ToggleLook, StatesChooseFrameHoverLampAndCaption)
{
    const auto up = kittest::art (TavroArt::button_up_png, TavroArt::button_up_pngSize);
    const auto down = kittest::art (TavroArt::button_down_png, TavroArt::button_down_pngSize);
    const auto hoverWash = juce::Colours::white.withAlpha ((juce::uint8) 0x0a);
    const juce::Colour tick (0xff44aa88u);
    // Has to repeat the painter's blend exactly, 55 % of the way from the tick colour to the lamp
    // colour, because the mask colours below are compared for equality.
    const auto lamp = tick.interpolatedWith (ui::colours::lamp, 0.55f);

    struct Case
    {
        const char* name;
        bool on, highlighted, down;
        // Expected results. The pressed frame shows when the button is on or held down, the wash
        // needs hover on a button that is off, and the lamp follows the on state alone, so holding
        // an off button down does not light it.
        bool pressedFrame, hoverWash, lit;
    };
    const Case cases[] = {
        { "off", false, false, false, false, false, false },
        { "off, hovered", false, true, false, false, true, false },
        { "off, held down", false, false, true, true, false, false },
        { "on", true, false, false, true, false, true },
        { "on, hovered: no wash", true, true, false, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto drawing = drawToggle (120, 30, c.on, c.highlighted, c.down, tick);

        // The frame: nine pieces of one button image, the first its top-left corner.
        const auto frame = drawing.imagesOfWidth (22);
        ASSERT_FALSE (frame.empty());
        // Checking against both images also proves that their corners differ. If the two pieces of
        // art ever shared the same corner pixels, one of these two lines would fail.
        EXPECT_EQ (kittest::samePixels (frame[0].image, down, 0, 0), c.pressedFrame);
        EXPECT_EQ (kittest::samePixels (frame[0].image, up, 0, 0), ! c.pressedFrame);
        EXPECT_NEAR (frame[0].bounds.getX(), -0.5f, 1e-3);
        EXPECT_NEAR (frame[0].bounds.getY(), -0.5f, 1e-3);

        bool washed = false;
        for (const auto& p : drawing.of (Call::Kind::path))
            washed = washed || p.colour == hoverWash;
        EXPECT_EQ (washed, c.hoverWash);

        // The unlit lamp is always drawn, fully opaque.
        const auto lampOff = drawing.imagesOfWidth (48);
        ASSERT_EQ (lampOff.size(), 1u);
        EXPECT_EQ (lampOff[0].colour.getAlpha(), 255);

        const auto masks = drawing.of (Call::Kind::mask);
        if (c.lit)
        {
            // Two tinted layers in a fixed order: first the wide, translucent glow, then the lamp
            // at full strength on top, both centred on the unlit lamp image.
            ASSERT_EQ (masks.size(), 2u);
            EXPECT_EQ (masks[0].colour, lamp.withAlpha ((juce::uint8) 0x73));
            EXPECT_EQ (masks[1].colour, lamp);
            EXPECT_NEAR (masks[0].bounds.getWidth(), 1.7f * lampOff[0].bounds.getWidth(), 1e-3);
            EXPECT_NEAR (masks[1].bounds.getWidth(), lampOff[0].bounds.getWidth(), 1e-3);
            EXPECT_NEAR (masks[0].bounds.getCentreX(), lampOff[0].bounds.getCentreX(), 1e-3);
            EXPECT_NEAR (masks[0].bounds.getCentreY(), lampOff[0].bounds.getCentreY(), 1e-3);

            // The glint: up and to the left of the lamp's centre.
            const auto glints = drawing.of (Call::Kind::path);
            ASSERT_FALSE (glints.empty());
            // The glint is taken to be the last path drawn, so any path painted after it would be
            // picked up here instead.
            const auto& glint = glints.back();
            EXPECT_EQ (glint.colour, juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
            EXPECT_LT (glint.bounds.getCentreX(), lampOff[0].bounds.getCentreX());
            EXPECT_LT (glint.bounds.getCentreY(), lampOff[0].bounds.getCentreY());
        }
        else
        {
            EXPECT_TRUE (masks.empty());
        }

        ASSERT_EQ (drawing.runs.size(), 2u);
        EXPECT_EQ (drawing.runs[1].colour, c.on ? ui::colours::text : ui::colours::dim);
    }
}

TEST (ToggleLook, LitLampShowsTheBlendedTickColourOnScreen)
{
    ui::TrestleLook look;
    juce::ToggleButton button ("Gain match");
    button.setSize (170, 30);
    button.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff2060ffu));

    // Paints on a new black canvas each time, so nothing from the unlit picture can remain under
    // the lit one.
    const auto lampCentreColour = [&] (bool on)
    {
        button.setToggleState (on, juce::dontSendNotification);
        Canvas canvas (170, 30);
        canvas.g.fillAll (juce::Colours::black);
        look.drawToggleButton (canvas.g, button, false, false);
        // At a height of 30, D is 10.08, so this pixel lies well inside the lamp's radius of about
        // 5 px.
        return canvas.at (17, 16);   // lower right of the lamp centre (16.4, 15), away from the glint
    };

    const auto off = lampCentreColour (false);
    const auto on = lampCentreColour (true);
    EXPECT_LT (off.getBrightness(), 0.25f);
    EXPECT_GT (on.getBrightness(), 0.45f);
    EXPECT_GT (on.getBlue(), on.getGreen()) << "tinted toward the tick colour";
}

//==============================================================================
namespace
{
// One painted knob, split into its parts by drawDial.
struct Dial
{
    std::vector<Call> dots;   // in drawing order, glows left out
    std::vector<bool> lit;
    Call body;
    std::vector<Call> pointer;
    // Opacity of the renderer's fill once painting has finished. It shows whether the fade used
    // for a disabled knob's body leaks into later drawing.
    float opacityAfter = 0.0f;
};

Dial drawDial (int size, float position, bool bipolar, bool enabled, juce::Colour accent = juce::Colour (0xffb18cffu))
{
    ui::TrestleLook look;
    juce::Component parent;
    juce::Slider slider;
    parent.addAndMakeVisible (slider);
    slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    if (bipolar)
        slider.getProperties().set ("bipolar", true);
    parent.setEnabled (enabled);   // a disabled parent disables the knob too

    Canvas canvas (size, size);
    const auto pi = juce::MathConstants<float>::pi;
    // The angles run clockwise from straight up, so this is a 270 degree sweep from lower left to
    // lower right with its middle at 2 pi.
    look.drawRotarySlider (canvas.g, 0, 0, size, size, position, 1.25f * pi, 2.75f * pi, slider);

    Dial dial;
    const auto litColour = accent.interpolatedWith (ui::colours::lamp, 0.55f);
    // The body image separates the two kinds of path: small ones before it are dots, and those
    // after it belong to the pointer. Drawing the pointer before the body would leave the pointer
    // list empty.
    bool seenBody = false;
    for (const auto& c : canvas.recorder.calls)
    {
        if (c.kind == Call::Kind::image)
        {
            dial.body = c;
            seenBody = true;
        }
        else if (c.kind == Call::Kind::path && seenBody)
        {
            dial.pointer.push_back (c);
        }
        else if (c.kind == Call::Kind::path && c.bounds.getWidth() < 3.0f)
        {
            dial.dots.push_back (c);
            // Exact comparison: a lit dot in a slightly different shade would count as unlit.
            dial.lit.push_back (c.colour == litColour);
        }
    }
    dial.opacityAfter = canvas.recorder.fill.getOpacity();
    return dial;
}

std::set<size_t> litIndices (const Dial& dial)
{
    std::set<size_t> out;
    for (size_t i = 0; i < dial.lit.size(); ++i)
        if (dial.lit[i])
            out.insert (i);
    return out;
}

// Both ends are included: range (0, 5) holds six indices.
std::set<size_t> range (size_t from, size_t to)
{
    std::set<size_t> out;
    for (auto i = from; i <= to; ++i)
        out.insert (i);
    return out;
}
} // namespace

TEST (RotaryLook, DotCountDependsOnTheRadius)
{
    struct Case
    {
        int size;
        size_t dots;
    };
    // With R = size / 2 - 3, size 74 gives 34 and 11 dots, while 76 gives 35 and 21 dots, so the
    // first two rows pin the switch between those radii.
    for (const auto& c : { Case { 76, 21 }, Case { 74, 11 }, Case { 40, 11 }, Case { 162, 21 } })
    {
        SCOPED_TRACE (c.size);
        const auto dial = drawDial (c.size, 0.3f, false, true);
        ASSERT_EQ (dial.dots.size(), c.dots);

        const auto n = c.dots;
        for (size_t i = 0; i < n; ++i)
        {
            // The first, middle and last dots are larger. Both counts are odd, so n / 2 is the
            // true middle: 5 of 11, or 10 of 21.
            const auto big = i == 0 || i == n / 2 || i == n - 1;
            EXPECT_NEAR (dial.dots[i].bounds.getWidth(), big ? 2.8f : 2.0f, 1e-3) << "dot " << i;
        }

        // The first dot sits at the start angle (lower left), on the radius R - 1.5.
        const auto R = (float) c.size * 0.5f - 3.0f;
        const auto first = dial.dots[0].bounds.getCentre();
        const auto half = (float) c.size / 2.0f;
        // Sine and cosine are both about -0.707 here, which puts the dot left of and below the
        // centre. For size 76 the radius is 33.5 and the dot sits near (14.3, 61.7).
        EXPECT_NEAR (first.x, half + (R - 1.5f) * std::sin (1.25f * juce::MathConstants<float>::pi), 1e-3);
        EXPECT_NEAR (first.y, half - (R - 1.5f) * std::cos (1.25f * juce::MathConstants<float>::pi), 1e-3);
    }
}

TEST (RotaryLook, LitDotsRunFromTheZeroPointToTheValue)
{
    struct Case
    {
        const char* name;
        float position;
        bool bipolar, enabled;
        std::set<size_t> lit;
    };
    // With 11 dots, dot i stands for position i / 10. Bipolar knobs light from the middle, so 0.25
    // lights dots 3, 4 and 5 (0.3 to 0.5) but not dot 2 at 0.2. At the zero point nothing is lit,
    // not even the dot standing there.
    const Case cases[] = {
        { "unipolar at 0", 0.0f, false, true, {} },
        { "unipolar just above the dead zone", 0.005f, false, true, { 0 } },
        { "unipolar at 0.5", 0.5f, false, true, range (0, 5) },
        { "unipolar at 1", 1.0f, false, true, range (0, 10) },
        { "bipolar at the centre", 0.5f, true, true, {} },
        { "bipolar at 0.25", 0.25f, true, true, { 3, 4, 5 } },
        { "bipolar at 1", 1.0f, true, true, range (5, 10) },
        { "disabled", 0.7f, false, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Size 60 gives R = 27, which keeps the knob in the 11-dot layout that the table assumes.
        const auto dial = drawDial (60, c.position, c.bipolar, c.enabled);
        ASSERT_EQ (dial.dots.size(), 11u);
        EXPECT_EQ (litIndices (dial), c.lit);

        for (size_t i = 0; i < dial.dots.size(); ++i)
        {
            if (! dial.lit[i])
            {
                EXPECT_EQ (dial.dots[i].colour, ui::plateInk().withAlpha ((juce::uint8) 0x73)) << "dot " << i;
            }
        }
    }
}

TEST (RotaryLook, BodyAndPointerFollowValueAndEnablement)
{
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        // Position 0.5 points straight up: the angle is 2 pi.
        const auto dial = drawDial (100, 0.5f, false, enabled);
        // R is 100 / 2 - 3 and K comes to 29.14. The 320 px body image is drawn 3.2 K wide, so 100
        // of its pixels span one K.
        const auto R = 47.0f, K = 0.62f * R;

        EXPECT_EQ (dial.body.image.getWidth(), 320);
        EXPECT_NEAR (dial.body.bounds.getWidth(), 3.2f * K, 1e-3);
        EXPECT_NEAR (dial.body.bounds.getCentreX(), 50.0f, 1e-3);
        EXPECT_NEAR (dial.body.bounds.getCentreY(), 50.0f, 1e-3);
        EXPECT_NEAR (dial.body.colour.getFloatAlpha(), enabled ? 1.0f : 0.6f, 0.01f);
        // Must hold for the disabled knob too, whose body is drawn at 0.6: the painter has to
        // restore full opacity before it returns.
        EXPECT_FLOAT_EQ (dial.opacityAfter, 1.0f);

        ASSERT_EQ (dial.pointer.size(), 2u);
        const auto ink = enabled ? skinStore().pointerInk : ui::colours::dim;
        // Here 0.07 K is about 2.04, so the 1.8 minimum is not what decides the thickness at this
        // size.
        const auto thickness = std::max (1.8f, 0.07f * K);
        for (const auto& line : dial.pointer)
            EXPECT_EQ (line.colour, ink);

        // Cap line from 0.14 K to 0.9 K above the centre; rim line from 1.04 K to 1.24 K.
        EXPECT_NEAR (dial.pointer[0].bounds.getCentreX(), 50.0f, 1e-3);
        EXPECT_NEAR (dial.pointer[0].bounds.getY(), 50.0f - 0.9f * K, 1e-3);
        EXPECT_NEAR (dial.pointer[0].bounds.getBottom(), 50.0f - 0.14f * K, 1e-3);
        EXPECT_NEAR (dial.pointer[0].bounds.getWidth(), thickness, 1e-3);
        EXPECT_NEAR (dial.pointer[1].bounds.getY(), 50.0f - 1.24f * K, 1e-3);
        EXPECT_NEAR (dial.pointer[1].bounds.getBottom(), 50.0f - 1.04f * K, 1e-3);
        EXPECT_NEAR (dial.pointer[1].bounds.getWidth(), 0.85f * thickness, 1e-3);
    }
}

//==============================================================================
TEST (LookAndFeel, ValueBoxesAndLabelsUseThePlateInkAndTheUiFont)
{
    ui::TrestleLook look;
    juce::Slider slider;
    // The look hands over a newly made label that the caller must delete, hence the unique_ptr.
    std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), ui::plateInk().withAlpha ((juce::uint8) 0xd9));
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);

    juce::Label label ("label", "text");
    label.setFont (ui::uiFont (30.0f, true));
    // The label's own 30 px bold font is set to show that the look ignores it and returns its
    // fixed one.
    EXPECT_EQ (look.getLabelFont (label), ui::uiFont (12.5f, false));

    // Components drawn through the look take its colours.
    juce::ComboBox combo;
    combo.setLookAndFeel (&look);
    EXPECT_EQ (combo.findColour (juce::ComboBox::arrowColourId), ui::colours::copper);
    EXPECT_EQ (combo.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff111112u));
    // Detached while both objects still exist, since JUCE requires a look to outlive its use by
    // components.
    combo.setLookAndFeel (nullptr);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), ui::colours::copper.withAlpha ((juce::uint8) 0x4c));
    EXPECT_EQ (look.findColour (juce::TooltipWindow::outlineColourId), ui::colours::copper.withAlpha ((juce::uint8) 0x80));
    EXPECT_EQ (look.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
}
