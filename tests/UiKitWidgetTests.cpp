// The knob, the segmented selector and the level meter.

#include "UiKitTestSupport.h"

#include <gtest/gtest.h>

using kittest::Call;
using kittest::Canvas;
using kittest::mouseAt;

//==============================================================================
TEST (Knob, LayoutKeepsALabelBandAboveTheDialAndAValueBoxBelow)
{
    kittest::TinyProcessor processor;

    struct Case
    {
        int height, sliderTop, sliderHeight;
    };
    // The label band takes 18 px, and the slider gets the rest: 60 gives 18 and 42, 104 gives 18
    // and 86. At height 10 the band shrinks to the whole height, so the slider starts at 10 with
    // height 0, never a negative one.
    for (const auto& c : { Case { 60, 18, 42 }, Case { 10, 10, 0 }, Case { 104, 18, 86 } })
    {
        SCOPED_TRACE (c.height);
        ui::Knob knob (processor.state, "amount", "Amount", juce::Colours::red, false);
        knob.setSize (90, c.height);
        EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, c.sliderTop, 90, c.sliderHeight));
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
        EXPECT_EQ (knob.slider.getTextBoxWidth(), 90);
        EXPECT_TRUE (knob.slider.isTextBoxEditable());
    }
}

TEST (Knob, CarriesAccentAndBipolarFlagForTheLookAndFeel)
{
    kittest::TinyProcessor processor;

    // Both flag values are tried, so a knob that stored a constant would fail on one pass.
    for (const bool bipolar : { false, true })
    {
        ui::Knob knob (processor.state, "amount", "Amount", juce::Colour (0xff123456u), bipolar);
        EXPECT_EQ (knob.slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff123456u));
        EXPECT_EQ ((bool) knob.slider.getProperties()["bipolar"], bipolar);
        // A var holding the integer 1 would also pass the cast above, so the stored type is
        // checked separately.
        EXPECT_TRUE (knob.slider.getProperties()["bipolar"].isBool());

        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        const auto rotary = knob.slider.getRotaryParameters();
        // JUCE measures rotary angles clockwise from the top. 1.25 pi is 225 degrees, at the lower
        // left, and 2.75 pi is 135 degrees after a full turn, at the lower right, so the sweep is
        // 270 degrees with the gap at the bottom.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
        EXPECT_TRUE (rotary.stopAtEnd);
        EXPECT_EQ (knob.slider.getMouseDragSensitivity(), 220);
        EXPECT_FALSE (knob.slider.getVelocityBasedMode());
        EXPECT_TRUE (knob.slider.isVisible());
        EXPECT_EQ (knob.slider.getParentComponent(), &knob);
    }
}

TEST (Knob, DoubleClickAndAltClickReturnTheParameterToItsDefault)
{
    kittest::TinyProcessor processor;
    auto* parameter = processor.state.getParameter ("amount");
    ui::Knob knob (processor.state, "amount", "Amount", juce::Colours::red, false);
    // The size must be set before the centre is taken below, because the slider's bounds come from
    // the knob's layout.
    knob.setSize (80, 100);

    EXPECT_DOUBLE_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 100.0);

    const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();
    // The handlers are called directly, with no event dispatch. The second gesture is a plain
    // mouse-down with Alt held, which a juce::Slider treats as a reset when a click modifier is
    // set along with its double-click value.
    const std::function<void()> gestures[] = {
        [&] { knob.slider.mouseDoubleClick (mouseAt (knob.slider, centre, {}, 2)); },
        [&] { knob.slider.mouseDown (mouseAt (knob.slider, centre, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier)); },
    };

    for (const auto& gesture : gestures)
    {
        // The same knob serves both gestures, so the value is first moved off the default.
        // Otherwise the second gesture would start at 37 and prove nothing. The assertion also
        // shows that 0.8 of the 0 to 100 range has already reached the slider as 80.
        parameter->setValueNotifyingHost (0.8f);
        ASSERT_DOUBLE_EQ (knob.slider.getValue(), 80.0);

        // Created after the move to 0.8 and anew on each pass, so the counts cover one gesture
        // alone: exactly one begin and one matching end.
        kittest::HostLog host (*parameter);
        gesture();
        EXPECT_NEAR (processor.state.getRawParameterValue ("amount")->load(), 37.0f, 1e-4);
        EXPECT_NEAR (knob.slider.getValue(), 37.0, 1e-4);
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
    }
}

TEST (Knob, UnknownParameterGivesAFreeSlider)
{
    kittest::TinyProcessor processor;
    ui::Knob knob (processor.state, "no_such_id", "Free", juce::Colours::red, false);
    knob.setSize (60, 60);

    // With no parameter found there is nothing to attach to, and the slider keeps JUCE's own
    // default range of 0 to 10. No default value is known either, so the double-click below must
    // leave 7 alone.
    EXPECT_EQ (knob.attachment, nullptr);
    EXPECT_DOUBLE_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 10.0);
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());

    knob.slider.setValue (7.0);
    knob.slider.mouseDoubleClick (mouseAt (knob.slider, { 30, 20 }, {}, 2));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 7.0);
}

TEST (Knob, LabelIsEngravedInCapitalsAndDimsWhenDisabled)
{
    kittest::TinyProcessor processor;
    // This is a copy, not a reference. The loop below writes to the shared skin, and the copy has
    // to keep the values from before.
    const auto savedSkin = skinStore();

    struct Case
    {
        bool rack, enabled;
    };
    for (const auto& c : { Case { false, true }, Case { true, true }, Case { true, false } })
    {
        SCOPED_TRACE (juce::String (c.rack ? "rack " : "default ") + (c.enabled ? "enabled" : "disabled"));
        // The skin is set before the knob is built and painted, and the expected ink is read under
        // the same skin further down, so both sides of the comparison follow it.
        skinStore().rack = c.rack;
        ui::Knob knob (processor.state, "amount", "Swing", juce::Colours::red, false);
        knob.setSize (100, 90);
        knob.setEnabled (c.enabled);

        Canvas canvas (100, 90);
        knob.paint (canvas.g);
        const auto runs = kittest::textRuns (canvas.recorder.calls);
        // One label is drawn as two text runs. The checks use the second, which is painted last
        // and so lies on top.
        ASSERT_EQ (runs.size(), 2u);
        const auto expectedColour = c.enabled ? ui::plateInk().withAlpha ((juce::uint8) 0xe6)
                                              : ui::plateInkDim().withAlpha ((juce::uint8) 0x80);
        EXPECT_EQ (runs[1].colour, expectedColour);
        EXPECT_EQ (runs[1].font.isBold(), c.rack);
        EXPECT_EQ (runs[1].glyphs, kittest::glyphsOf (ui::engraved (10.0f, c.rack, 0.2f), "SWING"));
        EXPECT_LT (runs[1].positions[0].y, 16.0f) << "within the label band";
    }
    skinStore() = savedSkin;
}

//==============================================================================
TEST (Segmented, MapsPositionsToSegmentsAndClamps)
{
    kittest::TinyProcessor processor;
    ui::Segmented selector (*processor.state.getParameter ("rate"), { "1/8", "1/16", "1/32" }, juce::Colours::red);
    // At 151 px each segment is 50 px wide. The first boundary lies between x 50 and 51, the
    // second between 100 and 101, and the cases below test both sides of each.
    selector.setSize (151, 28);

    struct Case
    {
        int x, segment;
    };
    // The last two cases lie outside the component: -5 goes to the first segment and 200 to the
    // last, so a position never gives an index out of range.
    for (const auto& c : { Case { 0, 0 }, Case { 50, 0 }, Case { 51, 1 }, Case { 100, 1 }, Case { 101, 2 },
                           Case { 150, 2 }, Case { -5, 0 }, Case { 200, 2 } })
    {
        EXPECT_EQ (selector.segmentAt (c.x), c.segment) << "x " << c.x;

        selector.mouseMove (mouseAt (selector, { (float) c.x, 10.0f }));
        EXPECT_EQ (selector.hovered, c.segment) << "x " << c.x;
    }

    // Leaving must clear the hover to -1, meaning none. The clamping above would otherwise turn x
    // 300 into the last segment.
    selector.mouseExit (mouseAt (selector, { 300.0f, 10.0f }));
    EXPECT_EQ (selector.hovered, -1);
}

TEST (Segmented, ClickSendsOneGestureUnlessTheSegmentIsSelected)
{
    kittest::TinyProcessor processor;
    auto& parameter = *processor.state.getParameter ("rate");
    ui::Segmented selector (parameter, { "1/8", "1/16", "1/32" }, juce::Colours::red);
    selector.setSize (151, 28);
    EXPECT_EQ (selector.selected, 1) << "follows the parameter from the start";

    std::vector<int> changes;
    // Set after construction, so the list holds only changes made from here on and not the initial
    // selection.
    selector.onChange = [&changes] (int index) { changes.push_back (index); };
    kittest::HostLog host (parameter);

    // x 75 falls in segment 1, which is already selected. Such a click must not open an empty
    // gesture or repeat the value to the host.
    selector.mouseDown (mouseAt (selector, { 75.0f, 10.0f }));
    EXPECT_EQ (host.begins, 0);
    EXPECT_TRUE (host.values.empty());
    EXPECT_TRUE (changes.empty());

    selector.mouseDown (mouseAt (selector, { 120.0f, 10.0f }));
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    ASSERT_EQ (host.values.size(), 1u);
    // The host receives normalised values, so index 2 is converted by the parameter itself before
    // comparing.
    EXPECT_FLOAT_EQ (host.values[0], parameter.convertTo0to1 (2.0f));
    EXPECT_EQ (selector.selected, 2);
    EXPECT_EQ (changes, std::vector<int> { 2 });
}

TEST (Segmented, HostChangesMoveTheSelectionAndCallOnChange)
{
    kittest::TinyProcessor processor;
    auto& parameter = *processor.state.getParameter ("rate");
    ui::Segmented selector (parameter, { "1/8", "1/16", "1/32" }, juce::Colours::red);

    std::vector<int> changes;
    selector.onChange = [&changes] (int index) { changes.push_back (index); };

    // The selection starts at 1, so this order makes each step a real change. The selection is
    // read straight after each call, so the update must arrive synchronously.
    for (const int index : { 0, 2, 1 })
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) index));
        EXPECT_EQ (selector.selected, index);
    }
    EXPECT_EQ (changes, (std::vector<int> { 0, 2, 1 }));
}

TEST (Segmented, WithoutItemsIgnoresTheMouseAndPaintsOnlyTheBody)
{
    kittest::TinyProcessor processor;
    auto& parameter = *processor.state.getParameter ("rate");
    // With no items there is no valid index to hover or select, and no segment width to divide a
    // position by.
    ui::Segmented selector (parameter, {}, juce::Colours::red);
    selector.setSize (100, 28);
    kittest::HostLog host (parameter);

    selector.mouseMove (mouseAt (selector, { 10.0f, 10.0f }));
    selector.mouseDown (mouseAt (selector, { 90.0f, 10.0f }));
    EXPECT_EQ (selector.hovered, -1);
    EXPECT_EQ (host.begins, 0);

    Canvas canvas (100, 28);
    selector.paint (canvas.g);
    EXPECT_EQ (canvas.recorder.only (Call::Kind::path).size(), 2u) << "body and lower highlight";
    EXPECT_TRUE (canvas.recorder.only (Call::Kind::image).empty());
}

TEST (Segmented, PaintsPressedLitSelectionHoverAndCaptions)
{
    kittest::TinyProcessor processor;
    const juce::Colour accent (0xffb18cffu);
    ui::Segmented selector (*processor.state.getParameter ("rate"), { "1/8", "1/16", "1/32" }, accent);
    selector.setSize (151, 28);
    // One paint covers three states: segment 0 is idle, segment 1 is selected by the parameter's
    // default, and segment 2 is hovered. The two assertions guard this setup, since the indices
    // below rely on it.
    selector.mouseMove (mouseAt (selector, { 140.0f, 10.0f }));
    ASSERT_EQ (selector.selected, 1);
    ASSERT_EQ (selector.hovered, 2);

    Canvas canvas (151, 28);
    selector.paint (canvas.g);

    const auto lit = accent.interpolatedWith (ui::colours::lamp, 0.55f);
    const auto up = kittest::art (TavroArt::button_up_png, TavroArt::button_up_pngSize);
    const auto down = kittest::art (TavroArt::button_down_png, TavroArt::button_down_pngSize);

    // Nine pieces a segment; the first piece is each button's top-left corner.
    const auto pieces = canvas.recorder.only (Call::Kind::image);
    // Three segments of nine pieces make 27, so pieces 0, 9 and 18 open segments 0, 1 and 2.
    ASSERT_EQ (pieces.size(), 27u);
    EXPECT_TRUE (kittest::samePixels (pieces[0].image, up, 0, 0));
    EXPECT_TRUE (kittest::samePixels (pieces[9].image, down, 0, 0));
    // Shows that the two images differ at this corner, without which the match with the pressed
    // art would say little.
    EXPECT_FALSE (kittest::samePixels (pieces[9].image, up, 0, 0));
    EXPECT_TRUE (kittest::samePixels (pieces[18].image, up, 0, 0));
    // The art starts 1.5 px left of the face: the second face begins at 52.5, so its first piece
    // begins at 51.
    EXPECT_NEAR (pieces[9].bounds.getX(), 2.5f + 50.0f - 1.5f, 1e-3);

    // LED bar across the top of the selected face: (bx, 6, bw, 2) with bx = xi + iw / 4, bw = iw / 2.
    const auto xi = 52.5f, iw = 46.0f;
    bool foundBar = false, foundHover = false;
    // Other shapes are paths too, so the bar and the wash are picked out by colour and place. The
    // bar should start at 52.5 + 11.5 = 64 and be 23 wide; the wash should start at 102.5, the
    // third face.
    for (const auto& p : canvas.recorder.only (Call::Kind::path))
    {
        if (p.colour == lit && std::abs (p.bounds.getX() - (xi + 0.25f * iw)) < 0.01f)
        {
            foundBar = std::abs (p.bounds.getY() - 6.0f) < 0.01f && std::abs (p.bounds.getWidth() - 0.5f * iw) < 0.01f;
        }
        if (p.colour == juce::Colours::white.withAlpha ((juce::uint8) 0x0a))
            foundHover = std::abs (p.bounds.getX() - (2.5f + 100.0f)) < 0.01f;
    }
    EXPECT_TRUE (foundBar);
    EXPECT_TRUE (foundHover) << "hover wash on the hovered, unselected segment";

    // Captions, unchanged case: unlit dim, selected lit and sunk 1.5 px, hovered in text colour.
    std::vector<kittest::TextRun> captions;
    // Each caption also has a translucent black run, which is dropped here to leave one run per
    // segment in order.
    for (const auto& run : kittest::textRuns (canvas.recorder.calls))
        if (run.colour != juce::Colours::black.withAlpha ((juce::uint8) 0x8c))
            captions.push_back (run);
    ASSERT_EQ (captions.size(), 3u);
    EXPECT_EQ (captions[0].colour, ui::colours::dim);
    EXPECT_EQ (captions[1].colour, lit);
    EXPECT_EQ (captions[2].colour, ui::colours::text);
    EXPECT_EQ (captions[1].glyphs, kittest::glyphsOf (ui::engraved (10.5f, true, 0.1f), "1/16"));
    EXPECT_FLOAT_EQ (captions[1].positions[0].y - captions[0].positions[0].y, 1.5f);
    EXPECT_FLOAT_EQ (captions[2].positions[0].y, captions[0].positions[0].y);
}

//==============================================================================
namespace
{
// Paints a fresh meter at the given level and returns its filled rectangles, one per segment from
// left to right. The trough is drawn as a path and so does not appear among them.
std::vector<Call> meterSegments (float level, int width, int height = 18)
{
    ui::LevelMeter meter ("IN");
    meter.setSize (width, height);
    meter.level = level;
    Canvas canvas (width, height);
    meter.paint (canvas.g);
    return canvas.recorder.only (Call::Kind::rect);
}
} // namespace

TEST (LevelMeter, SegmentCountFollowsTheWidth)
{
    struct Case
    {
        int width, segments;
    };
    // The segments share the width to the right of x 28, at about 6 px each: 72 / 6 = 12 and 102 /
    // 6 = 17. At width 60 the remaining 32 px would hold only five, yet eight are expected, so
    // narrow meters get thinner segments instead of fewer.
    for (const auto& c : { Case { 100, 12 }, Case { 60, 8 }, Case { 130, 17 } })
        EXPECT_EQ (meterSegments (0.0f, c.width).size(), (size_t) c.segments) << "width " << c.width;

    const auto segments = meterSegments (0.0f, 100);
    // Each 6 px slot leaves a 1.6 px gap, half on either side, so the first segment starts at 28 +
    // 0.8. Vertically, 7 px centred in 18 leaves 5.5 above.
    EXPECT_NEAR (segments[0].bounds.getX(), 28.8f, 1e-3);
    EXPECT_NEAR (segments[0].bounds.getY(), 5.5f, 1e-3);
    EXPECT_NEAR (segments[0].bounds.getWidth(), 6.0f - 1.6f, 1e-3);
    EXPECT_NEAR (segments[0].bounds.getHeight(), 7.0f, 1e-3);
    EXPECT_NEAR (segments[11].bounds.getX(), 28.0f + 11 * 6.0f + 0.8f, 1e-3);
}

TEST (LevelMeter, LightsSegmentsAtOrBelowTheLevel)
{
    // The scale runs from -60 to +6, so twelve segments cover 5.5 each and are judged at their
    // middle: -60 + 5.5 / 2 = -57.25 for the first.
    const juce::Colour green (0xff9be06au), amber (0xffffb84du), red (0xffff4b3au);
    // Twelve segments at -57.25, -51.75, ... -7.75 (green), -2.25 (amber), +3.25 (red).
    std::vector<juce::Colour> colours (10, green);
    colours.push_back (amber);
    colours.push_back (red);

    struct Case
    {
        float level;
        size_t lit;
    };
    // A level equal to a segment's middle lights it: -2.25 lights eleven, while -2.3 stops at ten.
    // The end cases light none and all twelve.
    for (const auto& c : { Case { -60.0f, 0 }, Case { -57.25f, 1 }, Case { -2.3f, 10 }, Case { -2.25f, 11 },
                           Case { 3.25f, 12 }, Case { 6.0f, 12 } })
    {
        SCOPED_TRACE (c.level);
        const auto segments = meterSegments (c.level, 100);
        ASSERT_EQ (segments.size(), 12u);
        for (size_t i = 0; i < segments.size(); ++i)
        {
            // Unlit segments keep their own hue, darkened. For green, 0x9b is 155, and a quarter
            // of it truncates to 38, or 0x26.
            const auto expected = i < c.lit ? colours[i] : colours[i].darker (3.0f).withAlpha ((juce::uint8) 0x8c);
            EXPECT_EQ (segments[i].colour, expected) << "segment " << i;
        }
    }

    // Unlit green is each channel at a quarter, truncated, behind alpha 0x8c.
    EXPECT_EQ (green.darker (3.0f).withAlpha ((juce::uint8) 0x8c), juce::Colour (0x8c26381au));
}

TEST (LevelMeter, CaptionIsEngravedInTheDimInkAtTheLeft)
{
    ui::LevelMeter meter ("OUT");
    meter.setSize (130, 18);
    Canvas canvas (130, 18);
    meter.paint (canvas.g);

    const auto runs = kittest::textRuns (canvas.recorder.calls);
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[1].colour, ui::plateInkDim());
    EXPECT_EQ (runs[1].glyphs, kittest::glyphsOf (ui::engraved (9.5f, true, 0.12f), "OUT"));
    EXPECT_FLOAT_EQ (runs[1].positions[0].x, 0.0f);

    const auto trough = canvas.recorder.only (Call::Kind::path);
    ASSERT_EQ (trough.size(), 1u);
    EXPECT_EQ (trough[0].colour, juce::Colour (0xff070707u));
    // The trough extends 1 px past the segment strip on both sides: the strip runs from 28 to 130,
    // the trough from 27 to 131.
    EXPECT_NEAR (trough[0].bounds.getX(), 27.0f, 1e-3);
    EXPECT_NEAR (trough[0].bounds.getWidth(), 104.0f, 1e-3);
}
