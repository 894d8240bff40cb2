/*
 * Drives a real MorphEditor over a real processor and checks both directions between them. Clicks,
 * grid presses and typed texts go into the editor and are read back from the processor's
 * parameters and pattern words; values stored in the processor reach meters, captions and the
 * program box when a tick is run by hand. Much of this travels as posted messages, so pending
 * messages have to be dispatched before the result is read. The selected lane and the backup live
 * in the processor and outlast any one editor. Repaint requests are observed by replacing a
 * component's image cache with a recorder.
 */
#include "WindowManagerAtoms.h"
#include "PluginEditor.h"
#include "MessageLoop.h"
#include "MouseEvents.h"
#include "TestHelpers.h"
#include "UiKitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace
{
// Initialised at namespace scope, so the call is made before a test body in this file can open a
// window, and the pointer is held until the program ends.
void* const keptDisplay = kaltest::internWindowManagerAtoms();


using kaltest::plain;

using kaltest::words;

// Counts the host's program changes so that a test can see whether the editor sent one.
struct CountingProcessor : MorphProcessor
{
    // Calls made by a test itself count as well, so a test notes the number after its own call and
    // compares against that.
    int programCalls = 0;

    // Counts first and then forwards, so the program really loads and the editor sees the same
    // state as with a plain processor.
    void setCurrentProgram (int index) override
    {
        ++programCalls;
        MorphProcessor::setCurrentProgram (index);
    }
};

using kaltest::dispatchPending;

// triggerClick only posts a message; without the dispatch the button's action would not have run
// when the caller checks its effect.
void click (juce::Button& button)
{
    button.triggerClick();
    dispatchPending();
}

// The position is in the target's own coordinates, not the editor's.
juce::MouseEvent pressAt (juce::Component& target, juce::Point<int> position)
{
    return kaltest::mouseAt (target, position.toFloat(), juce::ModifierKeys::leftButtonModifier);
}

// Calls the grid's handlers directly, with no window or hit testing needed. Press and release
// share one event, so the pointer has not moved between them.
void clickGrid (StepGrid& grid, juce::Point<int> position)
{
    const auto e = pressAt (grid, position);
    grid.mouseDown (e);
    grid.mouseUp (e);
}

// Stands in for a component's image cache to record every repaint request made to it.
struct RepaintLog : juce::CachedComponentImage
{
    // Counts whole and partial repaints alike, while areas holds the partial ones alone. A repaint
    // of the entire component therefore raises the count without adding an area.
    int count = 0;
    std::vector<juce::Rectangle<int>> areas;

    // A component with a cached image is painted through it, so a logged component draws nothing
    // within its parent from then on.
    void paint (juce::Graphics&) override {}
    // Returning true lets the request travel on to the parent as usual; false would end it here
    // and hide it from a log on the parent.
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++count;
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}
};

// The log starts empty. The reference stays valid while the component lives and keeps this cache;
// installing another log on the same component deletes this one.
RepaintLog& logRepaints (juce::Component& c)
{
    auto* log = new RepaintLog();
    c.setCachedComponentImage (log); // the component owns it from here
    log->count = 0;                  // installing it repaints once
    log->areas.clear();
    return *log;
}

// The editor with its timer stopped: ticks are driven by hand.
struct EditorFixture : ::testing::Test
{
    // Declared before the editor so that it is destroyed after it: the editor works on this
    // processor for its whole life.
    CountingProcessor processor;
    std::unique_ptr<MorphEditor> editor;

    EditorFixture() { open(); }

    // Also used by tests to close and reopen the panel on the same processor, which shows what
    // state survives an editor.
    void open()
    {
        // The old editor has to go first. The assignment below would otherwise build the new one
        // while the old still exists, and two editors would share the processor for a moment.
        editor.reset();
        editor = std::make_unique<MorphEditor> (processor);
        // A running timer could add ticks of its own whenever messages are dispatched, which would
        // upset the meter levels and repaint counts that tests expect after a known number of
        // ticks.
        editor->stopTimer();
    }

    void tick() { editor->timerCallback(); }

    // Reads the parameters rather than the knobs, because the editor has knobs for the selected
    // lane alone. Lane n fills places 2n and 2n + 1, so lane 7 is at 14 (a) and 15 (b).
    std::array<float, 24> laneKnobValues()
    {
        std::array<float, 24> values {};
        for (int lane = 0; lane < 12; ++lane)
        {
            values[(size_t) lane * 2] = plain (processor, processor.parameters.lanes[(size_t) lane].a);
            values[(size_t) lane * 2 + 1] = plain (processor, processor.parameters.lanes[(size_t) lane].b);
        }
        return values;
    }
};

//==============================================================================
TEST_F (EditorFixture, EveryChildSitsAtItsPlaceInTheFixedPanel)
{
    auto& e = *editor;
    EXPECT_EQ (e.getWidth(), 1252);
    EXPECT_EQ (e.getHeight(), 720);
    EXPECT_FALSE (e.isResizable());

    using R = juce::Rectangle<int>;
    // Positions are in the editor's coordinates; the entries named Area are plain rectangles, not
    // child components. The sections keep 12 pixels apart: patternArea ends at 56 + 250 = 306 and
    // laneArea starts at 318, while sequenceArea ends at 74 + 392 = 466 and the row below starts
    // at 478. Moving one section means moving what lies in it too.
    const std::pair<const char*, std::pair<R, R>> cases[] = {
        { "programBox", { e.programBox.getBounds(), R (636, 24, 210, 28) } },
        { "compareButton", { e.compareButton.getBounds(), R (858, 23, 150, 30) } },
        { "gainMatchButton", { e.gainMatchButton.getBounds(), R (1016, 23, 170, 30) } },
        { "sequenceArea", { e.sequenceArea, R (56, 74, 1140, 392) } },
        { "grid", { e.grid.getBounds(), R (70, 118, 1112, 336) } },
        { "patternArea", { e.patternArea, R (56, 478, 250, 224) } },
        { "rateSelector", { e.rateSelector.getBounds(), R (70, 526, 222, 28) } },
        { "stepsKnob", { e.stepsKnob.getBounds(), R (72, 560, 107, 94) } },
        { "swingKnob", { e.swingKnob.getBounds(), R (183, 560, 107, 94) } },
        { "clearAllButton", { e.clearAllButton.getBounds(), R (70, 658, 222, 30) } },
        { "laneArea", { e.laneArea, R (318, 478, 290, 224) } },
        { "laneKnobA", { e.laneKnobA->getBounds(), R (334, 548, 127, 104) } },
        { "laneKnobB", { e.laneKnobB->getBounds(), R (465, 548, 127, 104) } },
        { "diceButton", { e.diceButton.getBounds(), R (332, 658, 127, 30) } },
        { "clearLaneButton", { e.clearLaneButton.getBounds(), R (467, 658, 127, 30) } },
        { "randomArea", { e.randomArea, R (620, 478, 414, 224) } },
        { "surpriseButton", { e.surpriseButton.getBounds(), R (634, 526, 197, 30) } },
        { "newPatternButton", { e.newPatternButton.getBounds(), R (634, 562, 197, 30) } },
        { "newSoundsButton", { e.newSoundsButton.getBounds(), R (634, 598, 197, 30) } },
        { "backButton", { e.backButton.getBounds(), R (634, 634, 197, 30) } },
        { "chaosKnob", { e.chaosKnob.getBounds(), R (841, 526, 175, 162) } },
        { "masterArea", { e.masterArea, R (1046, 478, 150, 224) } },
        { "inMeter", { e.inMeter.getBounds(), R (1056, 526, 130, 18) } },
        { "outMeter", { e.outMeter.getBounds(), R (1056, 548, 130, 18) } },
        { "mixKnob", { e.mixKnob.getBounds(), R (1055, 572, 65, 116) } },
        { "outputKnob", { e.outputKnob.getBounds(), R (1122, 572, 65, 116) } },
    };

    for (const auto& [name, bounds] : cases)
        EXPECT_EQ (bounds.first, bounds.second) << name << " is at " << bounds.first.toString();

    // Every control is shown, the lane knobs included.
    // 19 fixed controls, two lane knobs, the tooltip window and the keyboard focus ring
    EXPECT_EQ (e.getNumChildComponents(), 23);
    // isVisible reads the child's own flag, so this works although the editor is on no desktop. Of
    // the 23 children, the tooltip window and the focus ring are expected hidden until they have
    // something to show.
    for (auto* child : e.getChildren())
        EXPECT_EQ (child->isVisible(), child != e.tooltips.get() && child != &e.focusRing) << child->getName();
}

// Hosts, wrappers and window managers size a plug-in window through the editor's limits.
TEST_F (EditorFixture, ThePanelKeepsItsOneSizeWhateverAsksForAnother)
{
    EXPECT_FALSE (editor->isResizable());
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // Equal minimum and maximum leave the constrainer one size to give, whatever is asked of it.
    EXPECT_EQ (limits->getMinimumWidth(), 1252);
    EXPECT_EQ (limits->getMaximumWidth(), 1252);
    EXPECT_EQ (limits->getMinimumHeight(), 720);
    EXPECT_EQ (limits->getMaximumHeight(), 720);

    // Larger in both directions, smaller in both, a single pixel too wide at another position, and
    // right in width but too tall.
    const juce::Rectangle<int> asked[] = { { 0, 0, 1600, 1000 }, { 0, 0, 800, 400 }, { 10, 20, 1253, 720 },
                                           { 0, 0, 1252, 2000 } };
    for (const auto& bounds : asked)
    {
        // This call goes through the constrainer; a plain setBounds would take the size as given.
        editor->setBoundsConstrained (bounds);
        EXPECT_EQ (editor->getWidth(), 1252) << bounds.toString();
        EXPECT_EQ (editor->getHeight(), 720) << bounds.toString();
    }
}

// A window manager that stretches the window holding the editor (maximise, tiling): the
// window goes back to the size its limits allow.
TEST_F (EditorFixture, TheWindowHoldingThePanelGoesBackToItsSizeWhenStretched)
{
    juce::DocumentWindow window ("Kaleidomorph", juce::Colours::black, juce::DocumentWindow::closeButton);
    // The window fits itself around the editor but does not own it; the fixture's pointer still
    // deletes it.
    window.setContentNonOwned (editor.get(), true);
    // Measured after the fit, since the window's size includes its border and title bar and not
    // just the 1252 by 720 of the panel.
    const auto fitted = window.getBounds();
    window.setResizeLimits (fitted.getWidth(), fitted.getHeight(), fitted.getWidth(), fitted.getHeight());

    // The second size is wider than the panel but less tall, so the window has to shrink one way
    // and grow the other.
    for (const auto& stretched : { juce::Rectangle<int> (0, 0, 1600, 1000), { 30, 40, 1300, 700 } })
    {
        SCOPED_TRACE (stretched.toString());
        // setBounds ignores the resize limits, so the window really takes the wrong size first and
        // has to be corrected afterwards.
        window.setBounds (stretched); // as the window's peer does when the window manager resizes it
        dispatchPending();
        EXPECT_EQ (window.getWidth(), fitted.getWidth()) << stretched.toString();
        EXPECT_EQ (window.getHeight(), fitted.getHeight()) << stretched.toString();
        EXPECT_EQ (editor->getWidth(), 1252);
        EXPECT_EQ (editor->getHeight(), 720);
    }

    // A window manager that keeps stretching it within a second is let be after a few goes back.
    int restored = 0;
    // How many of the eight stretches are undone is left open. At least one must be, and at least
    // one must not, which shows that the window gives up instead of fighting without end.
    for (int i = 0; i < 8; ++i)
    {
        window.setBounds (0, 0, 1600, 1000);
        dispatchPending();
        restored += window.getWidth() == fitted.getWidth() ? 1 : 0;
    }
    EXPECT_GT (restored, 0);
    EXPECT_LT (restored, 8);
    // Takes the editor out while both still exist, so the window goes away empty and the fixture
    // closes the editor later.
    window.clearContentComponent();
}

TEST_F (EditorFixture, ReopeningShowsTheSelectedLaneWithItsKnobsBound)
{
    // The choice is made in the first editor and must be found by the second, which works because
    // selectedLane is kept in the processor.
    editor->selectLane (7);
    open();

    ASSERT_EQ (processor.selectedLane, 7);
    ASSERT_NE (editor->laneKnobA, nullptr);
    ASSERT_NE (editor->laneKnobB, nullptr);
    const auto& crush = kal::laneInfo (7);
    EXPECT_EQ (editor->laneKnobA->label, crush.aName);
    EXPECT_EQ (editor->laneKnobB->label, crush.bName);

    // Turning the knobs moves "lane7_a" / "lane7_b", and the host's changes move the knobs.
    editor->laneKnobA->slider.setValue (33.0, juce::sendNotificationSync);
    // A parameter stores its value scaled to 0 to 1, so the way there and back may round a little;
    // hence the tolerance.
    EXPECT_NEAR (plain (processor, processor.parameters.lanes[7].a), 33.0f, 0.05f);
    kal::setPlain (processor.parameters.lanes[7].b, 71.0f);
    // No messages are dispatched in between: a change made on the message thread has to reach the
    // knob at once.
    EXPECT_NEAR (editor->laneKnobB->slider.getValue(), 71.0, 0.05);

    // The lane's colour goes to its knobs and to DICE and CLEAR.
    for (juce::Component* c : { (juce::Component*) &editor->laneKnobA->slider, (juce::Component*) &editor->laneKnobB->slider })
        EXPECT_EQ (c->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xFFFF6B5Bu));
    // The two buttons carry the lane's colour under the toggle button's tick colour id, so that is
    // where a change of lane has to write it.
    EXPECT_EQ (editor->diceButton.findColour (juce::ToggleButton::tickColourId), juce::Colour (0xFFFF6B5Bu));
    EXPECT_EQ (editor->clearLaneButton.findColour (juce::ToggleButton::tickColourId), juce::Colour (0xFFFF6B5Bu));
}

TEST_F (EditorFixture, SelectingALaneClampsItAndRepaintsTheLaneSection)
{
    editor->setVisible (true); // an invisible component ignores repaint requests
    auto& log = logRepaints (*editor);
    // Values outside 0 to 11 go to the nearest end: -3 gives 0, and both 12 and 99 give 11. The
    // closing 4 shows that an ordinary choice still works after clamped ones.
    const std::pair<int, int> cases[] = { { -3, 0 }, { 0, 0 }, { 11, 11 }, { 12, 11 }, { 99, 11 }, { 4, 4 } };
    for (const auto& [asked, expected] : cases)
    {
        // Cleared for each case, or the repaint from an earlier selection would satisfy the check
        // below.
        log.areas.clear();
        editor->selectLane (asked);
        EXPECT_EQ (processor.selectedLane, expected) << asked;
        EXPECT_EQ (editor->laneKnobA->label, kal::laneInfo (expected).aName) << asked;
        // Searched for rather than compared with a single entry, because repaints of child
        // components also arrive here, converted to the editor's coordinates. A repaint of the
        // whole editor would add no area and would not pass.
        EXPECT_NE (std::find (log.areas.begin(), log.areas.end(), editor->laneArea), log.areas.end()) << asked;
    }
    // Each selection builds new knobs, so a pair left behind would raise the number of children by
    // two.
    EXPECT_EQ (editor->getNumChildComponents(), 23) << "replaced knobs leave the panel";
}

TEST_F (EditorFixture, TheLaneSectionShowsTheSelectedLanesNameInItsColour)
{
    // Pixels of the name line that carry a lane's colour exactly (the cores of the letters).
    auto pixelsInColour = [this] (const juce::Image& panel, juce::Colour c)
    {
        // With laneArea at (318, 478) this strip starts at (336, 522) and ends at y = 542, above
        // the lane knobs at y = 548. The knobs wear the lane's colour too and would be counted if
        // the strip reached them.
        const juce::Rectangle<int> nameLine (editor->laneArea.getX() + 18, editor->laneArea.getY() + 44, 254, 20);
        int n = 0;
        for (int y = nameLine.getY(); y < nameLine.getBottom(); ++y)
        {
            for (int x = nameLine.getX(); x < nameLine.getRight(); ++x)
            {
                const auto p = panel.getPixelAt (x, y);
                // Adds up the differences of red, green and blue and ignores alpha. A pixel that
                // is 7 off in all three (21) counts, one that is 8 off in all three (24) does not,
                // so blended letter edges mostly drop out.
                n += std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen())
                             + std::abs (p.getBlue() - c.getBlue()) < 24 ? 1 : 0;
            }
        }
        return n;
    };

    const auto repeat = ui::laneColour (0), filter = ui::laneColour (6);
    editor->selectLane (0);
    const auto showingRepeat = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor->selectLane (6);
    const auto showingFilter = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    // Each picture is searched for both colours, so a name drawn in a fixed colour, or left over
    // from the lane before, fails one of the four checks.
    EXPECT_GT (pixelsInColour (showingRepeat, repeat), 20);
    EXPECT_EQ (pixelsInColour (showingRepeat, filter), 0);
    EXPECT_GT (pixelsInColour (showingFilter, filter), 20);
    EXPECT_EQ (pixelsInColour (showingFilter, repeat), 0);
}

TEST_F (EditorFixture, LaneKnobTooltipsSayWhatEachKnobDoesForTheSelectedLane)
{
    struct Case
    {
        int lane;
        const char* knobA;
        const char* knobB;
    };
    // Words each tooltip has to carry for the lane's sound.
    const Case cases[] = {
        { 3, "speed", "stop" }, { 9, "open", "edges" }, { 6, "low-pass", "cutoff" }, { 4, "semitones", "pitch" },
        { 11, "side", "left and right" }, { 0, "1/128", "quieter" },
    };
    for (const auto& c : cases)
    {
        editor->selectLane (c.lane);
        // Read after the selection, because selecting a lane replaces the knobs and their tooltips
        // with them.
        const auto a = editor->laneKnobA->slider.getTooltip(), b = editor->laneKnobB->slider.getTooltip();
        EXPECT_TRUE (a.containsIgnoreCase (c.knobA)) << a;
        EXPECT_TRUE (b.containsIgnoreCase (c.knobB)) << b;
    }
    editor->selectLane (3);
    EXPECT_TRUE (editor->laneKnobB->slider.getTooltip().containsIgnoreCase ("start")) << "TAPE Direction: stop or start";

    // Every lane's two knobs say something, and something different.
    for (int lane = 0; lane < 12; ++lane)
    {
        editor->selectLane (lane);
        const auto a = editor->laneKnobA->slider.getTooltip(), b = editor->laneKnobB->slider.getTooltip();
        EXPECT_EQ (a, kal::laneInfo (lane).aTip);
        EXPECT_EQ (b, kal::laneInfo (lane).bTip);
        // The two comparisons above would also pass if the lane table held empty or repeated
        // texts; this rules that out.
        EXPECT_TRUE (a.isNotEmpty() && b.isNotEmpty() && a != b) << kal::laneInfo (lane).name;
    }
}

// Typing into the value boxes of the editor's own knobs, in the units they show.
TEST_F (EditorFixture, TheKnobsValueBoxesTakeTextsInTheUnitsShown)
{
    struct Case
    {
        // A function rather than a stored reference: selectLane destroys the old lane knobs, so a
        // reference taken before it would dangle.
        std::function<ui::Knob& (MorphEditor&)> knob;
        int lane; // selected first
        const char* text;
        std::optional<float> plain; // nothing: unchanged
    };
    // Values carry over from row to row. The first row sets the steps to 24, so the refused 40 in
    // the second must leave 24 in place and not be pulled to the nearest allowed number. On lane
    // 6, knob A has Open at 50, with LP texts below it (2k is 25.9) and HP texts above (500 is
    // 78.7).
    const Case cases[] = {
        { [] (MorphEditor& e) -> ui::Knob& { return e.stepsKnob; }, 0, "24", 24.0f },
        { [] (MorphEditor& e) -> ui::Knob& { return e.stepsKnob; }, 0, "40", std::nullopt },
        { [] (MorphEditor& e) -> ui::Knob& { return e.swingKnob; }, 0, "50 %", 50.0f },
        { [] (MorphEditor& e) -> ui::Knob& { return e.chaosKnob; }, 0, "banana", std::nullopt },
        { [] (MorphEditor& e) -> ui::Knob& { return e.mixKnob; }, 0, "50", 50.0f },
        { [] (MorphEditor& e) -> ui::Knob& { return e.outputKnob; }, 0, "-3 dB", -3.0f },
        { [] (MorphEditor& e) -> ui::Knob& { return *e.laneKnobA; }, 6, "HP 500", 78.7f },
        { [] (MorphEditor& e) -> ui::Knob& { return *e.laneKnobA; }, 6, "LP 2k", 25.9f },
        { [] (MorphEditor& e) -> ui::Knob& { return *e.laneKnobA; }, 6, "Open", 50.0f },
        { [] (MorphEditor& e) -> ui::Knob& { return *e.laneKnobA; }, 0, "1/32", 60.0f },
        { [] (MorphEditor& e) -> ui::Knob& { return *e.laneKnobA; }, 4, "+7 st", 64.6f },
        { [] (MorphEditor& e) -> ui::Knob& { return *e.laneKnobB; }, 3, "Stop", 0.0f },
    };
    for (const auto& c : cases)
    {
        // Has to come before the knob is fetched, since it rebuilds both lane knobs.
        editor->selectLane (c.lane);
        auto& knob = c.knob (*editor);
        SCOPED_TRACE (knob.label + " \"" + c.text + "\"");
        ASSERT_NE (knob.parameter, nullptr);
        auto& param = *knob.parameter;
        // Kept in the parameter's own units as the expected result for texts that must be refused.
        const auto before = param.convertFrom0to1 (param.getValue());

        juce::Label* box = nullptr;
        // The slider offers no access to its value box, so it is found as the child that is a
        // Label.
        for (auto* child : knob.slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        // A synchronous notification makes the slider handle the text as if it had been typed and
        // confirmed.
        box->setText (c.text, juce::sendNotificationSync);

        // The expected numbers are written with one decimal, so they may be up to 0.05 away from
        // the exact value.
        EXPECT_NEAR (param.convertFrom0to1 (param.getValue()), c.plain.value_or (before), 0.051f);
        // This holds for refused texts too: after "banana" the box must be back to the text of the
        // unchanged value.
        EXPECT_EQ (box->getText(), param.getCurrentValueAsText()) << "the box shows the value's own text";
    }
}

TEST_F (EditorFixture, ClickingTheGridSelectsLanesAndRebuildsTheKnobs)
{
    const auto before = words (processor);
    // Kept for comparing addresses only. The click replaces the knob, so this pointer must not be
    // followed afterwards.
    auto* oldKnob = editor->laneKnobA.get();

    // Rows start at y = 26 and are 25 high, so lane 9 has its middle at 26 + 225 + 12 = 263. At x
    // = 60 the press lands on the name, left of the cells that begin at 138.
    clickGrid (editor->grid, { 60, 26 + 25 * 9 + 12 }); // the name GATE
    EXPECT_EQ (processor.selectedLane, 9);
    EXPECT_EQ (editor->laneKnobB->label, kal::laneInfo (9).bName);
    // Pressing a name selects the lane but must not touch a step.
    EXPECT_EQ (words (processor), before);
    EXPECT_NE (editor->laneKnobA.get(), oldKnob);

    // A cell of the lane already selected still rebuilds the knobs, and toggles the cell.
    oldKnob = editor->laneKnobA.get();
    // Two pixels into the first cell, which is step 0 and therefore bit 0 of the lane's word.
    clickGrid (editor->grid, { 138 + 2, 26 + 25 * 9 + 12 });
    EXPECT_EQ (processor.selectedLane, 9);
    EXPECT_NE (editor->laneKnobA.get(), oldKnob);
    // Compared by flipping the bit, so the check holds whether the program had this step on or
    // off.
    EXPECT_EQ (processor.pattern[9].load(), before[9] ^ 1u);
    EXPECT_EQ (editor->laneKnobA->getParentComponent(), editor.get());
}

//==============================================================================
TEST_F (EditorFixture, ActionButtonsNeverStayOnWhileTheSwitchesFollowTheirParameters)
{
    auto& e = *editor;
    // These are toggle buttons underneath, and such a button stays on after a click unless
    // something turns it off again.
    for (auto* b : { &e.clearAllButton, &e.diceButton, &e.clearLaneButton, &e.newPatternButton, &e.newSoundsButton,
                     &e.surpriseButton, &e.backButton })
    {
        click (*b);
        EXPECT_FALSE (b->getToggleState()) << b->getButtonText();
    }

    click (e.compareButton);
    EXPECT_TRUE (e.compareButton.getToggleState());
    EXPECT_EQ (plain (processor, processor.parameters.master.compare), 1.0f);
    click (e.compareButton);
    EXPECT_EQ (plain (processor, processor.parameters.master.compare), 0.0f);

    kal::setPlain (processor.parameters.master.gainMatch, 1.0f); // as the host would
    dispatchPending();
    EXPECT_TRUE (e.gainMatchButton.getToggleState());
    kal::setPlain (processor.parameters.master.gainMatch, 0.0f);
    dispatchPending();
    EXPECT_FALSE (e.gainMatchButton.getToggleState());
}

TEST_F (EditorFixture, ClearAllThenBackBringsTheWholeGridBack)
{
    const auto pattern = words (processor);
    const auto knobs = laneKnobValues();
    // A program with an empty grid would make both the clearing and the restoring below pass
    // without proving anything.
    ASSERT_NE (pattern, (std::array<uint32_t, 12> {}));

    click (editor->clearAllButton);
    EXPECT_EQ (words (processor), (std::array<uint32_t, 12> {}));
    EXPECT_TRUE (processor.hasBackup.load());

    // BACK uses the backup up: the flag set by CLEAR ALL is false again afterwards.
    click (editor->backButton);
    EXPECT_EQ (words (processor), pattern);
    EXPECT_EQ (laneKnobValues(), knobs);
    EXPECT_FALSE (processor.hasBackup.load());

    // A second BACK has nothing left to restore: an edit made since stays.
    processor.pattern[11].store (0xf0u);
    click (editor->backButton);
    EXPECT_EQ (processor.pattern[11].load(), 0xf0u);
}

TEST_F (EditorFixture, ClearAndDiceWorkOnTheSelectedLaneAndTakeNoBackup)
{
    // A fixed seed makes the rolls below the same on every run.
    processor.rng.setSeed (20240611);
    // Taken before NEW PATTERN, the one step in this test that makes a backup, and so the state
    // BACK must return to at the end.
    const auto beforeNewPattern = words (processor);
    click (editor->newPatternButton);

    editor->selectLane (6);
    auto pattern = words (processor);
    click (editor->diceButton);
    auto diced = words (processor);
    // Puts the old word back into the copy, which takes lane 6 out of the comparison and leaves
    // the eleven others to be equal.
    diced[6] = pattern[6];
    EXPECT_EQ (diced, pattern) << "DICE changes only the selected lane";

    pattern = words (processor);
    pattern[6] = 0;
    // Fills the lane so that CLEAR has something to remove whatever DICE rolled; the expected copy
    // already holds 0 there.
    processor.pattern[6].store (0xffffu);
    click (editor->clearLaneButton);
    EXPECT_EQ (words (processor), pattern) << "CLEAR empties only the selected lane";

    click (editor->backButton);
    EXPECT_EQ (words (processor), beforeNewPattern) << "BACK returns to before NEW PATTERN, past CLEAR and DICE";
}

TEST_F (EditorFixture, BackWithoutABackupDoesNothing)
{
    ASSERT_FALSE (processor.hasBackup.load()); // loading a program drops any backup
    // An edit made by hand, which a BACK that restored anything would overwrite.
    processor.pattern[2].store (0x1234u);
    const auto pattern = words (processor);
    const auto knobs = laneKnobValues();

    click (editor->backButton);
    EXPECT_EQ (words (processor), pattern);
    EXPECT_EQ (laneKnobValues(), knobs);
}

TEST_F (EditorFixture, RandomButtonsRollPatternSoundsOrBoth)
{
    struct Case
    {
        // A pointer to member lets the table name a button without having an editor yet; it is
        // applied to the fixture's editor in the loop.
        juce::ToggleButton MorphEditor::*button;
        bool newPattern, newSounds;
    };
    const Case cases[] = {
        { &MorphEditor::newPatternButton, true, false },
        { &MorphEditor::newSoundsButton, false, true },
        { &MorphEditor::surpriseButton, true, true },
    };

    for (const auto& c : cases)
    {
        // Puts every case on the same footing. Loading a program also drops the backup left by the
        // case before, so the last check shows that this very click made one.
        processor.setCurrentProgram (1);
        processor.rng.setSeed (77);
        const auto pattern = words (processor);
        const auto knobs = laneKnobValues();
        auto& button = (*editor).*c.button;

        click (button);
        // Compares two truth values, so it fails as much when something changed that should have
        // stayed as when nothing changed.
        EXPECT_EQ (words (processor) != pattern, c.newPattern) << button.getButtonText();
        EXPECT_EQ (laneKnobValues() != knobs, c.newSounds) << button.getButtonText();
        EXPECT_TRUE (processor.hasBackup.load()) << button.getButtonText();
    }
}

//==============================================================================
TEST_F (EditorFixture, TheProgramBoxLoadsProgramsAndFollowsTheHost)
{
    auto& box = editor->programBox;
    ASSERT_EQ (box.getNumItems(), processor.getNumPrograms());
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        // Item ids are the program index plus one, because a combo box uses id 0 for nothing
        // selected.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), processor.getProgramName (i));
    }

    // Before the first tick nothing is selected; the tick shows the current program.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Presets");
    tick();
    EXPECT_EQ (box.getSelectedId(), processor.getCurrentProgram() + 1);

    // The user picks the fifth item: program index 4 loads, once.
    const int callsBefore = processor.programCalls;
    box.setSelectedId (5, juce::sendNotificationSync);
    // Exactly one more call: the choice must not come back from the processor and load the program
    // a second time.
    EXPECT_EQ (processor.programCalls, callsBefore + 1);
    EXPECT_EQ (processor.getCurrentProgram(), 4);

    // The host changes the program; the next tick shows it without sending it back.
    processor.setCurrentProgram (8);
    // Noted after the test's own call, which the counter includes.
    const int callsAfterHost = processor.programCalls;
    tick();
    // The box could report a change through a posted message; delivering it here brings a program
    // sent back to the host into the count.
    dispatchPending();
    EXPECT_EQ (box.getSelectedId(), 9);
    EXPECT_EQ (box.getText(), processor.getProgramName (8));

    // A tweak that a program change sent back would undo; the box marks the program as edited.
    kal::setPlain (processor.parameters.lanes[0].a, 12.0f);
    // The tick compares the state with the program and adds the star, which changes the box's text
    // but must not count as a choice.
    tick();
    dispatchPending();
    EXPECT_EQ (box.getText(), processor.getProgramName (8) + " *");
    EXPECT_EQ (processor.programCalls, callsAfterHost);
    EXPECT_NEAR (plain (processor, processor.parameters.lanes[0].a), 12.0f, 0.05f);

    // Nothing selected (id 0) loads nothing.
    box.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (processor.programCalls, callsAfterHost);
}

//==============================================================================
TEST_F (EditorFixture, MetersJumpUpAndFallAtTheirFixedRate)
{
    struct Tick
    {
        float peakDb, shownDb;
    };
    // Attack at once; otherwise 1.2 dB down per tick, even past a target just below.
    const Tick ticks[] = {
        { -100.0f, -60.0f }, { -10.0f, -10.0f }, { -100.0f, -11.2f }, { -100.0f, -12.4f }, { -11.5f, -11.5f },
        { -12.0f, -12.7f },  { -12.0f, -12.0f }, { 20.0f, 6.0f },     { 6.0f, 4.8f },      { -59.5f, 3.6f },
    };

    // Each row starts from the level the last one left. From -12.4 a peak of -11.5 is higher and
    // is taken at once; then -12.0 is lower, so the level drops the full 1.2 to -12.7 and jumps
    // back up on the next tick. A peak equal to the level also falls, as 6.0 to 4.8 shows. Results
    // stay between -60 and 6: -100 shows as -60 and 20 as 6.
    for (const auto& t : ticks)
    {
        processor.inputPeakDb.store (t.peakDb);
        processor.outputPeakDb.store (t.peakDb);
        tick();
        EXPECT_NEAR (editor->inMeter.level, t.shownDb, 1.0e-4f) << "input peak " << t.peakDb;
        EXPECT_NEAR (editor->outMeter.level, t.shownDb, 1.0e-4f) << "output peak " << t.peakDb;
    }
}

TEST_F (EditorFixture, AtSilenceTheMeterFallsToItsFloorAndStays)
{
    processor.inputPeakDb.store (0.0f);
    tick();
    processor.inputPeakDb.store (-100.0f);
    // 49 falls of 1.2 dB make 58.8, one step short of the floor.
    for (int i = 0; i < 49; ++i)
        tick();
    EXPECT_NEAR (editor->inMeter.level, -58.8f, 1.0e-3f);

    // The 50th fall arrives at -60 but rounding may leave it a hair above; the 51st is certain to
    // meet the floor, so the loop below can compare exactly.
    tick();
    tick();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (editor->inMeter.level, -60.0f);
        tick();
    }
    EXPECT_EQ (editor->outMeter.level, -60.0f) << "the other meter had nothing to show";
}

TEST_F (EditorFixture, ButtonCaptionsShowWhatCompareAndGainMatchAreDoing)
{
    struct Case
    {
        bool compare, gainMatch;
        float matchDb;
        const char* compareText;
        const char* gainMatchText;
    };
    // The amount appears with a sign and one decimal while gain match is on: 11.96 rounds to
    // +12.0, and a negative zero must still read +0.0. In the second row the 4.0 dB stays out of
    // the caption because gain match is off.
    const Case cases[] = {
        { false, false, 0.0f, "COMPARE", "GAIN MATCH" },
        { true, false, 4.0f, "HEARING DRY", "GAIN MATCH" },
        { false, true, -3.04f, "COMPARE", "MATCH -3.0 dB" },
        { false, true, 0.0f, "COMPARE", "MATCH +0.0 dB" },
        { false, true, -0.0f, "COMPARE", "MATCH +0.0 dB" },
        { true, true, 2.5f, "HEARING DRY", "MATCH +2.5 dB" },
        { false, true, -0.7f, "COMPARE", "MATCH -0.7 dB" },
        { false, true, 11.96f, "COMPARE", "MATCH +12.0 dB" },
    };

    for (const auto& c : cases)
    {
        kal::setPlain (processor.parameters.master.compare, c.compare ? 1.0f : 0.0f);
        kal::setPlain (processor.parameters.master.gainMatch, c.gainMatch ? 1.0f : 0.0f);
        dispatchPending();
        processor.gainMatchDb.store (c.matchDb);
        // Captions are brought up to date by the tick, not by the parameter change itself.
        tick();
        EXPECT_EQ (editor->compareButton.getButtonText(), c.compareText);
        EXPECT_EQ (editor->gainMatchButton.getButtonText(), c.gainMatchText) << c.matchDb;
    }
}

TEST_F (EditorFixture, BackIsDimmedWhileThereIsNothingToUndo)
{
    // The dimming follows the backup flag at a tick, so one is needed after each change before the
    // alpha is read.
    tick();
    EXPECT_FLOAT_EQ (editor->backButton.getAlpha(), 0.4f);

    click (editor->newPatternButton);
    tick();
    EXPECT_FLOAT_EQ (editor->backButton.getAlpha(), 1.0f);

    click (editor->backButton);
    tick();
    EXPECT_FLOAT_EQ (editor->backButton.getAlpha(), 0.4f);

    // Takes a backup that the program change below drops before a tick has seen it, so the button
    // must end up dimmed.
    click (editor->surpriseButton);
    processor.setCurrentProgram (3); // a program change drops the backup
    tick();
    EXPECT_FLOAT_EQ (editor->backButton.getAlpha(), 0.4f);
}

TEST_F (EditorFixture, ATickRepaintsOnlyWhatChanged)
{
    processor.displayStep.store (2);
    tick(); // settle the grid, captions, alpha and program
    // Logs go in after the settling tick so that first-time updates are not counted. A child
    // reports to its log by its own visible flag, so the editor need not be on screen.
    auto& grid = logRepaints (editor->grid);
    auto& in = logRepaints (editor->inMeter);
    auto& out = logRepaints (editor->outMeter);
    auto& back = logRepaints (editor->backButton);
    auto& compare = logRepaints (editor->compareButton);
    auto& match = logRepaints (editor->gainMatchButton);
    auto& box = logRepaints (editor->programBox);

    tick();
    tick();
    EXPECT_EQ (grid.count + in.count + out.count, 0) << "nothing moved";
    EXPECT_EQ (back.count + compare.count + match.count + box.count, 0);

    // The playing step moves from 2 to 3: those two columns (and the grid's right-hand pixel
    // column) are repainted, nothing else of the grid.
    processor.displayStep.store (3);
    tick();
    ASSERT_GT (grid.count, 0);
    const auto geo = editor->grid.geometry();
    // Spans both step columns from the top edge of the grid, with 3 pixels to spare at either
    // side. The other accepted area starts at x = 1111, the last pixel column of a grid 1112 wide.
    const auto columns = geo.column (2).getUnion (geo.column (3)).withTop (0.0f).expanded (3.0f, 0.0f);
    for (const auto& area : grid.areas)
        EXPECT_TRUE (columns.contains (area.toFloat()) || area.getX() == editor->grid.getWidth() - 1)
            << area.toString();

    // A meter repaints when its level lights another segment, not for every fall of the level.
    processor.inputPeakDb.store (-20.0f);
    tick();
    // From -60 to -20 in one jump, lighting many segments, yet asking for one repaint.
    EXPECT_EQ (in.count, 1);
    processor.inputPeakDb.store (-100.0f);
    in.count = 0;
    int repaintsWhileFalling = 0, ticksFalling = 0;
    // From -20 down to -60 at 1.2 dB a tick takes 34 ticks (40 / 1.2 is 33.3), so fewer than 34
    // repaints prove that some falls were not drawn.
    for (; editor->inMeter.level > -60.0f; ++ticksFalling)
    {
        tick();
        repaintsWhileFalling = in.count;
    }
    EXPECT_GT (repaintsWhileFalling, 0);
    EXPECT_LT (repaintsWhileFalling, ticksFalling);
    EXPECT_EQ (out.count, 0);

    // The program has to be loaded before NEW PATTERN is clicked: a program change drops the
    // backup, and BACK would then stay dimmed and not repaint.
    processor.setCurrentProgram (5);
    click (editor->newPatternButton);
    kal::setPlain (processor.parameters.master.compare, 1.0f);
    dispatchPending();
    // Switching the parameter already repaints the button through its toggle state. Starting again
    // from zero leaves just the caption change made by the tick.
    compare.count = 0;
    tick();
    EXPECT_GT (back.count, 0);
    EXPECT_GT (compare.count, 0);
    EXPECT_GT (box.count, 0);
    EXPECT_EQ (match.count, 0);
}

TEST_F (EditorFixture, AHiddenWindowsTickDoesNothing)
{
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    processor.inputPeakDb.store (-6.0f);
    processor.displayStep.store (4);
    tick();
    ASSERT_GT (editor->inMeter.level, -60.0f) << "a window that shows is refreshed";

    editor->setVisible (false);
    // The fixture stopped the timer; it has to run here for the change of interval to be seen.
    editor->startTimer (MorphEditor::timerPeriodMs); // as it runs in a host
    auto& grid = logRepaints (editor->grid);
    auto& in = logRepaints (editor->inMeter);
    // The peak, the playing step and the pattern are all changed after this, so a hidden tick that
    // did its usual work would show in the level or in a log.
    const auto level = editor->inMeter.level;
    processor.inputPeakDb.store (-100.0f);
    processor.displayStep.store (5);
    processor.pattern[0].store (0xffffu);
    tick();
    tick();
    // Compared exactly, since a single processed tick would already have lowered it by 1.2 dB.
    EXPECT_EQ (editor->inMeter.level, level);
    EXPECT_EQ (grid.count + in.count, 0);
    EXPECT_EQ (editor->getTimerInterval(), MorphEditor::hiddenTimerPeriodMs) << "the timer only looks now and then";
    EXPECT_EQ (editor->tooltips, nullptr) << "no tooltip window polls the mouse";

    editor->setVisible (true);
    // Checked before the next tick, so it is the change of visibility itself that restores the
    // interval.
    EXPECT_EQ (editor->getTimerInterval(), MorphEditor::timerPeriodMs) << "showing again brings the timer back";
    tick();
    EXPECT_NE (editor->tooltips, nullptr);
    // One tick takes the level from -6 to -7.2.
    EXPECT_LT (editor->inMeter.level, level) << "shown again, it catches up";
    EXPECT_GT (grid.count, 0);

    // A minimised window is painted when it shows again: that brings the timer back too.
    editor->startTimer (MorphEditor::hiddenTimerPeriodMs);
    // A snapshot paints the editor, which stands in for the paint that a restored window receives.
    editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (editor->getTimerInterval(), MorphEditor::timerPeriodMs);
    // Closes the window here rather than leaving that to the editor's destruction.
    editor->removeFromDesktop();
}

//==============================================================================
// A host that offers a menu for each parameter and records what the editor asks of it.
struct MenuHost : juce::AudioProcessorEditorHostContext
{
    struct Menu : juce::HostProvidedContextMenu
    {
        explicit Menu (const MenuHost& h) : host (h) {}
        juce::PopupMenu getEquivalentPopupMenu() const override { return {}; }
        // Notes the position instead of opening anything, so the test does not wait on a real
        // menu.
        void showNativeMenu (juce::Point<int> position) const override { host.shownAt.push_back (position); }
        const MenuHost& host;
    };

    // Records the question even when the answer is no menu, which the editor has to accept as a
    // null pointer.
    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
    {
        asked.push_back (p);
        return offersMenus ? std::make_unique<Menu> (*this) : nullptr;
    }

    bool offersMenus = true;
    // Mutable because the interface's methods are const and the records are written from inside
    // them.
    mutable std::vector<const juce::AudioProcessorParameter*> asked;
    mutable std::vector<juce::Point<int>> shownAt;
};

// Press, drag and release with the right button held throughout. The drag and release events are
// given the press position too, so that a slider can work out the distance moved.
void rightClick (juce::Component& target, juce::Point<float> at, juce::Point<float> dragTo)
{
    const auto mods = juce::ModifierKeys::rightButtonModifier;
    target.mouseDown (kaltest::mouseAt (target, at, mods));
    target.mouseDrag (kaltest::mouseEvent (target, dragTo, at, mods));
    target.mouseUp (kaltest::mouseEvent (target, dragTo, at, mods));
}

TEST_F (EditorFixture, RightClickOnAKnobOpensTheHostsMenuForItsParameterAndMovesNothing)
{
    // Belongs to this test while the editor belongs to the fixture and outlives it, so the editor
    // must let go of this context before the test ends.
    MenuHost host;
    editor->setHostContext (&host);

    auto& p = processor.parameters;
    const auto lane = (size_t) processor.selectedLane;
    // Pairs each knob with the parameter it should ask about. The lane knobs are listed for the
    // lane selected now and would be stale after another selection.
    const std::vector<std::pair<ui::Knob*, juce::RangedAudioParameter*>> knobs {
        { &editor->stepsKnob, &p.pattern.steps }, { &editor->swingKnob, &p.pattern.swing },
        { &editor->chaosKnob, &p.random.chaos },  { &editor->mixKnob, &p.master.mix },
        { &editor->outputKnob, &p.master.output }, { editor->laneKnobA.get(), &p.lanes[lane].a },
        { editor->laneKnobB.get(), &p.lanes[lane].b },
    };

    for (const auto& [knob, parameter] : knobs)
    {
        SCOPED_TRACE (knob->label);
        host.asked.clear();
        host.shownAt.clear();
        const auto before = parameter->getValue();
        auto& slider = knob->slider;
        const auto centre = slider.getLocalBounds().getCentre().toFloat();

        rightClick (slider, centre, centre.translated (0.0f, -60.0f)); // a drag up would raise it
        // Has to stop the test on failure, because the next line reads the first entry.
        ASSERT_EQ (host.asked.size(), 1u);
        EXPECT_EQ (host.asked[0], parameter);
        ASSERT_EQ (host.shownAt.size(), 1u);
        // The position is expected in the editor's coordinates, so the point on the slider is
        // converted first.
        EXPECT_EQ (host.shownAt[0], editor->getLocalPoint (&slider, centre.roundToInt())) << "at the click";
        EXPECT_EQ (parameter->getValue(), before) << "the value stays";
    }

    // A host without a menu for it, and no host at all: the right-click does nothing.
    host.offersMenus = false;
    // The casts give both entries one type, which the list needs. In the second round the host
    // object still exists, so its empty record shows that the editor no longer uses it.
    for (auto* context : { static_cast<juce::AudioProcessorEditorHostContext*> (&host),
                           static_cast<juce::AudioProcessorEditorHostContext*> (nullptr) })
    {
        editor->setHostContext (context);
        host.shownAt.clear();
        const auto before = plain (processor, p.random.chaos);
        const auto centre = editor->chaosKnob.slider.getLocalBounds().getCentre().toFloat();
        rightClick (editor->chaosKnob.slider, centre, centre.translated (0.0f, -60.0f));
        EXPECT_TRUE (host.shownAt.empty());
        EXPECT_EQ (plain (processor, p.random.chaos), before);
    }
    // Must stay ahead of the end of the test: the host is destroyed before the fixture's editor.
    editor->setHostContext (nullptr);

    // A left drag still turns the knob.
    const auto before = plain (processor, p.random.chaos);
    const auto centre = editor->chaosKnob.slider.getLocalBounds().getCentre().toFloat();
    auto& slider = editor->chaosKnob.slider;
    // The same 60 pixels upwards as in the right-button drags, so a rise here shows that those had
    // a movement to ignore.
    slider.mouseDown (kaltest::mouseAt (slider, centre, juce::ModifierKeys::leftButtonModifier));
    slider.mouseDrag (kaltest::mouseEvent (slider, centre.translated (0.0f, -60.0f), centre));
    slider.mouseUp (kaltest::mouseEvent (slider, centre.translated (0.0f, -60.0f), centre));
    EXPECT_GT (plain (processor, p.random.chaos), before);
}

//==============================================================================
TEST (EditorLifeCycle, FiftyEditorsComeAndGoOnOneProcessor)
{
    MorphProcessor processor;
    auto& desktop = juce::Desktop::getInstance();
    // Taken as a baseline, since the desktop may already hold components that have nothing to do
    // with this test.
    const int windowsBefore = desktop.getNumComponents();

    for (int i = 0; i < 50; ++i)
    {
        // createEditor hands over ownership, so the pointer is wrapped at once and deletes the
        // editor even if an assertion leaves the test.
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        auto* morph = dynamic_cast<MorphEditor*> (editor.get());
        ASSERT_NE (morph, nullptr);
        // The first editor finds lane 0, and each one leaves the next lane for its successor,
        // wrapping from 11 to 0. This works only because the choice is stored in the processor.
        EXPECT_EQ (processor.selectedLane, i % 12) << "each editor starts on the lane the last one chose";
        morph->selectLane ((i + 1) % 12);

        if (i == 20)
        {
            // Put this one on screen, let its timer run and leave its program menu open.
            morph->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            morph->setVisible (true);
            processor.inputPeakDb.store (-6.0f);
            for (int wait = 0; wait < 200 && morph->inMeter.level < -7.3f; ++wait)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            // With the peak held at -6 the level jumps to -6.0, falls to -7.2 on the next tick and
            // jumps up again, so either may be found here. That is why the wait ends above -7.3;
            // it gives up after 200 rounds of 10 ms.
            EXPECT_GE (morph->inMeter.level, -7.2f - 1.0e-4f) << "the refresh timer runs";
            processor.inputPeakDb.store (-100.0f);
            // The menu opens asynchronously, and a loaded machine may take a while to map it.
            morph->programBox.showPopup();
            for (int wait = 0; wait < 300 && desktop.getNumComponents() <= windowsBefore + 1; ++wait)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            // The editor's own window accounts for the one added to the baseline; anything beyond
            // it is the menu.
            EXPECT_GT (desktop.getNumComponents(), windowsBefore + 1) << "the program menu is open";
        }
        // For editor 20 this happens with its menu open and its timer running, the hardest moment
        // to close it.
        editor.reset();
        // Delivers what was posted before or during the closing, so windows that go away by
        // message are gone when they are counted.
        dispatchPending();
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore) << "editor " << i << " left a window behind";
    }

    // Checked after the last editor is gone: the look is shared, so closing an editor must not
    // take it away.
    EXPECT_EQ (ui::plateInk(), kittest::rackSkin().ink) << "the rack skin stays installed";
}
} // namespace
