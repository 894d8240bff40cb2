#include "PluginEditor.h"
#include "MouseEvents.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using kaltest::words;

// The grid at the size the editor gives it: rows 25 high from y = 26, cells from x = 138 to 1102.
struct GridFixture : ::testing::Test
{
    MorphProcessor processor;
    StepGrid grid { processor };
    std::vector<int> clickedLanes;

    GridFixture()
    {
        grid.setBounds (0, 0, 1112, 336);
        grid.onLaneClicked = [this] (int lane) { clickedLanes.push_back (lane); };
        processor.setCurrentProgram (0); // every cell unlit
    }

    juce::MouseEvent event (juce::Point<int> position, juce::Point<int> downPosition)
    {
        return kaltest::mouseEvent (grid, position.toFloat(), downPosition.toFloat());
    }

    // A press at the first point, drags through the others, and the release at the last.
    void stroke (std::initializer_list<juce::Point<int>> points)
    {
        const auto start = *points.begin();
        grid.mouseDown (event (start, start));
        for (auto p : points)
            grid.mouseDrag (event (p, start));
        grid.mouseUp (event (*(points.end() - 1), start));
    }

    // The centre of the cell of a lane and a step at 16 steps.
    static juce::Point<int> cellCentre (int lane, int step)
    {
        return { 138 + (int) (60.25f * (float) step + 30.0f), 26 + 25 * lane + 12 };
    }

    // The grid as it shows the processor's state after a refresh.
    juce::Image render()
    {
        grid.refresh();
        juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
        juce::Graphics g (image);
        grid.paintEntireComponent (g, false);
        return image;
    }
};

TEST_F (GridFixture, HitTestFollowsTheCellGeometryAtItsEdges)
{
    struct Case
    {
        int steps, x, y;
        bool hit;
        int lane, step;
    };
    const Case cases[] = {
        { 16, 138, 26, true, 0, 0 },      // first cell's top-left corner
        { 16, 137, 26, false, 0, 0 },     // label column
        { 16, 138, 25, false, 0, 0 },     // header row of step numbers
        { 16, 198, 30, true, 0, 0 },      // 198 < 138 + 60.25
        { 16, 199, 30, true, 0, 1 },
        { 16, 150, 50, true, 0, 0 },      // last pixel row of lane 0
        { 16, 150, 51, true, 1, 0 },
        { 16, 150, 325, true, 11, 0 },
        { 16, 150, 326, false, 0, 0 },    // below the last row
        { 16, 1101, 40, true, 0, 15 },
        { 16, 1102, 40, false, 0, 0 },    // cells end 10 pixels before the right edge
        { 32, 168, 40, true, 0, 0 },      // 168 < 138 + 30.125
        { 32, 169, 40, true, 0, 1 },
        { 32, 1101, 310, true, 11, 31 },
        { 4, 378, 40, true, 0, 0 },       // 241 per step
        { 4, 379, 40, true, 0, 1 },
    };

    for (const auto& c : cases)
    {
        kal::setPlain (processor.parameters.pattern.steps, (float) c.steps);
        int lane = -1, step = -1;
        const bool hit = grid.cellAt ({ c.x, c.y }, lane, step);
        EXPECT_EQ (hit, c.hit) << c.steps << " steps at " << c.x << "," << c.y;
        if (hit && c.hit)
        {
            EXPECT_EQ (lane, c.lane) << c.x << "," << c.y;
            EXPECT_EQ (step, c.step) << c.x << "," << c.y;
        }
    }
}

TEST_F (GridFixture, AGridTooSmallForCellsHitsNothing)
{
    grid.setBounds (0, 0, 140, 20);
    int lane = -1, step = -1;
    for (auto p : { juce::Point<int> { 0, 0 }, { 138, 10 }, { 139, 19 } })
        EXPECT_FALSE (grid.cellAt (p, lane, step)) << p.toString();
}

TEST_F (GridFixture, AClickTogglesOneCellAndSelectsItsLane)
{
    const auto before = words (processor);
    stroke ({ cellCentre (3, 5) });

    auto expected = before;
    expected[3] |= 1u << 5;
    EXPECT_EQ (words (processor), expected);
    EXPECT_EQ (clickedLanes, std::vector<int> { 3 });

    stroke ({ cellCentre (3, 5) });
    EXPECT_EQ (words (processor), before);
    EXPECT_EQ (clickedLanes, (std::vector<int> { 3, 3 }));
}

TEST_F (GridFixture, ADragPaintsOnlyTheRowItStartedIn)
{
    processor.pattern[4].store (1u << 2);
    // Along lane 4 from step 0 to 3, wandering into lanes 3 and 5 on the way, then back.
    stroke ({ cellCentre (4, 0), cellCentre (4, 1), cellCentre (3, 1), cellCentre (5, 2), cellCentre (4, 2),
              cellCentre (4, 3) });

    auto expected = std::array<uint32_t, 12> {};
    expected[4] = 0b1111u;
    EXPECT_EQ (words (processor), expected);
    EXPECT_EQ (clickedLanes, std::vector<int> { 4 }) << "a drag selects nothing further";
}

TEST_F (GridFixture, ADragThatStartsOnALitCellClears)
{
    processor.pattern[7].store (0b101101u);
    processor.pattern[8].store (0b111111u);
    stroke ({ cellCentre (7, 0), cellCentre (7, 1), cellCentre (7, 2), cellCentre (8, 3), cellCentre (7, 3) });

    EXPECT_EQ (processor.pattern[7].load(), 0b100000u);
    EXPECT_EQ (processor.pattern[8].load(), 0b111111u);
}

TEST_F (GridFixture, DragsOutsideAStrokeChangeNothing)
{
    // A press in the name column starts no stroke; neither does a drag after the release.
    grid.mouseDown (event ({ 60, 40 }, { 60, 40 }));
    grid.mouseDrag (event (cellCentre (0, 1), { 60, 40 }));
    grid.mouseUp (event (cellCentre (0, 1), { 60, 40 }));
    stroke ({ cellCentre (1, 0) });
    grid.mouseDrag (event (cellCentre (1, 1), cellCentre (1, 0)));

    auto expected = std::array<uint32_t, 12> {};
    expected[1] = 1u;
    EXPECT_EQ (words (processor), expected);
}

TEST_F (GridFixture, TheNameColumnSelectsALaneWithoutTouchingThePattern)
{
    processor.setCurrentProgram (1);
    const auto before = words (processor);

    struct Case
    {
        int x, y;
        int lane; // -1: nothing happens
    };
    const Case cases[] = {
        { 6, 38, -1 }, { 7, 38, 0 }, { 137, 38, 0 }, { 70, 26, 0 }, { 70, 51, 1 }, { 7, 325, 11 },
        { 70, 25, -1 }, // the step-number header
        { 70, 326, -1 }, // below the rows
    };

    for (const auto& c : cases)
    {
        clickedLanes.clear();
        stroke ({ { c.x, c.y } });
        EXPECT_EQ (clickedLanes, c.lane < 0 ? std::vector<int> {} : std::vector<int> { c.lane }) << c.x << "," << c.y;
        EXPECT_EQ (words (processor), before);
    }
}

//==============================================================================
juce::Colour pixel (const juce::Image& image, juce::Point<int> p)
{
    return image.getPixelAt (p.x, p.y);
}

int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

// The brightest pixel inside an area: enough to tell full-strength lettering from dimmed.
int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, brightness (image.getPixelAt (x, y)));
    return best;
}

TEST_F (GridFixture, ColumnsAreNumberedAndShadedInGroupsOfFour)
{
    kal::setPlain (processor.parameters.pattern.steps, 16.0f);
    processor.displayStep.store (-1);
    const auto image = render();

    // The gap between two cells, just inside the left edge of the column, in lane 2's row.
    auto gapPixel = [] (int step) { return juce::Point<int> ((int) std::ceil (138.0f + 60.25f * (float) step), 76); };
    auto numberArea = [] (int step) { return juce::Rectangle<int> ((int) (138.0f + 60.25f * (float) step), 10, 60, 14); };

    const int shadedGap = brightness (pixel (image, gapPixel (4)));
    const int plainGap = brightness (pixel (image, gapPixel (0)));
    const int barNumber = brightestIn (image, numberArea (0));
    const int otherNumber = brightestIn (image, numberArea (1));
    EXPECT_GT (shadedGap, plainGap);
    EXPECT_GT (barNumber, otherNumber + 60);

    for (int j = 0; j < 16; ++j)
    {
        const bool shaded = (j / 4) % 2 == 1;
        EXPECT_EQ (brightness (pixel (image, gapPixel (j))), shaded ? shadedGap : plainGap) << "step " << j + 1;
        const int number = brightestIn (image, numberArea (j));
        if (j % 4 == 0)
            EXPECT_GT (number, otherNumber + 60) << "step " << j + 1;
        else
            EXPECT_LT (number, barNumber - 60) << "step " << j + 1;
    }
}

TEST_F (GridFixture, NothingPlaysBeforeTheFirstStep)
{
    processor.setCurrentProgram (1);
    processor.displayStep.store (-1);
    processor.displayMask.store (0);
    const auto quiet = render();
    processor.displayMask.store (0xfffu);
    const auto masked = render();

    // With no step playing, the display mask shows nowhere: no glow, no outline, no column.
    for (int y = 0; y < quiet.getHeight(); ++y)
        for (int x = 0; x < quiet.getWidth(); ++x)
            ASSERT_EQ (quiet.getPixelAt (x, y), masked.getPixelAt (x, y)) << x << "," << y;

    processor.displayStep.store (5);
    const auto playing = render();
    const juce::Point<int> gapInColumn5 ((int) std::ceil (138.0f + 60.25f * 5.0f), 76);
    const auto tint = pixel (playing, gapInColumn5);
    const auto plain = pixel (quiet, gapInColumn5);
    EXPECT_GT (tint.getBlue() - plain.getBlue(), 8) << "the playing column takes a violet tint";
    EXPECT_GT (tint.getBlue(), tint.getGreen());
}

// Lane 0 is lit at step 3 and lane 2 is not; the display mask says whether each acts.
TEST_F (GridFixture, ChaosOutlinesMarkOnlyTheCellsWhereTheMaskContradictsThePattern)
{
    kal::setPlain (processor.parameters.pattern.steps, 16.0f);
    processor.pattern[0].store (1u << 3);
    processor.pattern[2].store (0);
    processor.displayStep.store (3);

    processor.displayMask.store (0b001u); // as written: lane 0 acts, lane 2 rests
    const auto asWritten = render();
    processor.displayMask.store (0b100u); // chaos switched lane 0 off and lane 2 on
    const auto flipped = render();

    auto cellArea = [] (int lane)
    {
        return juce::Rectangle<float> (138.0f + 3.0f * 60.25f, 26.0f + 25.0f * (float) lane, 60.25f, 25.0f)
            .getSmallestIntegerContainer();
    };
    auto dotArea = [] (int lane) { return juce::Rectangle<int> (12, 26 + 25 * lane + 5, 16, 16); };
    const juce::Rectangle<int> allowed[] = { cellArea (0), cellArea (2), dotArea (0), dotArea (2) };

    int changedInCells = 0;
    for (int y = 0; y < asWritten.getHeight(); ++y)
    {
        for (int x = 0; x < asWritten.getWidth(); ++x)
        {
            if (asWritten.getPixelAt (x, y) == flipped.getPixelAt (x, y))
                continue;
            const bool inside = std::any_of (std::begin (allowed), std::end (allowed),
                                             [x, y] (auto r) { return r.contains (x, y); });
            ASSERT_TRUE (inside) << "unexpected change at " << x << "," << y;
            changedInCells += cellArea (0).contains (x, y) || cellArea (2).contains (x, y) ? 1 : 0;
        }
    }
    EXPECT_GT (changedInCells, 0);

    // The outline's left side runs at the cell's x + 3, mid-height.
    const int outlineX = (int) (138.0f + 3.0f * 60.25f) + 3;
    const juce::Point<int> onLane0 (outlineX, 26 + 12), onLane2 (outlineX, 26 + 50 + 12);

    // An unlit cell that chaos switched on is outlined in the lane colour.
    const auto shuffle = ui::laneColour (2);
    const auto on = pixel (flipped, onLane2);
    EXPECT_NEAR (on.getRed(), shuffle.getRed(), 40);
    EXPECT_NEAR (on.getGreen(), shuffle.getGreen(), 40);
    EXPECT_NEAR (on.getBlue(), shuffle.getBlue(), 40);
    EXPECT_LT (brightness (pixel (asWritten, onLane2)), 120) << "no outline while the lane rests as written";

    // A lit cell that chaos switched off is outlined in its lane colour too, and no longer filled.
    const auto repeat = ui::laneColour (0);
    const auto off = pixel (flipped, onLane0);
    EXPECT_NEAR (off.getRed(), repeat.getRed(), 40);
    EXPECT_NEAR (off.getGreen(), repeat.getGreen(), 40);
    EXPECT_NEAR (off.getBlue(), repeat.getBlue(), 40);
}

namespace
{
// The WCAG contrast ratio of two opaque colours: 1 (the same) to 21 (black on white).
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace

// On every lane, GATE (whose colour is the text colour) included, both kinds of chaos change
// read against the cell they mark, and a step chaos switched off looks switched off.
TEST_F (GridFixture, ChaosChangesReadOnEveryLane)
{
    kal::setPlain (processor.parameters.pattern.steps, 16.0f);
    processor.displayStep.store (3);
    const float x0 = 138.0f + 3.0f * 60.25f;
    const int outlineX = (int) x0 + 3, middleX = (int) (x0 + 30.0f);

    for (int lane = 0; lane < 12; ++lane)
    {
        SCOPED_TRACE (kal::laneInfo (lane).name);
        const int y = 26 + 25 * lane + 12;
        const auto laneBit = 1u << (unsigned) lane;

        processor.pattern[(size_t) lane].store (0);
        processor.displayMask.store (0);
        const auto unlit = pixel (render(), { middleX, y });
        processor.pattern[(size_t) lane].store (1u << 3);
        processor.displayMask.store (laneBit);
        const auto lit = pixel (render(), { middleX, y });

        // Chaos switched the lit step off.
        processor.displayMask.store (0);
        const auto switchedOff = render();
        EXPECT_EQ (pixel (switchedOff, { middleX, 26 + 25 * lane + 5 }), unlit) << "filled as an unlit cell";
        EXPECT_GE (contrast (pixel (switchedOff, { outlineX, y }), unlit), 3.0) << "its outline reads";
        EXPECT_GE (contrast (pixel (switchedOff, { middleX, y }), unlit), 3.0) << "struck through";

        // Chaos switched an unlit step on.
        processor.pattern[(size_t) lane].store (0);
        processor.displayMask.store (laneBit);
        const auto switchedOn = render();
        EXPECT_GE (contrast (pixel (switchedOn, { outlineX, y }), unlit), 3.0) << "its outline reads";
        EXPECT_EQ (pixel (switchedOn, { middleX, y }), unlit) << "no strike: told apart from a step switched off";
        EXPECT_NE (lit, unlit);

        processor.pattern[(size_t) lane].store (0);
    }
}

TEST_F (GridFixture, PaintingCoversEveryPixelSoThePanelBehindCanBeSkipped)
{
    ASSERT_TRUE (grid.isOpaque());
    for (const auto size : { juce::Point<int> (1112, 336), { 401, 157 } })
    {
        grid.setSize (size.x, size.y);
        const auto image = render(); // onto a fully transparent image
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << "," << y << " at " << size.toString();
    }
}

TEST_F (GridFixture, TheSelectedLaneIsHighlightedBehindItsName)
{
    processor.selectedLane = 6;
    const auto image = render();
    const juce::Point<int> besideName6 (12, 26 + 25 * 6 + 3), besideName5 (12, 26 + 25 * 5 + 3);
    EXPECT_GT (brightness (pixel (image, besideName6)), brightness (pixel (image, besideName5)) + 20);
}
} // namespace
