/*
 * Draws the plug-in's panel and step grid, lays the controls out and passes clicks on to the
 * processor. The grid paints from `shown`, a snapshot of the processor's pattern, step and lane
 * mask; on each timer tick while the panel is on screen, refresh() compares a new snapshot with it
 * and repaints the columns and dots that differ. Mouse strokes write the processor's pattern words
 * directly and update the snapshot along with them. Choosing a lane rebuilds the two lane knobs,
 * which then need layoutLane() to get their bounds. A separate helper listens to the enclosing
 * window and puts its size back within the constrainer's limits.
 */
#include "PluginEditor.h"

#include "TavroArt.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
int clampLane (int lane)
{
    return juce::jlimit (0, kal::kNumLanes - 1, lane);
}

bool bitSet (uint32_t word, int bit)
{
    return ((word >> (unsigned) bit) & 1u) != 0;
}

// Clamps the size but not the position. Insets can exceed a small cell: one 3 px wide less 4 px of
// margin would be -1 px wide and comes out as 0.
juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, std::max (w, 0.0f), std::max (h, 0.0f) };
}

int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The -1 takes in the glyphs to the end of the line and `true` counts white space. Rounding up
    // keeps the last partly covered pixel inside the width.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// Sections place their controls below their title band; the grid starts a little higher.
constexpr int kSectionInset = 14;
constexpr int kControlsTop = 48;
constexpr int kGridTop = 44;
constexpr int kLaneKnobsTop = 70;
} // namespace

//==============================================================================
juce::Rectangle<float> StepGrid::Geometry::cell (int lane, int step) const
{
    // Neighbouring cells share an edge, so the grid has no dead strips for the mouse. The gaps
    // seen between cells come from the 2 px inset in paintLane().
    return { labelColumnEnd + (float) step * cellW, rowTop (lane), cellW, rowH };
}

juce::Rectangle<float> StepGrid::Geometry::column (int step) const
{
    return { labelColumnEnd + (float) step * cellW, y0, cellW, (float) kal::kNumLanes * rowH };
}

// takeFromProcessor() already reads through `processor`, so that member has to be declared ahead
// of `shown`: members are initialised in the order of their declaration.
StepGrid::StepGrid (MorphProcessor& owner) : processor (owner), shown (takeFromProcessor())
{
    // The bezel's opaque fill reaches past every edge, so the panel behind never needs painting.
    setOpaque (true);
}

int StepGrid::patternLength() const
{
    return processor.parameters.pattern.steps.get();
}

// The values are loaded one after another, not as one unit, so a snapshot can pair a new step with
// the previous mask. The next refresh() then finds the mask changed and repaints the playing
// column.
StepGrid::Shown StepGrid::takeFromProcessor() const
{
    Shown now;
    now.steps = patternLength();
    now.current = processor.displayStep.load();
    now.mask = processor.displayMask.load();
    for (size_t lane = 0; lane < now.pattern.size(); ++lane)
        now.pattern[lane] = processor.pattern[lane].load();
    return now;
}

// Hit tests go by the processor's present step count. Painting and refresh() use geometryFor
// (shown.steps) instead, so that what is drawn agrees with the snapshot.
StepGrid::Geometry StepGrid::geometry() const
{
    return geometryFor (patternLength());
}

// Leaves a 10 px margin around the rows and a header of up to 16 px for the step numbers. At the
// 1112 x 336 px that resized() gives the grid, usableH is 316, y0 is 26 and rowH is (316 - 16) /
// 12 = 25, so the rows end at 326. The columns run from labelColumnEnd to 1092 + 10 = 1102.
StepGrid::Geometry StepGrid::geometryFor (int steps) const
{
    const auto usableW = std::max ((float) getWidth() - 20.0f, 0.0f);
    const auto usableH = std::max ((float) getHeight() - 20.0f, 0.0f);
    const auto header = std::min (usableH, 16.0f);

    Geometry geo;
    geo.steps = steps;
    geo.y0 = header + 10.0f;
    geo.rowH = (usableH - header) / (float) kal::kNumLanes;
    // A step count of zero gives zero-width cells instead of a division by zero, and a grid
    // narrower than its name column gives zero instead of a negative width.
    geo.cellW = geo.steps > 0 ? std::max (usableW + 10.0f - labelColumnEnd, 0.0f) / (float) geo.steps : 0.0f;
    return geo;
}

// Writes lane and step only when it returns true. The left and top edges belong to a cell and the
// right and bottom ones do not, so a point on a shared edge goes to the cell right of it or below
// it.
bool StepGrid::cellAt (juce::Point<int> position, int& lane, int& step) const
{
    const auto geo = geometry();
    if (geo.steps <= 0)
        return false;

    const auto p = position.toFloat();
    for (int i = 0; i < kal::kNumLanes; ++i)
    {
        for (int j = 0; j < geo.steps; ++j)
        {
            const auto r = geo.cell (i, j);
            if (r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom())
            {
                lane = i;
                step = j;
                return true;
            }
        }
    }
    return false;
}

// Expects a lane and step that cellAt() has found; nothing is checked here, and a step of 32 or
// more would make the shift undefined.
void StepGrid::setCell (int lane, int step, bool lit)
{
    auto& word = processor.pattern[(size_t) lane];
    const auto bit = 1u << (unsigned) step;
    const auto old = word.load();
    const auto now = lit ? (old | bit) : (old & ~bit);
    word.exchange (now);
    // With the snapshot brought up to date here, the next refresh() sees no difference for this
    // cell. The repaint below is therefore the one that shows the edit.
    shown.pattern[(size_t) lane] = now;
    repaintColumn (geometryFor (shown.steps), step);
}

namespace
{
// A column's paint reaches a pixel or so past its cell edges (anti-aliasing), and its number sits
// above the rows.
juce::Rectangle<int> columnPaintArea (const StepGrid::Geometry& geo, int step)
{
    // repaintColumn() marks this rectangle and paint() tests the clip against it, so both must
    // keep using the same one. The 2 px on either side reach into the neighbours' rectangles,
    // which makes paint() redraw the adjacent columns as well and leaves no cut edges.
    const auto column = geo.column (step);
    return column.withTop (geo.y0 - 16.0f).expanded (2.0f, 0.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> namePaintArea (int height)
{
    return { 0, 0, (int) StepGrid::labelColumnEnd + 2, height };
}

// Gives no bit for -1 or for a step past 31, so callers can OR the results together unchecked and
// the shift stays defined.
uint32_t columnBit (int step)
{
    return step >= 0 && step < 32 ? 1u << (unsigned) step : 0u;
}

// The lanes whose dot glows: the lanes that act on the playing step.
uint32_t glowingDots (int current, uint32_t mask)
{
    return current >= 0 ? mask : 0u;
}
} // namespace

void StepGrid::repaintPart (juce::Rectangle<int> area)
{
    repaint (area);
    // The software renderer fills a shape within the bounding box of the area being repainted
    // and ends its last pixel column 1/256 px short. Marking the grid's right-hand pixel column
    // too keeps that box's right edge where a whole repaint has it, so a repainted part matches
    // a whole repaint to the bit.
    repaint (getLocalBounds().withTrimmedLeft (getWidth() - 1).withHeight (area.getBottom()).withTrimmedTop (area.getY()));
}

void StepGrid::repaintColumn (const Geometry& geo, int step)
{
    if (step >= 0 && step < geo.steps)
        repaintPart (columnPaintArea (geo, step));
}

void StepGrid::repaintDot (const Geometry& geo, int lane)
{
    // These numbers repeat the halo that paintRowName() draws, a 14 px circle at x = 13 and 3 px
    // above the dot, with 1 px added for anti-aliasing. Move or resize the halo and this rectangle
    // has to follow, or remains of the glow stay behind.
    const auto dotY = geo.rowTop (lane) + (geo.rowH - 8.0f) / 2.0f;
    repaintPart (juce::Rectangle<float> (13.0f, dotY - 3.0f, 14.0f, 14.0f).expanded (1.0f).getSmallestIntegerContainer());
}

void StepGrid::refresh()
{
    const auto now = takeFromProcessor();
    if (now.steps != shown.steps)
    {
        // A new step count changes the width of the columns, so no part of the old picture can be
        // kept.
        shown = now;
        repaint();
        return;
    }

    auto columns = 0u;
    // Both the column the playhead left and the one it entered need repainting: going from step 3
    // to step 4 sets bits 3 and 4, 0b11000.
    if (now.current != shown.current)
        columns |= columnBit (shown.current) | columnBit (now.current);
    if (now.mask != shown.mask)
        columns |= columnBit (now.current); // its chaos outlines
    // XOR leaves the steps that differ. Bit numbers are step numbers in each lane's word, so the
    // lanes can share one set of columns; bits beyond the step count are passed over by the loop
    // below.
    for (size_t lane = 0; lane < now.pattern.size(); ++lane)
        columns |= now.pattern[lane] ^ shown.pattern[lane];
    // Here the bit number is a lane, not a step. A lane that glows both before and after cancels
    // out and its dot is left alone.
    const auto dots = glowingDots (now.current, now.mask) ^ glowingDots (shown.current, shown.mask);
    // Replaced only after the comparisons above have read the old values, and before the repaints,
    // since paint() draws from `shown`.
    shown = now;

    const auto geo = geometryFor (shown.steps);
    for (int step = 0; step < geo.steps; ++step)
        if ((columns & columnBit (step)) != 0)
            repaintColumn (geo, step);
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        if (bitSet (dots, lane))
            repaintDot (geo, lane);
}

void StepGrid::mouseDown (const juce::MouseEvent& e)
{
    int lane = 0, step = 0;
    if (cellAt (e.getPosition(), lane, step))
    {
        // Called ahead of the first setCell(), so the listener still finds the pattern as it was
        // before the stroke.
        if (onStrokeStarted)
            onStrokeStarted();
        dragging = true;
        dragLane = lane;
        // The pressed cell decides for the whole stroke: starting on a lit step clears steps along
        // the drag, starting on a dark one lights them.
        paintValue = ! bitSet (processor.pattern[(size_t) lane].load(), step);
        setCell (lane, step, paintValue);

        if (onLaneClicked)
            onLaneClicked (lane);
        return;
    }

    // A press in the name column selects that row's lane without touching the pattern.
    const auto geo = geometry();
    // `dragging` stays false on this path, so moving the mouse on from a name paints nothing and
    // the release reports no stroke.
    const auto p = e.getPosition().toFloat();
    for (int i = 0; i < kal::kNumLanes; ++i)
    {
        if (geo.rowTop (i) <= p.y && p.y < geo.rowTop (i + 1) && 7.0f <= p.x && p.x < labelColumnEnd)
        {
            // The lane is selected before its menu is requested, so the menu's handler finds
            // processor.selectedLane already set to it.
            if (onLaneClicked)
                onLaneClicked (i);
            if (e.mods.isPopupMenu() && onLaneMenuRequested)
                onLaneMenuRequested (i);
            return;
        }
    }
}

void StepGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    int lane = 0, step = 0;
    // A stroke stays in the row where it began. Leaving that row or the grid merely pauses it, and
    // it goes on when the mouse comes back with the button still held.
    if (! cellAt (e.getPosition(), lane, step) || lane != dragLane)
        return;

    // Drag events come many times within one cell; a cell that already has the stroke's value is
    // neither written nor repainted again.
    if (bitSet (processor.pattern[(size_t) lane].load(), step) != paintValue)
        setCell (lane, step, paintValue);
}

void StepGrid::mouseUp (const juce::MouseEvent&)
{
    // The exchange clears the flag before the callback is looked at, so the stroke ends even when
    // no listener is set, and a release that follows no stroke is not reported.
    if (std::exchange (dragging, false) && onStrokeEnded)
        onStrokeEnded();
}

//==============================================================================
void StepGrid::paint (juce::Graphics& g)
{
    const auto geo = geometryFor (shown.steps);
    well.draw (g, { getWidth(), getHeight() }, 0, [this] (juce::Graphics& layer) { paintBackground (layer); });

    // Only what meets the area being repainted: a tick repaints a column or two.
    auto columns = 0u;
    for (int step = 0; step < geo.steps; ++step)
        if (g.clipRegionIntersects (columnPaintArea (geo, step)))
            columns |= columnBit (step);
    const bool names = g.clipRegionIntersects (namePaintArea (getHeight()));

    // Column shading and the playing column's tint lie beneath the cells, so they have to be drawn
    // before the lanes.
    paintColumns (g, geo, columns);
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        paintLane (g, geo, lane, columns, names);
}

void StepGrid::paintBackground (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Bezel: a faint light rim one pixel below a dark frame. The opaque well drawn next hides all
    // of it but the well's rounded corners and its anti-aliased outermost pixels, so the bezel is
    // only filled there (this runs on every tick).
    constexpr int wellCorner = 6;
    {
        // The enclosing braces matter: the saved state is restored at their end. Without that, the
        // clip set below would also cut the well's own fills down to the corners and edge pixels.
        const juce::Graphics::ScopedSaveState saved (g);
        const auto bounds = getLocalBounds();
        const int right = getWidth() - wellCorner, bottom = getHeight() - wellCorner;
        juce::RectangleList<int> showing;
        for (const auto& corner : { juce::Point<int> (0, 0), { right, 0 }, { 0, bottom }, { right, bottom } })
            showing.add ({ corner.x, corner.y, wellCorner, wellCorner });
        showing.add (bounds.withWidth (1));
        showing.add (bounds.withTrimmedLeft (getWidth() - 1));
        showing.add (bounds.withHeight (1));
        showing.add (bounds.withTrimmedTop (getHeight() - 1));
        g.reduceClipRegion (showing);

        // Anti-aliasing leaves the fills' right-hand pixels a shade short of opaque; an opaque
        // backing keeps the grid truly opaque there.
        g.fillAll (juce::Colour (0xff050605u));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (-3.0f, -2.0f, w + 6.0f, h + 6.0f, 8.0f);
        g.setColour (juce::Colour (0xff050605u));
        g.fillRoundedRectangle (-3.0f, -3.0f, w + 6.0f, h + 6.0f, 8.0f);
    }

    // The top colour moves 5 percent of the way to the skin's grid tint, which is read while
    // painting. The skin must therefore be installed before the first paint.
    const auto top = juce::Colour (0xff0b0807u).interpolatedWith (ui::skinStore().gridTint, 0.05f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, juce::Colour (0xff030303u), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, (float) wellCorner);

    // A shadow under the top edge: black at 0xb2 / 255, about 70 percent, fading to nothing within
    // 12 px.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0xb2), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 12.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, 12.0f, 6.0f);
}

void StepGrid::paintColumns (juce::Graphics& g, const Geometry& geo, uint32_t columns) const
{
    const int current = shown.current;
    g.setFont (ui::uiFont (10.0f, true));

    for (int j = 0; j < geo.steps; ++j)
    {
        if ((columns & columnBit (j)) == 0)
            continue;

        const auto column = geo.column (j);

        // Every second group of four steps is shaded so that bars read at a glance.
        if ((j & 4) != 0)
        {
            // Bit 2 of the index is set for steps 4 to 7, 12 to 15, 20 to 23 and 28 to 31, counted
            // from 0.
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));
            g.fillRect (column);
        }

        if (j == current)
        {
            g.setColour (kAccent.withAlpha ((juce::uint8) 0x21));
            g.fillRect (column);
            // Left set for the step number, which drawText() below draws in the current colour.
            g.setColour (kAccent);
        }
        else
        {
            // The first step of each group of four has its number at full strength, the other
            // three at 0x73 / 255, about 45 percent.
            g.setColour (j % 4 == 0 ? ui::colours::dim : ui::colours::dim.withAlpha ((juce::uint8) 0x73));
        }

        g.drawText (juce::String (j + 1), juce::Rectangle<float> (column.getX(), geo.y0 - 16.0f, geo.cellW, 14.0f),
                    juce::Justification::centred, true);
    }
}

void StepGrid::paintRowName (juce::Graphics& g, const Geometry& geo, int lane, juce::Colour colour, bool glowing) const
{
    // The selection comes straight from the processor and is not part of the snapshot, so
    // refresh() does not notice when it changes. Whoever sets it has to repaint the grid.
    const bool selected = lane == processor.selectedLane;
    const auto y = geo.rowTop (lane);
    const auto rowH = geo.rowH;

    if (selected)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x24));
        g.fillRoundedRectangle (nonNegative (10.0f, y + 1.0f, 120.0f, rowH - 2.0f), 4.0f);
    }

    const auto dotY = y + (rowH - 8.0f) / 2.0f;
    if (glowing)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x59));
        // The halo spans x = 13 to 27 and the dot 16 to 24, so both are centred on 20. The halo
        // goes first because the dot lies on top of it.
        g.fillEllipse (13.0f, dotY - 3.0f, 14.0f, 14.0f);
        g.setColour (colour);
    }
    else
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x59));
    }
    g.fillEllipse (16.0f, dotY, 8.0f, 8.0f);

    g.setColour (selected ? ui::colours::text : ui::colours::text.withAlpha ((juce::uint8) 0xc7));
    g.setFont (ui::engraved (11.0f, true, 0.14f));
    g.drawText (kal::laneInfo (lane).name, nonNegative (30.0f, y, 100.0f, rowH), juce::Justification::centredLeft, true);
}

void StepGrid::paintLane (juce::Graphics& g, const Geometry& geo, int lane, uint32_t columns, bool withName) const
{
    const int current = shown.current;
    const auto colour = ui::laneColour (lane);
    const bool active = bitSet (shown.mask, lane);

    if (withName)
        paintRowName (g, geo, lane, colour, current >= 0 && active);

    const auto word = shown.pattern[(size_t) lane];
    for (int j = 0; j < geo.steps; ++j)
    {
        if ((columns & columnBit (j)) == 0)
            continue;

        const bool lit = bitSet (word, j);
        // In the playing column, the cells whose outcome chaos turned around.
        const bool chaosChanged = j == current && lit != active;
        // The pattern says what was asked for, the mask what acts. Lit with its mask bit clear
        // means chaos switched the step off; dark with the bit set means it switched the step on.
        // With no playing step, `current` matches no column and nothing is outlined.
        const bool switchedOff = chaosChanged && lit;
        const auto cell = geo.cell (lane, j);
        const auto r = nonNegative (cell.getX() + 2.0f, cell.getY() + 2.0f, cell.getWidth() - 4.0f, cell.getHeight() - 4.0f);

        // A step chaos switched off is shown off: unlit, its outline in the lane colour, struck
        // through. A step chaos switched on keeps the unlit fill with the lane-coloured outline.
        if (lit && ! switchedOff)
        {
            g.setColour (colour.withAlpha (j == current ? (juce::uint8) 0xff : (juce::uint8) 199));
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
            g.drawLine (r.getX() + 2.0f, r.getY() + 1.0f, r.getRight() - 2.0f, r.getY() + 1.0f, 1.0f);
        }
        else
        {
            g.setColour (juce::Colour (0xff1c1b1au));
            g.fillRoundedRectangle (r, 3.0f);
        }

        if (chaosChanged)
        {
            // The 1.6 px line is centred on its path and reaches 0.8 px outwards. The 1 px inset
            // keeps it within the cell's fill.
            const auto outline = nonNegative (r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, r.getHeight() - 2.0f);
            g.setColour (colour);
            g.drawRoundedRectangle (outline, 3.0f, 1.6f);
            if (switchedOff)
                g.drawLine (outline.getX() + 3.0f, outline.getBottom() - 3.0f, outline.getRight() - 3.0f,
                            outline.getY() + 3.0f, 1.6f);
        }
    }
}

//==============================================================================
WindowSizeKeeper::WindowSizeKeeper (juce::Component& c) : content (c) {}

// `window` reads as null once the window has been deleted, so this holds whichever of the two goes
// first.
WindowSizeKeeper::~WindowSizeKeeper()
{
    if (window != nullptr)
        window->removeComponentListener (this);
}

// Safe to call on any change of parent: nothing happens while the top-level window is the same
// one. The cast gives null when the top-level component is not a ResizableWindow, and the keeper
// then listens to nothing.
void WindowSizeKeeper::follow()
{
    auto* now = dynamic_cast<juce::ResizableWindow*> (content.getTopLevelComponent());
    if (now == window.getComponent())
        return;
    if (window != nullptr)
        window->removeComponentListener (this);
    window = now;
    if (window != nullptr)
        window->addComponentListener (this);
}

void WindowSizeKeeper::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    auto* constrainer = window != nullptr ? window->getConstrainer() : nullptr;
    if (! wasResized || constrainer == nullptr)
        return;

    const auto now = window->getBounds();
    auto allowed = now;
    // The present bounds serve as the old bounds and as the limits too. The flags say that the
    // bottom and right edges are being dragged, so a correction keeps the top left corner. Only
    // the size is compared afterwards; a change of position alone is left as it is.
    constrainer->checkBounds (allowed, now, now, false, false, true, true);
    if (allowed.getWidth() == now.getWidth() && allowed.getHeight() == now.getHeight())
        return;

    // Not from inside the resize that the window is still handing out.
    juce::MessageManager::callAsync ([keeper = juce::Component::SafePointer<juce::Component> (&content), this]
    {
        // The call arrives later from the message loop, when the content may be gone. `this` is
        // used only if the content still exists, so the keeper must live as long as that
        // component.
        if (keeper != nullptr)
            restore();
    });
}

void WindowSizeKeeper::restore()
{
    // A window manager that insists on its size (a tiling one) is not fought: a few goes back
    // within a second, then it keeps its way until the second is over.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // The second is counted from the first restore of a burst and does not slide along with later
    // ones.
    if (now - burstStart > 1000.0)
    {
        burstStart = now;
        restoresInBurst = 0;
    }
    // The fourth call raises the count to 4 and still goes through; the fifth makes it 5 and
    // returns. Restoring resizes the window and so can lead back here, which is why a limit is
    // needed.
    if (window == nullptr || ++restoresInBurst > 4)
        return;
    // Passing the window its own bounds makes the constrainer correct them.
    window->setBoundsConstrained (window->getBounds());
}

//==============================================================================
MorphEditor::MorphEditor (MorphProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      tooltips (std::make_unique<juce::TooltipWindow> (this, 600)),
      programBox (juce::String()),
      compareAttachment (owner.parameters.master.compare, compareButton),
      gainMatchAttachment (owner.parameters.master.gainMatch, gainMatchButton),
      grid (owner),
      rateSelector (owner.parameters.pattern.rate, juce::StringArray { "1/8", "1/16", "1/32" }, kAccent),
      stepsKnob (owner.parameters.pattern.steps, "Steps", kAccent, false),
      swingKnob (owner.parameters.pattern.swing, "Swing", kAccent, false),
      chaosKnob (owner.parameters.random.chaos, "Chaos", ui::colours::compare, false),
      inMeter ("IN"),
      outMeter ("OUT"),
      mixKnob (owner.parameters.master.mix, "Mix", ui::colours::master, false),
      outputKnob (owner.parameters.master.output, "Output", ui::colours::master, true)
{
    // Comes before the rest, because the drawing code takes its inks and tint from the skin store.
    installSkin();
    setLookAndFeel (&look);

    look.setColour (juce::ComboBox::backgroundColourId, ui::colours::well);
    look.setColour (juce::ComboBox::outlineColourId, ui::colours::border);
    look.setColour (juce::ComboBox::textColourId, ui::colours::text);
    look.setColour (juce::ComboBox::arrowColourId, kAccent);
    look.setColour (juce::PopupMenu::backgroundColourId, ui::colours::panel);
    look.setColour (juce::PopupMenu::textColourId, ui::colours::text);
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, kAccent.withAlpha ((juce::uint8) 0x40));
    look.setColour (juce::PopupMenu::highlightedTextColourId, ui::colours::text);

    setUpProgramBox();

    compareButton.setColour (juce::ToggleButton::tickColourId, ui::colours::compare);
    gainMatchButton.setColour (juce::ToggleButton::tickColourId, ui::colours::master);
    compareButton.setTooltip ("Hear the original sound");
    gainMatchButton.setTooltip ("Keep the output as loud as the input");

    grid.onLaneClicked = [this] (int lane) { selectLane (lane); };

    setUpButtons();
    setUpTooltips();
    addChildren();

    // The panel has one size. Fixed limits keep a host, a wrapper or a window manager (maximise,
    // tiling) from stretching it.
    setResizable (false, false);
    setResizeLimits (panelWidth, panelHeight, panelWidth, panelHeight);
    // This runs resized() while the lane knobs do not exist yet, so layoutLane() returns early
    // there. selectLane() below creates them and lays them out itself, using the laneArea that
    // resized() has just set.
    setSize (panelWidth, panelHeight);
    selectLane (processor.selectedLane);
    tools.attach();
    startTimer (timerPeriodMs);
}

MorphEditor::~MorphEditor()
{
    // Closes menus that are still open, so none is left on screen after its editor has gone.
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
    // `look` is a member and is destroyed with the editor; a component must not keep pointing to a
    // LookAndFeel that no longer exists.
    setLookAndFeel (nullptr);
}

void MorphEditor::installSkin()
{
    ui::RackSkin skin;
    skin.rack = true;
    skin.ink = juce::Colour (0xfffff0f0u);
    skin.inkDim = juce::Colour (0xffd8a8aeu);
    skin.nameInk = juce::Colour (0xffffd060u);
    skin.gridTint = juce::Colour (0xffff4fd8u);
    skin.pointerInk = juce::Colour (0xfff2ebdcu);
    ui::skinStore() = skin;
}

void MorphEditor::setUpProgramBox()
{
    // Item IDs are the program number plus 1, because a ComboBox uses ID 0 for "nothing selected".
    // Program 0 is therefore item 1; onChange subtracts the 1 again and followProgram() adds it.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        programBox.addItem (processor.getProgramName (i), i + 1);

    programBox.setTextWhenNothingSelected ("Presets");
    programBox.onChange = [this]
    {
        const int id = programBox.getSelectedId();
        if (id > 0)
            processor.setCurrentProgram (id - 1);
    };
    programBox.setTooltip ("Factory patterns to start from");
}

void MorphEditor::setUpButtons()
{
    for (auto* button : { &clearAllButton, &diceButton, &clearLaneButton, &newPatternButton, &newSoundsButton,
                          &surpriseButton, &backButton })
    {
        // These are toggle buttons used as push buttons: a click runs onClick but leaves no lit
        // state behind. COMPARE and GAIN MATCH are not in the list, since they show the state of a
        // parameter.
        button->setClickingTogglesState (false);
        button->setColour (juce::ToggleButton::tickColourId, kAccent);
    }
    // Has to follow the loop, which gives this button the accent colour like the others.
    surpriseButton.setColour (juce::ToggleButton::tickColourId, ui::colours::compare);

    clearAllButton.onClick = [this] { processor.clearAll(); };
    // The lane is looked up at the click, so the handler needs no change when another lane is
    // selected.
    diceButton.onClick = [this] { processor.randomizeLane (processor.selectedLane); };
    clearLaneButton.onClick = [this] { processor.clearLane (processor.selectedLane); };
    newPatternButton.onClick = [this] { processor.randomize (kal::RandomizeMode::newPattern); };
    newSoundsButton.onClick = [this] { processor.randomize (kal::RandomizeMode::newSounds); };
    surpriseButton.onClick = [this] { processor.randomize (kal::RandomizeMode::newPatternAndSounds); };
    backButton.onClick = [this] { processor.restoreBackup(); };
}

void MorphEditor::setUpTooltips()
{
    clearAllButton.setTooltip ("Empty the whole grid (BACK brings it back)");
    diceButton.setTooltip ("Write a new random pattern for this lane only");
    clearLaneButton.setTooltip ("Empty this lane");
    newPatternButton.setTooltip ("A new random pattern; keeps how each effect sounds");
    newSoundsButton.setTooltip ("New random settings for every effect; keeps the pattern");
    surpriseButton.setTooltip ("New pattern and new sounds");
    backButton.setTooltip ("Undo the last randomize");

    stepsKnob.slider.setTooltip ("Pattern length in steps");
    swingKnob.slider.setTooltip ("Delays every second step for a shuffled groove");
    chaosKnob.slider.setTooltip (
        "Live unpredictability: steps randomly flip and the effect settings wobble, so no two bars are the same");
}

// The two lane knobs are missing here because selectLane() makes and adds new ones each time.
void MorphEditor::addChildren()
{
    for (auto* child : std::initializer_list<juce::Component*> {
             &programBox, &compareButton, &gainMatchButton, &grid, &rateSelector, &stepsKnob, &swingKnob,
             &clearAllButton, &diceButton, &clearLaneButton, &newPatternButton, &newSoundsButton, &surpriseButton,
             &backButton, &chaosKnob, &inMeter, &outMeter, &mixKnob, &outputKnob })
        addAndMakeVisible (child);
}

//==============================================================================
void MorphEditor::selectLane (int lane)
{
    // The stored selection passes through here too when the editor opens, so a number outside the
    // lanes is brought to the nearest one before it is used as an index.
    lane = clampLane (lane);
    processor.selectedLane = lane;
    const auto& info = kal::laneInfo (lane);
    const auto colour = ui::laneColour (lane);

    const auto& knobs = processor.parameters.lanes[(size_t) lane];
    // A knob is tied to its parameter when it is built, so a change of lane needs new knobs.
    // Assigning deletes the old ones, and a deleted component removes itself from its parent.
    laneKnobA = std::make_unique<ui::Knob> (knobs.a, info.aName, colour, false);
    laneKnobB = std::make_unique<ui::Knob> (knobs.b, info.bName, colour, false);
    laneKnobA->slider.setTooltip (info.aTip);
    laneKnobB->slider.setTooltip (info.bTip);
    addAndMakeVisible (*laneKnobA);
    addAndMakeVisible (*laneKnobB);

    diceButton.setColour (juce::ToggleButton::tickColourId, colour);
    clearLaneButton.setColour (juce::ToggleButton::tickColourId, colour);

    layoutLane();
    // Moves the highlight on the row names, which refresh() would not pick up.
    grid.repaint();
    repaint (laneArea);
}

// Runs when the editor is put into a window or moved to another one, which is when there may be a
// new window to listen to.
void MorphEditor::parentHierarchyChanged()
{
    windowSize.follow();
}

void MorphEditor::resized()
{
    // Header: right-aligned on a common centre line.
    constexpr int headerCentre = 38;
    // Works from the right edge towards the left: GAIN MATCH takes x = 1016 to 1186, COMPARE 858
    // to 1008 after a gap of 8, and the program box 636 to 846 after a gap of 12.
    auto headerRight = 1186;
    auto placeRightToLeft = [&] (juce::Component& c, int w, int h, int gapBefore)
    {
        headerRight -= gapBefore;
        c.setBounds (headerRight - w, headerCentre - h / 2, w, h);
        headerRight -= w;
    };
    placeRightToLeft (gainMatchButton, 170, 30, 0);
    placeRightToLeft (compareButton, 150, 30, 8);
    placeRightToLeft (programBox, 210, 28, 12);

    // Sections: the sequence below the header band, then a row of four.
    constexpr int left = 56, right = 1196, gap = 12, headerHeight = 68;
    // rowY follows from the sequence section: it starts at 68 + 6 = 74, is 392 high and ends at
    // 466, and the gap of 12 gives 478. Change one of these and the row has to move with it.
    constexpr int rowY = 478, rowHeight = 224;
    sequenceArea = { left, headerHeight + 6, right - left, 392 };
    patternArea = { left, rowY, 250, rowHeight };
    laneArea = { patternArea.getRight() + gap, rowY, 290, rowHeight };
    masterArea = { right - 150, rowY, 150, rowHeight };
    // Takes the width the other three leave over, so patternArea, laneArea and masterArea must be
    // set first: from 608 + 12 = 620 to 1046 - 12 = 1034, 414 px.
    randomArea = { laneArea.getRight() + gap, rowY, masterArea.getX() - gap - (laneArea.getRight() + gap), rowHeight };

    grid.setBounds (sequenceArea.getX() + kSectionInset, sequenceArea.getY() + kGridTop,
                    sequenceArea.getWidth() - 2 * kSectionInset, sequenceArea.getHeight() - kGridTop - 12);

    // Pattern: rate selector, the two knobs, CLEAR ALL at the bottom.
    {
        const auto inner = patternArea.reduced (kSectionInset, 0).withTrimmedTop (kControlsTop);
        rateSelector.setBounds (inner.getX(), inner.getY(), inner.getWidth(), 28);
        clearAllButton.setBounds (inner.getX(), patternArea.getBottom() - 14 - 30, inner.getWidth(), 30);
        const int knobTop = rateSelector.getBottom() + 6;
        // The knobs fill what lies between the selector and the button, so those two are placed
        // first: from 560 to 658 - 4 = 654, 94 px.
        const int knobHeight = clearAllButton.getY() - 4 - knobTop;
        const int knobWidth = inner.getWidth() / 2 - 4;
        stepsKnob.setBounds (inner.getX() + 2, knobTop, knobWidth, knobHeight);
        swingKnob.setBounds (inner.getX() + 2 + inner.getWidth() / 2, knobTop, knobWidth, knobHeight);
    }

    // Random: buttons stacked on the left, the chaos knob on the right.
    {
        auto inner = juce::Rectangle<int> (randomArea.getX() + kSectionInset, randomArea.getY() + kControlsTop,
                                           randomArea.getWidth() - 2 * kSectionInset, randomArea.getHeight() - 62);
        // removeFromRight() also shrinks `inner`, so the buttons get the rest: of 386 px the knob
        // takes 183, the gap 6 and the buttons 197.
        const auto knobPart = inner.removeFromRight (inner.getWidth() / 2 - 10);
        chaosKnob.setBounds (knobPart.reduced (4, 0));
        inner.removeFromRight (6);
        // BACK must stay the lowest button, since paintChaosHint() starts its text below it.
        for (auto* button : { &surpriseButton, &newPatternButton, &newSoundsButton, &backButton })
        {
            button->setBounds (inner.removeFromTop (30));
            inner.removeFromTop (6);
        }
    }

    // Master: the two meters, then mix and output side by side.
    {
        auto column = masterArea.reduced (10, 0).withTrimmedTop (kControlsTop);
        inMeter.setBounds (column.removeFromTop (18));
        column.removeFromTop (4);
        outMeter.setBounds (column.removeFromTop (18));
        column.removeFromTop (6);
        const auto knobRow = column.withBottom (masterArea.getBottom() - 14).expanded (1, 0);
        // Widening the row by 1 px on both sides gives 132 px, which makes two knobs of 65 px with
        // 2 px between them.
        const int knobWidth = (knobRow.getWidth() - 2) / 2;
        mixKnob.setBounds (knobRow.withWidth (knobWidth));
        outputKnob.setBounds (knobRow.withTrimmedLeft (knobRow.getWidth() - knobWidth));
    }

    // Depends on laneArea, so it comes after the sections have been set.
    layoutLane();
}

void MorphEditor::layoutLane()
{
    // The knobs are still missing during the constructor's setSize(); selectLane() calls again
    // once they exist.
    if (laneKnobA == nullptr || laneKnobB == nullptr || laneArea.getWidth() <= 0 || laneArea.getHeight() <= 0)
        return;

    // Works upwards from the bottom, with floors at zero for a small section. At 290 x 224 px, w
    // is 262 and half 131, both buttons are 127 px wide with 8 px between them and 30 px high from
    // y = 658, and the knobs get 658 - 6 - 548 = 104 px of height.
    const int w = std::max (laneArea.getWidth(), 28) - 28;
    const int half = w / 2;
    const int knobTop = laneArea.getY() + kLaneKnobsTop;
    const int buttonHeight = juce::jlimit (0, 30, laneArea.getHeight() - kLaneKnobsTop - 14);
    const int buttonTop = laneArea.getBottom() - 14 - buttonHeight;
    const int diceWidth = std::max (0, std::min (w, half - 4));

    diceButton.setBounds (laneArea.getX() + 14, buttonTop, diceWidth, buttonHeight);
    clearLaneButton.setBounds (diceButton.getRight() + 8, buttonTop, std::max (0, w - diceWidth - 8), buttonHeight);

    const int knobHeight = std::max (0, buttonTop - 6 - knobTop);
    laneKnobA->setBounds (laneArea.getX() + 16, knobTop, std::max (half - 4, 0), knobHeight);
    laneKnobB->setBounds (laneArea.getX() + half + 16, knobTop, std::max (laneArea.getWidth() - half - 32, 0), knobHeight);
}

//==============================================================================
int MorphEditor::shownLane() const
{
    return clampLane (processor.selectedLane);
}

void MorphEditor::paint (juce::Graphics& g)
{
    // A window that was minimised is painted as soon as it shows again.
    resumeRefreshing();

    // Nothing the editor paints itself moves while it is open but the lane section, which follows
    // the selected lane.
    panel.draw (g, { getWidth(), getHeight() }, shownLane(), [this] (juce::Graphics& layer)
    {
        // Back to front: the plate fills the whole panel and would cover anything drawn before it.
        paintPlate (layer);
        paintHeader (layer);
        paintSections (layer);
        paintLaneName (layer);
        paintChaosHint (layer);
    });
}

void MorphEditor::paintPlate (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The image cache keeps the decoded picture, so later repaints need not decode the PNG data
    // again while it is held.
    const auto plate = juce::ImageCache::getFromMemory (TavroArt::rack_plate_png, TavroArt::rack_plate_pngSize);
    art::tile (g, plate, { 0.0f, 0.0f, w, h }, { -137.0f, -61.0f });

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0d), 0.0f, 0.0f,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 0.3f * w, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
    g.fillRect (0.0f, 0.0f, w, 1.5f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (0.0f, h - 2.0f, w, 2.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillRect (0.0f, 0.0f, 1.0f, h);
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);

    for (const auto x : { 18.0f, w - 18.0f })
    {
        ui::rackSlot (g, { x, 30.0f });
        ui::rackSlot (g, { x, h - 30.0f });
        if (getHeight() >= 641)
            ui::rackSlot (g, { x, h / 2.0f });
    }
}

void MorphEditor::paintHeader (juce::Graphics& g) const
{
    // The same as the width less 132, but not below zero: 200 px gives 128 - 60 = 68, and 100 px
    // gives 60 - 60 = 0.
    const auto hw = (float) (std::max (getWidth() - 72, 60) - 60);

    const auto brandFont = ui::engraved (28.0f, true, 0.14f);
    ui::plateText (g, "TAVRO", { 66.0f, 10.0f, hw, 32.0f }, juce::Justification::bottomLeft, brandFont, ui::plateInk());

    // Measured in the very font the word is drawn with, so the second word starts 14 px after its
    // end even if the font changes.
    const auto bw = (float) textWidth (brandFont, "TAVRO");
    ui::plateText (g, "KALEIDOMORPH", { 66.0f + bw + 14.0f, 10.0f, hw - bw - 14.0f, 30.0f },
                   juce::Justification::bottomLeft, ui::engraved (17.0f, true, 0.42f), ui::skinStore().nameInk);

    ui::plateText (g, juce::String ("chop, twist + transform").toUpperCase(), { 66.0f, 46.0f, hw, 14.0f },
                   juce::Justification::centredLeft, ui::engraved (9.5f, true, 0.3f), ui::plateInkDim());
}

void MorphEditor::paintSections (juce::Graphics& g) const
{
    ui::paintSection (g, sequenceArea, "SEQUENCE", "click to paint - click a name to tweak", kAccent);
    ui::paintSection (g, patternArea, "PATTERN", {}, kAccent);
    ui::paintSection (g, laneArea, "LANE", {}, ui::laneColour (shownLane()));
    ui::paintSection (g, randomArea, "RANDOM", "unpredictable on purpose", ui::colours::compare);
    ui::paintSection (g, masterArea, "MASTER", {}, ui::colours::master);
}

void MorphEditor::paintLaneName (juce::Graphics& g) const
{
    const auto& info = kal::laneInfo (shownLane());
    g.setColour (ui::laneColour (shownLane()));
    g.setFont (ui::engraved (15.0f, true, 0.18f));
    g.drawText (info.name, laneArea.getX() + 18, laneArea.getY() + 44, std::max (laneArea.getWidth() - 36, 0), 20,
                juce::Justification::centredLeft, true);
}

void MorphEditor::paintChaosHint (juce::Graphics& g) const
{
    const int x = randomArea.getX() + 18;
    int y = backButton.getBottom() + 6;
    int h = (randomArea.getBottom() - 12) - y;
    // Normally y is 664 + 6 = 670 and h is 690 - 670 = 20. Should the buttons reach further down,
    // the text gets an empty box at the bottom margin instead of a negative height.
    if (h < 0)
    {
        y = randomArea.getBottom() - 12;
        h = 0;
    }
    const int iw = std::max (randomArea.getWidth() - 36, 0);

    g.setColour (ui::colours::dim);
    g.setFont (ui::uiFont (10.5f, false));
    // The text keeps to the left half, beneath the buttons. Subtracting iw / 2 gives it the spare
    // pixel when the width is odd.
    g.drawFittedText ("Outlined cells show what Chaos changed this time round.", x, y, iw - iw / 2, h,
                      juce::Justification::topLeft, 3, 0.0f);
}

//==============================================================================
bool MorphEditor::isShownOnScreen() const
{
    // Without a peer the editor is not in any native window, for instance when it is drawn into an
    // image, and it counts as shown so that refreshing goes on. With a peer, isShowing() is false
    // while the panel is hidden or minimised.
    return getPeer() == nullptr || isShowing();
}

// Returns to the fast rate at once instead of waiting for the next slow tick.
void MorphEditor::visibilityChanged()
{
    if (isVisible())
        resumeRefreshing();
}

void MorphEditor::resumeRefreshing()
{
    // startTimer() begins a new countdown, so it is called only to leave the slow rate. As this
    // runs on every paint and tick, restarting each time could keep pushing the next tick away. A
    // stopped timer stays stopped.
    if (getTimerInterval() == hiddenTimerPeriodMs)
        startTimer (timerPeriodMs);
}

void MorphEditor::timerCallback()
{
    // While nobody sees the panel, the timer only looks now and then whether it shows again, and
    // the tooltip window (which polls the mouse) is gone.
    if (! isShownOnScreen())
    {
        // Switches once; later hidden ticks find the slow rate already set.
        if (getTimerInterval() == timerPeriodMs)
            startTimer (hiddenTimerPeriodMs);
        tooltips.reset();
        return;
    }
    resumeRefreshing();
    if (tooltips == nullptr)
        tooltips = std::make_unique<juce::TooltipWindow> (this, 600);

    grid.refresh();
    updateMeter (inMeter, processor.inputPeakDb.load());
    updateMeter (outMeter, processor.outputPeakDb.load());
    // The fading is for the eye only; the button still takes clicks.
    backButton.setAlpha (processor.hasBackup.load() ? 1.0f : 0.4f);
    updateCaptions();
    followProgram();
    tools.showProgram();
}

// The result says whether the key was used; on false JUCE offers it to the parent component.
bool MorphEditor::keyPressed (const juce::KeyPress& key)
{
    return tools.keyPressed (key);
}

void MorphEditor::updateMeter (ui::LevelMeter& meter, float peakDb)
{
    // Attack at once, fall at a fixed rate; the fall never takes the meter below its floor.
    constexpr float floorDb = -60.0f;
    const auto target = juce::jlimit (floorDb, 6.0f, peakDb);
    // The fall is counted per tick, so a change of timerPeriodMs also changes how fast the meters
    // drop.
    meter.setLevel (meter.level < target ? target : std::max (meter.level - meterFallPerTick, floorDb));
}

void MorphEditor::updateCaptions()
{
    compareButton.setButtonText (compareButton.getToggleState() ? "HEARING DRY" : "COMPARE");

    if (gainMatchButton.getToggleState())
    {
        // Adding +0 turns a negative zero into a positive one, which reads "+0.0" and not "+-0.0".
        const auto value = processor.gainMatchDb.load() + 0.0f;
        // juce::String writes a minus but no plus, so the plus is added here: 1.23 reads "MATCH
        // +1.2 dB".
        gainMatchButton.setButtonText ("MATCH " + juce::String (value >= 0.0f ? "+" : "") + juce::String (value, 1)
                                       + " dB");
    }
    else
    {
        gainMatchButton.setButtonText ("GAIN MATCH");
    }
}

void MorphEditor::followProgram()
{
    const int program = processor.getCurrentProgram();
    // Compared with the last program seen, so the box is touched only when the processor's program
    // changes, whether from this box or elsewhere.
    if (program != lastProgram)
    {
        lastProgram = program;
        // Without dontSendNotification the box would run onChange and set the same program a
        // second time.
        programBox.setSelectedId (program + 1, juce::dontSendNotification);
    }
}
