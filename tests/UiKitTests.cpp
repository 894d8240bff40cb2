// Palette, skin inks, fonts, plate lettering and the rack furniture painters.

#include "UiKitTestSupport.h"
#include "dsp/LaneTables.h"

#include <gtest/gtest.h>

#include <cmath>

using kittest::Call;
using kittest::Canvas;

namespace
{
// Restores the process-wide skin record after a test that changes it.
struct SkinScope
{
    // Copies the whole record, so a test may change any field. The destructor puts it back even
    // when a failing ASSERT leaves the test early.
    SkinScope() : saved (skinStore()) {}
    ~SkinScope() { skinStore() = saved; }
    ui::RackSkin saved;
};

// Width of one line of text with its spaces counted, rounded up to whole pixels. The section tests
// build their limits from it, so a difference of a single pixel decides which side of a limit a
// width falls on.
float measured (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// Picks the runs whose colour matches exactly, alpha included. This drops the shadow that
// plateText() draws first, so one piece of lettering gives one run.
std::vector<kittest::TextRun> runsIn (const Canvas& canvas, juce::Colour colour)
{
    std::vector<kittest::TextRun> out;
    for (const auto& run : kittest::textRuns (canvas.recorder.calls))
        if (run.colour == colour)
            out.push_back (run);
    return out;
}
} // namespace

//==============================================================================
TEST (Skin, PlateInksFollowTheRackFlag)
{
    SkinScope scope;

    // A default record stands for the skin with the rack flag off, where the plate inks equal the
    // ordinary text colours.
    skinStore() = ui::RackSkin {};
    EXPECT_EQ (ui::plateInk(), juce::Colour (0xffeee2c9u));
    EXPECT_EQ (ui::plateInkDim(), juce::Colour (0xffa69a87u));
    EXPECT_EQ (ui::plateInk(), ui::colours::text);
    EXPECT_EQ (ui::plateInkDim(), ui::colours::dim);

    skinStore() = kittest::rackSkin();
    EXPECT_EQ (ui::plateInk(), juce::Colour (0xfffff0f0u));
    EXPECT_EQ (ui::plateInkDim(), juce::Colour (0xffd8a8aeu));

    // With the flag off the record's inks are ignored, whatever they hold.
    skinStore().rack = false;
    EXPECT_EQ (ui::plateInk(), ui::colours::text);
    EXPECT_EQ (ui::plateInkDim(), ui::colours::dim);

    // Compares addresses, not contents: the unqualified name used in these tests must reach the
    // same object as the one in ui.
    EXPECT_EQ (&skinStore(), &ui::skinStore()) << "one record for the whole process";
}

TEST (Palette, LaneColoursInLaneOrder)
{
    // The position in this table is the lane index, so swapping two lanes fails even if the set of
    // colours stays the same.
    const juce::uint32 expected[] = { 0xFFFFA53Cu, 0xFFFF7AB0u, 0xFFC79BF2u, 0xFFD9B98Cu, 0xFF8CBCFFu, 0xFF6FD3F5u,
                                      0xFF7FDCA6u, 0xFFFF6B5Bu, 0xFFD8E26Au, 0xFFEEE2C9u, 0xFFFFB347u, 0xFFA8ECF2u };
    for (int lane = 0; lane < 12; ++lane)
        EXPECT_EQ (ui::laneColour (lane), juce::Colour (expected[lane])) << kal::laneInfo (lane).name;
}

TEST (Fonts, EngravedIsTheUiFontWithExtraTracking)
{
    // With no tracking the two fonts must be fully equal, not just alike in size and weight.
    EXPECT_EQ (ui::engraved (10.0f, true, 0.0f), ui::uiFont (10.0f, true));

    struct Case
    {
        float size;
        bool bold;
        float kerning;
    };
    for (const auto& c : { Case { 14.0f, true, 0.3f }, Case { 9.5f, false, 0.06f }, Case { 17.0f, true, 0.42f } })
    {
        const auto f = ui::engraved (c.size, c.bold, c.kerning);
        EXPECT_FLOAT_EQ (f.getHeight(), c.size);
        EXPECT_EQ (f.isBold(), c.bold);
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), c.kerning);
        EXPECT_EQ (f.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        // Taking the tracking off again must give back the plain font, which shows that engraved()
        // changes nothing else.
        EXPECT_EQ (f.withExtraKerningFactor (0.0f), ui::uiFont (c.size, c.bold));
    }
    EXPECT_FALSE (ui::uiFont (12.5f, false).isBold());
}

//==============================================================================
TEST (PlateText, DrawsAShadowOnePixelBelowThenTheLettering)
{
    Canvas canvas (220, 40);
    const auto font = ui::engraved (14.0f, true, 0.2f);
    const juce::Colour ink (0xff3366ccu);
    ui::plateText (canvas.g, "ABC", { 10, 5, 180, 20 }, juce::Justification::centredLeft, font, ink);

    const auto runs = kittest::textRuns (canvas.recorder.calls);
    // Both passes draw the same glyphs back to back; textRuns() splits them only because the
    // colour changes. An ink equal to the shadow colour would merge them into one run.
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[0].colour, juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    EXPECT_EQ (runs[1].colour, ink);
    EXPECT_EQ (runs[0].glyphs, kittest::glyphsOf (font, "ABC"));
    EXPECT_EQ (runs[1].glyphs, runs[0].glyphs);
    // Run 0 is the shadow, drawn first so that the lettering covers it. Its y is one larger, which
    // is one pixel lower on screen, with x unchanged.
    for (size_t i = 0; i < runs[0].positions.size(); ++i)
    {
        EXPECT_FLOAT_EQ (runs[0].positions[i].x, runs[1].positions[i].x);
        EXPECT_FLOAT_EQ (runs[0].positions[i].y, runs[1].positions[i].y + 1.0f);
    }
    // The ink, not the shadow colour, stays set on the context afterwards.
    EXPECT_EQ (canvas.recorder.fill.colour, ink);
}

TEST (PlateText, CutsTooLongTextWithoutEllipsis)
{
    Canvas canvas (100, 30);
    const auto font = ui::uiFont (14.0f, false);
    ui::plateText (canvas.g, "ABCDEFGHIJ", { 0, 0, 40, 20 }, juce::Justification::centredLeft, font,
                   juce::Colours::white);

    const auto runs = kittest::textRuns (canvas.recorder.calls);
    ASSERT_EQ (runs.size(), 2u);
    const auto all = kittest::glyphsOf (font, "ABCDEFGHIJ");
    // Run 1 is the lettering on top; run 0 is its shadow.
    const auto& drawn = runs[1].glyphs;
    ASSERT_GT (drawn.size(), 0);
    // Guards the loop below: some letters must be drawn, yet fewer than all ten, or the 40 px box
    // would not have tested any cutting.
    ASSERT_LT (drawn.size(), all.size());
    for (int i = 0; i < drawn.size(); ++i)
        EXPECT_EQ (drawn[i], all[i]) << "the leading characters, unchanged";
    // An ellipsis made of dots would show up as the glyph for a full stop.
    EXPECT_FALSE (drawn.contains (kittest::glyphsOf (font, ".")[0]));
}

TEST (PlateText, EmptyTextDrawsNothingButLeavesFontAndColourSet)
{
    Canvas canvas (60, 30);
    const auto font = ui::engraved (11.0f, true, 0.3f);
    ui::plateText (canvas.g, {}, { 0, 0, 60, 30 }, juce::Justification::centred, font, juce::Colours::orange);

    EXPECT_TRUE (canvas.recorder.only (Call::Kind::glyph).empty());
    // Checked on the recorder as well as on Graphics, so the font must have reached the renderer
    // although no glyph did.
    EXPECT_EQ (canvas.recorder.font, font);
    EXPECT_EQ (canvas.g.getCurrentFont(), font);
    EXPECT_EQ (canvas.recorder.fill.colour, juce::Colours::orange);
    // The canvas starts fully transparent, so zero alpha means that nothing was painted at this
    // point.
    EXPECT_EQ (canvas.at (30, 15).getAlpha(), 0);
}

//==============================================================================
TEST (RackSlot, DrawsRimHoleLipAndAnOpaqueScrewBelowTheMiddle)
{
    Canvas canvas (40, 60);
    rackSlot (canvas.g, { 18.0f, 30.0f });

    const auto paths = canvas.recorder.only (Call::Kind::path);
    ASSERT_EQ (paths.size(), 3u);

    // Compares rectangles with a small tolerance, since path bounds come out of float arithmetic.
    const auto near = [] (juce::Rectangle<float> got, juce::Rectangle<float> want)
    {
        return std::abs (got.getX() - want.getX()) < 0.01f && std::abs (got.getY() - want.getY()) < 0.01f
            && std::abs (got.getWidth() - want.getWidth()) < 0.01f && std::abs (got.getHeight() - want.getHeight()) < 0.01f;
    };
    // The hole is 15 by 24 centred on (18, 30), so it starts at (10.5, 18). The rim is the same
    // shape one pixel higher, and the lip is a 9 px line centred on x = 18 at the hole's bottom
    // edge, y = 42.
    EXPECT_TRUE (near (paths[0].bounds, { 10.5f, 17.0f, 15.0f, 24.0f })) << paths[0].bounds.toString();
    EXPECT_EQ (paths[0].colour, juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    EXPECT_TRUE (near (paths[1].bounds, { 10.5f, 18.0f, 15.0f, 24.0f })) << paths[1].bounds.toString();
    EXPECT_EQ (paths[1].colour, juce::Colour (0xff060607u));
    EXPECT_TRUE (near (paths[2].bounds, { 13.5f, 42.0f, 9.0f, 1.0f })) << paths[2].bounds.toString();
    EXPECT_EQ (paths[2].colour, juce::Colours::white.withAlpha ((juce::uint8) 0x1f));

    const auto images = canvas.recorder.only (Call::Kind::image);
    ASSERT_EQ (images.size(), 1u);
    EXPECT_EQ (images[0].image.getWidth(), 56);
    EXPECT_NEAR (images[0].bounds.getCentreX(), 18.0f, 1e-3);
    // The screw sits two pixels below the slot's centre, 30 + 2 = 32, and its picture is scaled to
    // 6 / 0.33, about 18.2 px.
    EXPECT_NEAR (images[0].bounds.getCentreY(), 32.0f, 1e-3);
    EXPECT_NEAR (images[0].bounds.getWidth(), 6.0f / 0.33f, 1e-3);
    EXPECT_NEAR (images[0].bounds.getHeight(), 6.0f / 0.33f, 1e-3);
    // Images are drawn with the opacity of the current fill. The lip leaves white at alpha 0x1f,
    // about 12%, so the opacity has to be reset before the screw is drawn.
    EXPECT_EQ (images[0].colour.getAlpha(), 255) << "the screw is not faded by the lip's colour";

    // The hole stays dark around the screw head; the head itself is lit.
    EXPECT_LT (canvas.at (18, 19).getBrightness(), 0.1f);
    // The screw picture covers about y = 23 to 41. The dark sample at y = 19 is above it but
    // inside the hole, while this one falls on the head.
    EXPECT_GT (canvas.at (16, 29).getBrightness(), 0.3f);
}

//==============================================================================
TEST (Section, EmptyTitleDrawsOnlyTheTwoOutlines)
{
    Canvas canvas (300, 120);
    ui::paintSection (canvas.g, { 10, 20, 250, 90 }, {}, "ignored subtitle", juce::Colours::red);

    // Counts calls of every kind, so an accent bar or a subtitle drawn without a title would fail
    // here.
    ASSERT_EQ (canvas.recorder.calls.size(), 2u);
    const auto& rim = canvas.recorder.calls[0];
    const auto& edge = canvas.recorder.calls[1];
    EXPECT_EQ (rim.colour, juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    EXPECT_EQ (edge.colour, juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    // Outlines of (x + 0.5, y + 1.5) and (x + 0.5, y + 0.5), w - 1 by h - 1, one pixel thick.
    EXPECT_NEAR (rim.bounds.getY(), 21.0f, 0.01f);
    EXPECT_NEAR (edge.bounds.getY(), 20.0f, 0.01f);
    // A one pixel stroke reaches half a pixel to either side of its line. An outline 249 wide from
    // x = 10.5 therefore covers 10 to 260, exactly the section's own 250.
    EXPECT_NEAR (edge.bounds.getX(), 10.0f, 0.01f);
    EXPECT_NEAR (edge.bounds.getWidth(), 250.0f, 0.01f);
    EXPECT_NEAR (edge.bounds.getHeight(), 90.0f, 0.01f);
}

TEST (Section, TitleInCapitalsAfterAnAccentBar)
{
    SkinScope scope;
    // Ink colours are used below to find the lettering, so the skin is fixed first.
    skinStore() = kittest::rackSkin();

    Canvas canvas (300, 240);
    const juce::Colour accent (0xffb18cffu);
    ui::paintSection (canvas.g, { 10, 20, 250, 200 }, "echo", {}, accent);

    const auto paths = canvas.recorder.only (Call::Kind::path);
    // The two outlines come first, which makes the bar path number 2.
    ASSERT_EQ (paths.size(), 3u);
    EXPECT_EQ (paths[2].colour, accent.interpolatedWith (ui::plateInk(), 0.15f));
    // The bar starts 18 px in from the section's left edge: 10 + 18 = 28.
    EXPECT_NEAR (paths[2].bounds.getX(), 28.0f, 0.01f);
    EXPECT_NEAR (paths[2].bounds.getY(), 37.5f, 0.01f);
    EXPECT_NEAR (paths[2].bounds.getWidth(), 4.0f, 0.01f);
    EXPECT_NEAR (paths[2].bounds.getHeight(), 13.0f, 0.01f);

    const auto title = runsIn (canvas, ui::plateInk());
    ASSERT_EQ (title.size(), 1u);
    EXPECT_EQ (title[0].glyphs, kittest::glyphsOf (ui::engraved (14.0f, true, 0.3f), "ECHO"));
    EXPECT_FLOAT_EQ (title[0].font.getExtraKerningFactor(), 0.3f);
    // Here that is 10 + 30 = 40; the tolerance allows for small differences in glyph placement.
    EXPECT_NEAR (title[0].positions[0].x, 40.0f, 0.5f) << "title area starts at x + 30";
}

TEST (Section, CrowdedTitleFallsBackToTightTracking)
{
    const juce::String title = "RANDOM";
    // Always measured with the wide tracking, because that width decides which tracking is used.
    const auto tw = measured (ui::engraved (14.0f, true, 0.3f), title);

    struct Case
    {
        const char* name;
        int width;
        float kerning;
        bool lettersVisible;
    };
    // Wide tracking while tw <= (w - 36) - 14.
    const Case cases[] = {
        { "roomy", (int) tw + 120, 0.3f, true },
        { "exactly at the limit", (int) tw + 50, 0.3f, true },
        { "one pixel short", (int) tw + 49, 0.08f, true },
        { "narrower than 48: no title area", 40, 0.08f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Canvas canvas (400, 100);
        ui::paintSection (canvas.g, { 0, 0, c.width, 80 }, title, {}, juce::Colours::red);

        // Reads the last font set rather than a drawn run, so the choice can be checked even when
        // no letters are drawn.
        EXPECT_FLOAT_EQ (canvas.recorder.font.getExtraKerningFactor(), c.kerning);
        EXPECT_EQ (canvas.recorder.only (Call::Kind::path).size(), 3u) << "outlines and accent bar";
        const auto glyphs = canvas.recorder.only (Call::Kind::glyph);
        EXPECT_EQ (! glyphs.empty(), c.lettersVisible);
    }
}

TEST (Section, SubtitleIsDrawnWholeOrNotAtAll)
{
    SkinScope scope;
    skinStore() = kittest::rackSkin();

    const juce::String title = "SEQUENCE", subtitle = "click to paint";
    const auto tw = measured (ui::engraved (14.0f, true, 0.3f), title);
    // Measured in capitals because that is how the subtitle is drawn, as the glyph check below
    // shows.
    const auto sw = measured (ui::engraved (9.0f, true, 0.22f), subtitle.toUpperCase());
    // The subtitle starts 12 px after the title and must end by the title area's right end (x + w - 18).
    const auto exactFit = (int) (tw + sw) + 60;

    // The 60 px in exactFit are 30 before the title, 12 between title and subtitle and 18 after
    // it. One pixel less must drop the subtitle entirely instead of cutting it.
    for (const auto& [width, drawn] : { std::pair<int, bool> { exactFit + 40, true }, { exactFit, true }, { exactFit - 1, false } })
    {
        SCOPED_TRACE (width);
        Canvas canvas (700, 80);
        ui::paintSection (canvas.g, { 0, 0, width, 60 }, title, subtitle, juce::Colours::red);

        // The title and subtitle inks differ in this skin, so colour alone tells the two apart.
        const auto dim = runsIn (canvas, ui::plateInkDim());
        ASSERT_EQ (dim.size(), drawn ? 1u : 0u);
        if (drawn)
        {
            // Spaces advance the pen but draw no glyph.
            EXPECT_EQ (dim[0].glyphs, kittest::glyphsOf (ui::engraved (9.0f, true, 0.22f), "CLICKTOPAINT"));
            EXPECT_GE (dim[0].positions[0].x, 30.0f + tw + 12.0f - 0.5f);
        }
        EXPECT_EQ (runsIn (canvas, ui::plateInk()).size(), 1u) << "the title is always there";
    }
}

TEST (Section, TitleBandKeepsItsHeightInAShortSection)
{
    // Returns the y of the first glyph in the last run, which is the lettering and not its shadow.
    // With nothing drawn it returns -1, which fails the lower limit below.
    const auto baselineFor = [] (int height)
    {
        Canvas canvas (300, 300);
        ui::paintSection (canvas.g, { 0, 0, 250, height }, "master", {}, juce::Colours::red);
        const auto runs = kittest::textRuns (canvas.recorder.calls);
        return runs.empty() ? -1.0f : runs.back().positions[0].y;
    };

    const auto tall = baselineFor (224);
    EXPECT_GT (tall, 12.0f);
    EXPECT_LT (tall, 36.0f);
    // Heights 30 and 224 must give the same baseline, so the title is placed in a band of fixed
    // height and not centred in whatever height the section has.
    EXPECT_FLOAT_EQ (baselineFor (30), tall);
}
