/*
 * Drives the panel by mouse, button, slider, menu and key, and checks which actions the
 * processor's edit history records as undo steps. A typical test snapshots the processor, acts,
 * snapshots again, then walks undo and redo and compares the snapshots. The history belongs to the
 * processor, so it is shared by the editors attached to it and survives an editor being replaced.
 * The editor's timer is stopped, so whatever the timer refreshes changes when a test calls tick().
 * Button clicks arrive as messages and need the queue dispatched before their effect can be read.
 */
#include "WindowManagerAtoms.h"
#include "PluginEditor.h"
#include "MessageLoop.h"
#include "MouseEvents.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace
{
// Initialising a namespace-scope constant makes the call at program start-up, ahead of the
// fixtures that open windows. The tests need the call itself; none of them reads the pointer.
void* const keptDisplay = kaltest::internWindowManagerAtoms();

using kaltest::dispatchPending;
using kaltest::words;

// Everything an edit may change, as the tests compare it.
struct State
{
    // One word per lane, with bit s standing for step s: steps 2 to 6 lit give 0b1111100.
    std::array<uint32_t, 12> pattern;
    std::vector<float> values;
    int program;

    // The floats are compared exactly, so an undo has to put back the very value that was there,
    // not one close to it.
    bool operator== (const State& o) const { return pattern == o.pattern && values == o.values && program == o.program; }
    bool operator!= (const State& o) const { return ! operator== (o); }
};

// Not the same as kaltest::stateOf, which yields the serialised bytes a host would save. This one
// leaves out things such as hasBackup and selectedLane, so tests that care about those check them
// separately.
State stateOf (MorphProcessor& p)
{
    return { words (p), kaltest::allValues (p), p.getCurrentProgram() };
}

struct UndoFixture : ::testing::Test
{
    // Declared before the editor so that it is destroyed after it; the editor refers to the
    // processor for its whole life.
    MorphProcessor processor;
    std::unique_ptr<MorphEditor> editor;

    UndoFixture() { open(); }

    void open()
    {
        // Destroys the old editor first. Assigning alone would build the new one while the old one
        // was still attached to the processor.
        editor.reset();
        editor = std::make_unique<MorphEditor> (processor);
        // Without this a timer callback could run during dispatchPending() and refresh the panel
        // at a moment the test did not choose.
        editor->stopTimer();
    }

    EditorTools& tools() { return editor->tools; }
    void tick() { editor->timerCallback(); }

    // The point is in the grid's own coordinates; add the grid's position to get a point of the
    // panel.
    juce::Point<float> cellCentre (int lane, int step) const
    {
        return editor->grid.geometry().cell (lane, step).getCentre();
    }

    // A stroke from one cell to another along a lane, as the mouse paints it.
    void stroke (int lane, int fromStep, int toStep)
    {
        auto& grid = editor->grid;
        const auto down = cellCentre (lane, fromStep);
        const auto mods = juce::ModifierKeys::leftButtonModifier;
        grid.mouseDown (kaltest::mouseEvent (grid, down, down, mods));
        // The drag starts on the pressed cell, so a stroke with equal ends still gets one drag
        // event in place. The loop counts upward: fromStep must not exceed toStep, or no drag is
        // sent at all.
        for (int s = fromStep; s <= toStep; ++s)
            grid.mouseDrag (kaltest::mouseEvent (grid, cellCentre (lane, s), down, mods));
        grid.mouseUp (kaltest::mouseEvent (grid, cellCentre (lane, toStep), down, {}));
    }

    void click (juce::Button& button)
    {
        // triggerClick() posts a message instead of calling the handler, so the click takes effect
        // in dispatchPending().
        button.triggerClick();
        dispatchPending();
    }
};

// The action of the menu item with that text, and whether it is enabled.
struct FoundItem
{
    std::function<void()> action;
    bool enabled = false;
};

// Looks through the top level of the menu and takes the first exact match. The action is copied
// out, so it can be called after the menu is gone. A missing item fails the test and returns an
// empty action, and calling that throws.
FoundItem itemOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (const auto& item = it.getItem(); item.text == text)
            return { item.action, item.isEnabled };
    ADD_FAILURE() << "no menu item " << text;
    return {};
}

//==============================================================================
TEST_F (UndoFixture, APaintedStrokeIsOneStepThatUndoesAndRedoes)
{
    const auto before = stateOf (processor);
    stroke (3, 2, 6);
    const auto after = stateOf (processor);
    // Steps 2 to 6 are bits 2 to 6. The OR holds because the stroke starts on an unlit cell and so
    // lights what it crosses; starting on a lit cell would clear instead.
    ASSERT_EQ (words (processor)[3], before.pattern[3] | 0b1111100u);

    EXPECT_TRUE (tools().undo());
    EXPECT_EQ (stateOf (processor), before);
    EXPECT_FALSE (tools().undo()) << "the stroke was the only step";
    EXPECT_TRUE (tools().redo());
    EXPECT_EQ (stateOf (processor), after);
    EXPECT_FALSE (tools().redo());
}

TEST_F (UndoFixture, UndoTakesBackOnlyWhatTheStepChanged)
{
    auto& mix = processor.parameters.master.mix;
    const auto before = words (processor);
    const auto knobsBeforeRoll = kaltest::laneKnobs (processor);
    click (editor->newSoundsButton);
    stroke (2, 0, 3);

    // The host moves the mix and a lane knob after the stroke; undoing the stroke keeps both.
    kal::setPlain (mix, 23.0f);
    // Set with no slider gesture or button behind it, so it adds no step: the next undo must still
    // find the stroke on top.
    kal::setPlain (processor.parameters.lanes[4].b, 77.0f);
    ASSERT_TRUE (tools().undo());
    // The snapshot was taken before the roll, so equality also shows that NEW SOUNDS left the grid
    // alone.
    EXPECT_EQ (words (processor), before);
    EXPECT_NEAR (kaltest::plain (processor, mix), 23.0f, 1.0e-4f);
    EXPECT_NEAR (kaltest::plain (processor, processor.parameters.lanes[4].b), 77.0f, 1.0e-4f);

    // Undoing the roll puts back the knobs it changed, the one the host moved too.
    ASSERT_TRUE (tools().undo());
    // The roll recorded lane 4's knob as it stood before the roll, so the 77 set in between gives
    // way to that older value, while the mix, which the roll did not change, stays at 23.
    EXPECT_EQ (kaltest::laneKnobs (processor), knobsBeforeRoll);
    EXPECT_NEAR (kaltest::plain (processor, mix), 23.0f, 1.0e-4f);
}

TEST_F (UndoFixture, EveryActionButtonIsOneStep)
{
    struct Case
    {
        const char* name;
        juce::Button& button;
    };
    auto& e = *editor;
    const Case cases[] = {
        { "CLEAR ALL", e.clearAllButton },     { "DICE", e.diceButton },
        { "CLEAR", e.clearLaneButton },        { "NEW PATTERN", e.newPatternButton },
        { "NEW SOUNDS", e.newSoundsButton },   { "SURPRISE ME", e.surpriseButton },
    };

    e.selectLane (0);
    for (const auto& c : cases)
    {
        // Each button starts from the same loaded program, whatever the previous case left behind.
        // Clearing the history comes after the load, so the level count covers the click alone.
        processor.setCurrentProgram (1);
        processor.editHistory.clear();
        const auto before = stateOf (processor);

        click (c.button);
        const auto after = stateOf (processor);
        // Guards the checks below: if the button changed nothing, comparing the state after undo
        // with the one before would prove nothing.
        ASSERT_NE (after, before) << c.name;
        EXPECT_EQ (processor.editHistory.undoLevels(), 1u) << c.name;

        ASSERT_TRUE (tools().undo()) << c.name;
        EXPECT_EQ (stateOf (processor), before) << c.name;
        ASSERT_TRUE (tools().redo()) << c.name;
        EXPECT_EQ (stateOf (processor), after) << c.name;
    }
}

TEST_F (UndoFixture, BackKeepsItsOneLevelAndIsAnUndoStepOfItsOwn)
{
    const auto start = stateOf (processor);
    click (editor->newPatternButton);
    const auto rolled = stateOf (processor);
    ASSERT_TRUE (processor.hasBackup.load());

    click (editor->backButton);
    EXPECT_EQ (words (processor), start.pattern);
    // BACK uses up the snapshot it restores. The flag is not part of State, hence the separate
    // checks here and after the undo.
    EXPECT_FALSE (processor.hasBackup.load());
    click (editor->backButton);
    // One level for the roll and one for the first BACK. The second BACK finds hasBackup false and
    // adds nothing.
    EXPECT_EQ (processor.editHistory.undoLevels(), 2u) << "a BACK with nothing to restore is no step";

    // Undoing BACK returns to the roll; BACK's own snapshot stays used up.
    ASSERT_TRUE (tools().undo());
    EXPECT_EQ (stateOf (processor), rolled);
    EXPECT_FALSE (processor.hasBackup.load());
    ASSERT_TRUE (tools().undo());
    EXPECT_EQ (stateOf (processor), start);
}

TEST_F (UndoFixture, EachKnobGestureIsOneStep)
{
    auto& e = *editor;
    // The lane knobs are reached through pointers, so the lane is selected before the table binds
    // references to their sliders.
    e.selectLane (7);
    struct Case
    {
        const char* name;
        juce::Slider& slider;
    };
    const Case cases[] = {
        { "Steps", e.stepsKnob.slider },       { "Swing", e.swingKnob.slider },
        { "Chaos", e.chaosKnob.slider },       { "Mix", e.mixKnob.slider },
        { "Output", e.outputKnob.slider },     { "lane A", e.laneKnobA->slider },
        { "lane B", e.laneKnobB->slider },
    };

    for (const auto& c : cases)
    {
        processor.editHistory.clear();
        const auto before = stateOf (processor);
        const auto lo = c.slider.getMinimum(), hi = c.slider.getMaximum();
        {
            // A drag, a wheel turn or a typed value: the slider brackets each in one gesture.
            const juce::Slider::ScopedDragNotification gesture (c.slider);
            // Two different values inside one gesture must still make one step. Being fractions of
            // the slider's own range they suit every knob: a range of 0 to 100 gives 30, then 70.
            // At least one of them differs from the starting value.
            c.slider.setValue (lo + 0.3 * (hi - lo), juce::sendNotificationSync);
            c.slider.setValue (lo + 0.7 * (hi - lo), juce::sendNotificationSync);
        }
        // The gesture object has gone out of scope by now, which ends the gesture; before that the
        // step would still be open.
        const auto after = stateOf (processor);
        ASSERT_NE (after, before) << c.name;
        EXPECT_EQ (processor.editHistory.undoLevels(), 1u) << c.name;
        ASSERT_TRUE (tools().undo()) << c.name;
        EXPECT_EQ (stateOf (processor), before) << c.name;
        // Undo moves the slider through its parameter, and the position it lands on must be one
        // that the slider's own snapping leaves unchanged.
        EXPECT_EQ (c.slider.getValue(), c.slider.snapValue (c.slider.getValue(), juce::Slider::notDragging));
    }

    // The rate selector's click is one step too.
    processor.editHistory.clear();
    const auto beforeRate = stateOf (processor);
    // Picks an index other than the current one, so the click is sure to change the rate: from 0
    // it goes to 2, from anything else to 0.
    const int other = processor.parameters.pattern.rate.getIndex() == 0 ? 2 : 0;
    // Five pixels inside the chosen third. With a width of 90 and index 2 that is 2 * 90 / 3 + 5 =
    // 65.
    const auto x = (float) (other * e.rateSelector.getWidth() / 3 + 5);
    e.rateSelector.mouseDown (kaltest::mouseAt (e.rateSelector, { x, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ (processor.parameters.pattern.rate.getIndex(), other);
    ASSERT_TRUE (tools().undo());
    EXPECT_EQ (stateOf (processor), beforeRate);
}

TEST_F (UndoFixture, GesturesOffTheMessageThreadAreNoEdits)
{
    auto& swing = processor.parameters.pattern.swing;
    // A complete gesture, begun and ended on another thread, as a host may do when it plays back
    // automation.
    std::thread host ([&swing]
                      {
                          swing.beginChangeGesture();
                          swing.setValueNotifyingHost (0.5f);
                          swing.endChangeGesture();
                      });
    // Joining first means the whole gesture is over before the history is read.
    host.join();
    EXPECT_FALSE (processor.editHistory.editing());
    EXPECT_FALSE (tools().undo());
}

TEST_F (UndoFixture, TwoEditorsOnOneProcessorRecordEachGestureOnce)
{
    // The fixture's own editor is still open, so two editors hear the gesture on the same
    // parameter. A step recorded by each of them would show as two levels.
    MorphEditor second (processor);
    second.stopTimer();
    const auto before = stateOf (processor);
    {
        const juce::Slider::ScopedDragNotification gesture (second.swingKnob.slider);
        second.swingKnob.slider.setValue (42.0, juce::sendNotificationSync);
    }
    EXPECT_EQ (processor.editHistory.undoLevels(), 1u);
    EXPECT_FALSE (processor.editHistory.editing());
    // The undo goes through the second editor's tools, yet acts on the history both editors share.
    ASSERT_TRUE (second.tools.undo());
    EXPECT_EQ (stateOf (processor), before);
}

TEST_F (UndoFixture, TheListeningSwitchesAreNoEdits)
{
    editor->compareButton.triggerClick();
    editor->gainMatchButton.triggerClick();
    dispatchPending();
    // Shows that the clicks really arrived; otherwise an empty history would say nothing about the
    // switches.
    ASSERT_TRUE (processor.parameters.master.compare.get());
    EXPECT_FALSE (tools().undo());
}

TEST_F (UndoFixture, MoreThanFiftyStepsUndoInTurn)
{
    processor.setCurrentProgram (0); // Init: an empty grid
    // Entry i holds the state after i strokes, so the list ends with 61 entries, the first being
    // the untouched grid.
    std::vector<State> states { stateOf (processor) };
    for (int i = 0; i < 60; ++i)
    {
        // Visits 12 lanes by 5 steps without repeating a cell, so each stroke lights a new one: i
        // = 13 is lane 1, step 1, and i = 59 is lane 11, step 4. A repeated cell would be cleared
        // again.
        stroke (i % 12, i / 12, i / 12);
        states.push_back (stateOf (processor));
    }

    for (int i = 60; i > 0; --i)
    {
        // Checked before each undo, so a step that was merged or dropped shows up at the place
        // where it happened.
        ASSERT_EQ (stateOf (processor), states[(size_t) i]);
        ASSERT_TRUE (tools().undo()) << i;
    }
    EXPECT_EQ (stateOf (processor), states.front());
}

TEST_F (UndoFixture, TheHistoryOutlivesTheEditorThatMadeIt)
{
    const auto before = stateOf (processor);
    stroke (5, 0, 3);
    open();
    // tools() now belongs to the new editor, which took no part in the stroke; it finds the step
    // in the processor's history.
    EXPECT_TRUE (tools().undo());
    EXPECT_EQ (stateOf (processor), before);
}

TEST_F (UndoFixture, AStrokeCutShortByClosingTheEditorStillEndsAsAStep)
{
    const auto before = stateOf (processor);
    auto& grid = editor->grid;
    const auto down = cellCentre (2, 1);
    // No mouseUp follows, so the edit is still open when the editor is destroyed. Closing must end
    // it, or editing() would stay true and later edits would join the unfinished one.
    grid.mouseDown (kaltest::mouseEvent (grid, down, down, juce::ModifierKeys::leftButtonModifier));
    open();
    EXPECT_FALSE (processor.editHistory.editing());
    EXPECT_TRUE (tools().undo());
    EXPECT_EQ (stateOf (processor), before);
}

TEST_F (UndoFixture, TheSavedStateCarriesNoHistory)
{
    stroke (1, 0, 5);
    // The serialised bytes, not the State snapshot. After an undo and a redo the sound is the same
    // but the history has been walked, so a trace of the history in the saved state could make the
    // bytes differ.
    const auto saved = kaltest::stateOf (processor);
    ASSERT_TRUE (tools().undo());
    ASSERT_TRUE (tools().redo());
    EXPECT_EQ (kaltest::stateOf (processor), saved);

    MorphProcessor fresh;
    // A second processor that loads the bytes and saves them again must produce the same bytes, so
    // nothing is lost on the way through.
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (kaltest::stateOf (fresh), saved);
}

//==============================================================================
TEST_F (UndoFixture, TheUndoKeysReachThePanelThroughItsWindow)
{
    // Gives the editor a native window of its own, so keys can enter through the peer and take the
    // normal route to the component.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    const auto before = stateOf (processor);
    stroke (4, 0, 2);
    const auto after = stateOf (processor);

    const auto command = juce::ModifierKeys::commandModifier;
    // A false result means nobody used the key, which leaves a plain z free for others.
    // commandModifier is Cmd on macOS and Ctrl elsewhere.
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('z')));
    EXPECT_EQ (stateOf (processor), after);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('z', command, 0)));
    EXPECT_EQ (stateOf (processor), before);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('Z', command | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (stateOf (processor), after);
    // An extra Alt makes it a different shortcut, so it must be neither consumed nor taken for
    // undo.
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('z', command | juce::ModifierKeys::altModifier, 0)));
    EXPECT_EQ (stateOf (processor), after);
}

//==============================================================================
TEST_F (UndoFixture, TheProgramBoxMarksAnEditAndChoosingTheProgramAgainReloadsIt)
{
    auto& box = editor->programBox;
    tick();
    ASSERT_EQ (box.getText(), "Stutter Vox");
    const auto loaded = stateOf (processor);

    // A stroke over one cell flips it, so the same call further down undoes the change by
    // painting, not through the history.
    stroke (8, 0, 0);
    tick();
    EXPECT_EQ (box.getText(), "Stutter Vox *");
    const auto edited = stateOf (processor);

    // Painting the cell back makes it the program again.
    stroke (8, 0, 0);
    tick();
    EXPECT_EQ (box.getText(), "Stutter Vox");
    // Item ids are the program number plus one, because JUCE keeps id 0 for no selection: program
    // 1 is id 2, and id 6 below is program 5.
    EXPECT_EQ (box.getSelectedId(), 2);
    ASSERT_TRUE (tools().undo());
    // The box has to show the mark before the program is chosen again: a ComboBox reports a
    // selection when the id or the shown text differs from the current one.
    tick();
    EXPECT_EQ (box.getText(), "Stutter Vox *");

    // Choosing the marked program reloads it as one step.
    processor.editHistory.clear();
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (stateOf (processor), loaded);
    tick();
    EXPECT_EQ (box.getText(), "Stutter Vox");
    ASSERT_TRUE (tools().undo());
    EXPECT_EQ (stateOf (processor), edited);
    EXPECT_FALSE (tools().undo());

    // Another program is one step too, and undoing it brings the program number back.
    tick();
    box.setSelectedId (6, juce::sendNotificationSync);
    ASSERT_EQ (processor.getCurrentProgram(), 5);
    ASSERT_TRUE (tools().undo());
    EXPECT_EQ (stateOf (processor), edited);
    tick();
    EXPECT_EQ (box.getText(), "Stutter Vox *");
}

TEST_F (UndoFixture, AProgramNumberThatNamesNoProgramLeavesTheBoxAlone)
{
    // Written straight into the field, past setCurrentProgram(), to get a number that belongs to
    // no program.
    processor.currentProgram.store (57);
    tick();
    EXPECT_EQ (tools().programText(), "");
    EXPECT_EQ (editor->programBox.getText(), "");
}

//==============================================================================
struct PanelOnDesktop : UndoFixture
{
    PanelOnDesktop()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Tests run side by side on one display: these clicks must not take its keyboard focus
        // from the others.
        editor->setMouseClickGrabsKeyboardFocus (false);
        editor->grid.setMouseClickGrabsKeyboardFocus (false);
    }

    // Runs before the base class destroys the editor, so a menu left open by a failed test is
    // closed while the panel it belongs to still exists.
    ~PanelOnDesktop() override { menuWasOpen(); }

    // Closes any open menu; true when there was one. A closed menu leaves once the messages
    // are delivered.
    static bool menuWasOpen()
    {
        // The answer is taken before the messages are delivered, since by then the menu has gone.
        // Asking therefore also closes, and the next check starts with no menu.
        const bool open = juce::PopupMenu::dismissAllActiveMenus();
        dispatchPending();
        return open;
    }

    // A press and release at a point of the panel, through its window as the mouse makes them.
    void clickPanel (juce::Point<int> position, juce::ModifierKeys buttons)
    {
        // The editor is the window's top component, so panel coordinates serve as window
        // coordinates.
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = position.toFloat();
        auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        // Empty modifiers mean that no button is held any more, which turns this event into the
        // release. Its time is 10 ms after the press.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 10);
    }

    juce::Point<int> laneNameAt (int lane) const
    {
        // The middle of the lane's row, 60 pixels in from the grid's left edge, moved into panel
        // coordinates. A row top of 30 and a height of 20 give y = 40 within the grid.
        const auto geo = editor->grid.geometry();
        return editor->grid.getPosition() + juce::Point<float> (60.0f, geo.rowTop (lane) + geo.rowH / 2).toInt();
    }
};

TEST_F (PanelOnDesktop, ARightClickOnALaneNameSelectsItAndOpensItsMenu)
{
    const auto before = words (processor);
    clickPanel (laneNameAt (4), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (processor.selectedLane, 4);
    EXPECT_TRUE (menuWasOpen());
    EXPECT_EQ (words (processor), before);

    // A left click only selects; a right click on a cell paints as any click does.
    clickPanel (laneNameAt (9), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (processor.selectedLane, 9);
    EXPECT_FALSE (menuWasOpen());
    const auto cell = editor->grid.getPosition() + cellCentre (9, 3).toInt();
    clickPanel (cell, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (menuWasOpen());
    // Bit 3 is flipped whether it was lit or not. The snapshot dates from before the clicks on the
    // names, so those must have left this lane alone as well.
    EXPECT_EQ (words (processor)[9], before[9] ^ (1u << 3));
}

TEST_F (PanelOnDesktop, AClickOnTheSequenceTitleOpensThePatternMenu)
{
    const auto title = tools().sequenceTitleArea();
    EXPECT_TRUE (editor->sequenceArea.contains (title));
    EXPECT_FALSE (title.intersects (editor->grid.getBounds()));

    clickPanel (title.getCentre(), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (menuWasOpen());
    clickPanel (title.getCentre(), juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (menuWasOpen());
    // A point 40 pixels to the right of the title, where the same right click must not open the
    // menu.
    clickPanel (title.getBottomRight() + juce::Point<int> (40, 0), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (menuWasOpen());
}

TEST_F (UndoFixture, LaneToolsActOnTheirLaneAsOneStepEach)
{
    kal::setPlain (processor.parameters.pattern.steps, 16.0f);
    constexpr int lane = 6;
    constexpr uint32_t word = 0x800f0031u; // steps 0, 4, 5, 16..19 and 31: the last five beyond the length

    struct Case
    {
        const char* item;
        uint32_t expected;
    };
    // The tools work on the low 16 bits, 0x0031, and keep the upper 0x800f. Left moves steps 4 and
    // 5 to 3 and 4 and wraps step 0 to 15, giving 0x8018; right gives 0x0062. Reverse sends step s
    // to 15 - s, so 0, 4 and 5 become 15, 11 and 10, or 0x8c00. Invert gives 0xffce. Clear
    // differs: it empties the whole word, including the steps beyond the length.
    const Case cases[] = {
        { "Shift left", 0x800f8018u },
        { "Shift right", 0x800f0062u },
        { "Reverse", 0x800f8c00u },
        { "Invert", 0x800fffceu },
        { "Clear", 0u },
    };
    for (const auto& c : cases)
    {
        // A direct store bypasses the history; the clear then drops the steps of the previous
        // case.
        processor.pattern[lane].store (word);
        processor.editHistory.clear();
        const auto before = stateOf (processor);
        itemOf (tools().laneMenu (lane), c.item).action();
        EXPECT_EQ (processor.pattern[lane].load(), c.expected) << c.item;
        auto others = words (processor);
        // With this lane set back to its starting word, the whole grid must equal the one before,
        // which proves the other lanes untouched.
        others[lane] = word;
        EXPECT_EQ (others, before.pattern) << c.item << " touched another lane";
        EXPECT_EQ (processor.editHistory.undoLevels(), 1u) << c.item;
        ASSERT_TRUE (tools().undo());
        EXPECT_EQ (stateOf (processor), before) << c.item;
    }

    // DICE rolls a new word for the lane (a scattered lane lights at least one step).
    processor.pattern[lane].store (0);
    processor.editHistory.clear();
    itemOf (tools().laneMenu (lane), "Dice").action();
    EXPECT_NE (processor.pattern[lane].load(), 0u);
    EXPECT_TRUE (tools().undo());
    EXPECT_EQ (processor.pattern[lane].load(), 0u);

    // Copy, then paste into another lane.
    processor.pattern[lane].store (word);
    processor.editHistory.clear();
    itemOf (tools().laneMenu (lane), "Copy lane").action();
    EXPECT_FALSE (tools().undo()) << "copying is no edit";
    // The menu is built after the copy, because an item's enabled flag is fixed at the time the
    // menu is made.
    const auto paste = itemOf (tools().laneMenu (2), "Paste lane");
    ASSERT_TRUE (paste.enabled);
    const auto beforePaste = words (processor)[2];
    paste.action();
    EXPECT_EQ (processor.pattern[2].load(), word);
    EXPECT_TRUE (tools().undo());
    EXPECT_EQ (processor.pattern[2].load(), beforePaste);
}

TEST_F (UndoFixture, PatternToolsActOnEveryLaneAsOneStepEach)
{
    kal::setPlain (processor.parameters.pattern.steps, 8.0f);
    // Gives each lane its own word, 0x101 for lane 0 up to 0x10c for lane 11, so mixed-up lanes
    // would show. Bit 8 lies just past the 8-step length.
    for (size_t lane = 0; lane < 12; ++lane)
        processor.pattern[lane].store ((uint32_t) (lane + 1) | 0x100u);

    struct Case
    {
        const char* item;
        std::function<uint32_t (uint32_t)> expected;
    };
    // The expected words come from the kal functions themselves, so this table checks that the
    // menu applies them to each lane with the right length; the lane test spells out the resulting
    // bits.
    const Case cases[] = {
        { "Shift left", [] (uint32_t w) { return kal::shiftedLeft (w, 8); } },
        { "Shift right", [] (uint32_t w) { return kal::shiftedRight (w, 8); } },
        { "Reverse", [] (uint32_t w) { return kal::reversed (w, 8); } },
        { "Invert", [] (uint32_t w) { return kal::inverted (w, 8); } },
        { "Clear all", [] (uint32_t) { return 0u; } },
    };
    for (const auto& c : cases)
    {
        processor.editHistory.clear();
        const auto before = stateOf (processor);
        itemOf (tools().patternMenu(), c.item).action();
        for (size_t lane = 0; lane < 12; ++lane)
            EXPECT_EQ (processor.pattern[lane].load(), c.expected (before.pattern[lane])) << c.item << " lane " << lane;
        EXPECT_EQ (processor.editHistory.undoLevels(), 1u) << c.item;
        ASSERT_TRUE (tools().undo());
        EXPECT_EQ (stateOf (processor), before) << c.item;
    }

    // Clear all is CLEAR ALL: BACK brings the grid back too.
    const auto full = words (processor);
    itemOf (tools().patternMenu(), "Clear all").action();
    EXPECT_TRUE (processor.hasBackup.load());
    click (editor->backButton);
    EXPECT_EQ (words (processor), full);

    // Copy the pattern, change it, paste it back.
    itemOf (tools().patternMenu(), "Copy pattern").action();
    itemOf (tools().patternMenu(), "Dice every lane").action();
    EXPECT_NE (words (processor), full);
    const auto paste = itemOf (tools().patternMenu(), "Paste pattern");
    ASSERT_TRUE (paste.enabled);
    paste.action();
    EXPECT_EQ (words (processor), full);
}

TEST_F (UndoFixture, TheMenusOfferUndoAndRedoWhenThereIsAStep)
{
    EXPECT_FALSE (itemOf (tools().patternMenu(), "Undo").enabled);
    EXPECT_FALSE (itemOf (tools().laneMenu (0), "Redo").enabled);
    const auto before = stateOf (processor);
    stroke (0, 0, 1);
    // Undo is taken from a lane's menu and redo from the pattern menu, which shows that both work
    // on the same history.
    const auto undoItem = itemOf (tools().laneMenu (0), "Undo");
    ASSERT_TRUE (undoItem.enabled);
    undoItem.action();
    EXPECT_EQ (stateOf (processor), before);
    const auto redoItem = itemOf (tools().patternMenu(), "Redo");
    ASSERT_TRUE (redoItem.enabled);
    redoItem.action();
    EXPECT_NE (stateOf (processor), before);
}
} // namespace
