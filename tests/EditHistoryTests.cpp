/*
 * Checks three pieces behind editing: the undo history, the bit tools that rearrange a lane's
 * word, and the snapshots that tie both to a processor. The history tests feed it bare snapshots
 * and need no processor, because the history only takes states in and hands steps back. The lane
 * tools are pure functions from a word and a length to a new word. The snapshot tests build a real
 * processor, change it, and check what a capture holds, what applying one puts back, and which
 * changes make a program differ from how it was loaded.
 */
#include "EditHistory.h"
#include "EditRecorder.h"
#include "FactoryPrograms.h"
#include "LaneTools.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
// Two snapshots made here differ only in lane 0's word, so a different number is enough to make
// the states unequal and an edit between them count.
kal::EditSnapshot stateWithWord (uint32_t word)
{
    kal::EditSnapshot s;
    s.pattern[0] = word;
    return s;
}

//==============================================================================
TEST (EditHistory, AnEditBecomesOneStepAndUndoRedoWalkBothWays)
{
    kal::EditHistory history;
    const auto a = stateWithWord (1), b = stateWithWord (2), c = stateWithWord (3);

    history.begin (a);
    EXPECT_TRUE (history.editing());
    EXPECT_TRUE (history.end (b));
    history.begin (b);
    EXPECT_TRUE (history.end (c));
    EXPECT_EQ (history.undoLevels(), 2u);

    // An undo hands back the whole step, with its state before and after, and changes nothing
    // else; putting the state back is the caller's work. The newest step comes first, here b to c.
    auto step = history.undo();
    ASSERT_TRUE (step.has_value());
    EXPECT_EQ (step->before, b);
    EXPECT_EQ (step->after, c);
    EXPECT_EQ (history.undo()->before, a);
    EXPECT_FALSE (history.undo().has_value());
    EXPECT_EQ (history.redoLevels(), 2u);

    // Redo returns the steps in the order they were made, so after two undos the first redo is a
    // to b, not b to c.
    step = history.redo();
    ASSERT_TRUE (step.has_value());
    EXPECT_EQ (step->before, a);
    EXPECT_EQ (step->after, b);
    EXPECT_EQ (history.redo()->after, c);
    EXPECT_FALSE (history.redo().has_value());
}

TEST (EditHistory, AnEditThatChangesNothingLeavesNoStepAndKeepsRedo)
{
    kal::EditHistory history;
    const auto a = stateWithWord (1), b = stateWithWord (2);
    history.begin (a);
    history.end (b);
    ASSERT_TRUE (history.undo().has_value());

    // The undone step is still waiting for redo here. Opening an edit must not drop it, since only
    // the end can tell whether anything changed.
    history.begin (a);
    EXPECT_FALSE (history.end (a));
    EXPECT_FALSE (history.canUndo());
    EXPECT_TRUE (history.canRedo());
}

TEST (EditHistory, ANewEditDropsTheRedoSteps)
{
    kal::EditHistory history;
    const auto a = stateWithWord (1), b = stateWithWord (2), c = stateWithWord (3);
    history.begin (a);
    history.end (b);
    ASSERT_TRUE (history.undo().has_value());

    // After the undo the state is a again, so this edit branches off from a, and the step to b can
    // no longer follow it.
    history.begin (a);
    history.end (c);
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.undo()->after, c);
}

TEST (EditHistory, NestedEditsCountOnceFromTheOutermostBegin)
{
    kal::EditHistory history;
    history.begin (stateWithWord (1));
    history.begin (stateWithWord (2));
    // The inner end returns false although its state differs from both begins: it only closes one
    // level. States 2 and 3 leave no trace, and the one step runs from 1 to 4.
    EXPECT_FALSE (history.end (stateWithWord (3)));
    EXPECT_TRUE (history.editing());
    EXPECT_FALSE (history.undo().has_value()) << "no undo while an edit is under way";
    EXPECT_TRUE (history.end (stateWithWord (4)));
    EXPECT_EQ (history.undoLevels(), 1u);
    const auto step = history.undo();
    ASSERT_TRUE (step.has_value());
    EXPECT_EQ (step->before, stateWithWord (1));
    EXPECT_EQ (step->after, stateWithWord (4));

    // An end without a begin is ignored.
    EXPECT_FALSE (history.end (stateWithWord (9)));
    EXPECT_FALSE (history.editing());
}

TEST (EditHistory, KeepsItsNewestLevelsOnly)
{
    kal::EditHistory history;
    // Twenty more edits than the history holds, each from word i to i + 1, so the twenty oldest
    // must fall out.
    const auto steps = kal::EditHistory::kLevels + 20;
    ASSERT_GE (kal::EditHistory::kLevels, 50u);
    for (uint32_t i = 0; i < steps; ++i)
    {
        history.begin (stateWithWord (i));
        history.end (stateWithWord (i + 1));
    }
    EXPECT_EQ (history.undoLevels(), kal::EditHistory::kLevels);

    kal::EditSnapshot oldest;
    // Undoing until nothing is left makes the last step returned the oldest one kept. Steps 0 to
    // 19 are gone, so its state before is word 20.
    while (auto step = history.undo())
        oldest = step->before;
    EXPECT_EQ (oldest, stateWithWord ((uint32_t) (steps - kal::EditHistory::kLevels)));
}

//==============================================================================
struct WordCase
{
    const char* name;
    // Takes the word and the number of playing steps. Bit 0 is step 0, so shifting left moves a
    // step towards the low bits, against the direction of the C++ operator.
    uint32_t (*tool) (uint32_t, int);
    uint32_t word;
    int length;
    uint32_t expected;
};

TEST (LaneTools, RearrangeThePlayingStepsAndKeepTheRest)
{
    // Bits at or beyond the length must survive: 0xf0000001 shifted left at 16 steps moves bit 0
    // to bit 15 and keeps the top four bits, giving 0xf0008000. The rows at 32 steps matter
    // because a mask built with 1u << 32 would be undefined behaviour.
    const WordCase cases[] = {
        { "shift left", kal::shiftedLeft, 0b0110, 4, 0b0011 },
        { "shift left wraps step 0 to the end", kal::shiftedLeft, 0b0001, 4, 0b1000 },
        { "shift right", kal::shiftedRight, 0b0011, 4, 0b0110 },
        { "shift right wraps the last step to 0", kal::shiftedRight, 0b1000, 4, 0b0001 },
        { "shift left keeps steps beyond the length", kal::shiftedLeft, 0xf0000001u, 16, 0xf0008000u },
        { "shift right at 32 steps", kal::shiftedRight, 0x80000001u, 32, 0x00000003u },
        { "shift left at 32 steps", kal::shiftedLeft, 0x80000001u, 32, 0xc0000000u },
        { "reverse", kal::reversed, 0b0001, 4, 0b1000 },
        { "reverse keeps steps beyond", kal::reversed, 0x10003u, 16, 0x1c000u },
        { "reverse at 32 steps", kal::reversed, 0x00000001u, 32, 0x80000000u },
        { "invert", kal::inverted, 0b0101, 4, 0b1010 },
        { "invert keeps steps beyond", kal::inverted, 0xff00u, 8, 0xffffu },
        { "invert at 32 steps", kal::inverted, 0x0000ffffu, 32, 0xffff0000u },
        { "a length of 0 counts as 1", kal::inverted, 0b10u, 0, 0b11u },
        { "a length past 32 counts as 32", kal::shiftedRight, 0x80000000u, 40, 0x1u },
        { "one step: shifting changes nothing", kal::shiftedLeft, 0b101u, 1, 0b101u },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.tool (c.word, c.length), c.expected) << c.name;
}

TEST (LaneTools, ShiftingRoundTheWholeLengthComesBackAndReversingTwiceToo)
{
    for (const int length : { 3, 7, 16, 32 })
    {
        // This word has bits set both inside and beyond each of the shorter lengths, so a tool
        // that disturbed the steps beyond would not come back to it.
        const uint32_t word = 0x9d2f4a61u;
        auto left = word, right = word;
        for (int i = 0; i < length; ++i)
        {
            left = kal::shiftedLeft (left, length);
            right = kal::shiftedRight (right, length);
        }
        EXPECT_EQ (left, word) << length;
        EXPECT_EQ (right, word) << length;
        EXPECT_EQ (kal::shiftedRight (kal::shiftedLeft (word, length), length), word) << length;
        EXPECT_EQ (kal::reversed (kal::reversed (word, length), length), word) << length;
        EXPECT_EQ (kal::inverted (kal::inverted (word, length), length), word) << length;
    }
}

TEST (LaneTools, OnlyTheRearrangingToolsChangeAWord)
{
    using kal::LaneTool;
    EXPECT_EQ (kal::rearranged (LaneTool::shiftLeft, 0b0110, 4), 0b0011u);
    EXPECT_EQ (kal::rearranged (LaneTool::shiftRight, 0b0110, 4), 0b1100u);
    EXPECT_EQ (kal::rearranged (LaneTool::reverse, 0b0001, 4), 0b1000u);
    EXPECT_EQ (kal::rearranged (LaneTool::invert, 0b0001, 4), 0b1110u);
    // These tools need more than the word itself, so the dispatcher must hand the word back as it
    // came.
    for (const auto tool : { LaneTool::copy, LaneTool::paste, LaneTool::clear, LaneTool::dice })
        EXPECT_EQ (kal::rearranged (tool, 0b0110, 4), 0b0110u);
}

//==============================================================================
TEST (EditSnapshots, CaptureAndApplyCoverThePatternTheSoundAndTheProgram)
{
    MorphProcessor processor;
    const auto before = kal::captureEdits (processor);
    const auto compareBefore = kaltest::plain (processor, processor.parameters.master.compare);

    processor.setCurrentProgram (4);
    processor.pattern[11].store (0x80000001u);
    kal::setPlain (processor.parameters.master.mix, 37.0f);
    kal::setPlain (processor.parameters.master.output, -6.0f);
    kal::setPlain (processor.parameters.master.compare, 1.0f);
    // Makes sure the changes above show up in a capture; otherwise the comparison after applying
    // would pass without proving anything.
    ASSERT_NE (kal::captureEdits (processor), before);

    // The second argument is the state the processor is in now, the third the state to reach.
    // Program 4 was loaded above, so reading program 1 afterwards shows that the program number is
    // restored too.
    kal::applyChanges (processor, kal::captureEdits (processor), before);
    EXPECT_EQ (kal::captureEdits (processor), before);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (kaltest::words (processor)[11], before.pattern[11]);
    // The listening switches are not part of an edit.
    EXPECT_NE (kaltest::plain (processor, processor.parameters.master.compare), compareBefore);
}

TEST (EditSnapshots, TheRecordedParametersAreEveryParameterButTheTwoSwitches)
{
    MorphProcessor processor;
    const auto recorded = kal::recordedParameters (processor);
    std::set<juce::String> ids;
    for (auto* p : recorded)
        ids.insert (p->getParameterID());
    // Equal sizes mean that no parameter is recorded twice. With the total two larger and both
    // switches absent, the list must hold all the others.
    EXPECT_EQ (ids.size(), recorded.size());
    EXPECT_EQ (ids.size() + 2, (size_t) processor.getParameters().size());
    EXPECT_EQ (ids.count ("gain_match"), 0u);
    EXPECT_EQ (ids.count ("compare"), 0u);
}

TEST (EditSnapshots, AProgramSoundsAsLoadedUntilAnythingItSetsChanges)
{
    MorphProcessor processor;
    auto& p = processor.parameters;
    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool stillAsLoaded;
    };
    // Most changes look at the present value first, so they make a difference in whichever program
    // is loaded: a knob at 70 goes to 10, one at 30 goes to 90. The step beyond the length is only
    // switched on, so it needs programs that leave bit 31 of lane 0 clear.
    const Case cases[] = {
        { "a lit step", [&] { processor.pattern[2].store (processor.pattern[2].load() ^ 1u); }, false },
        { "a step beyond the length", [&] { processor.pattern[0].store (processor.pattern[0].load() | (1u << 31)); }, false },
        { "a lane knob", [&] { kal::setPlain (p.lanes[5].b, p.lanes[5].b.get() > 50.0f ? 10.0f : 90.0f); }, false },
        { "steps", [&] { kal::setPlain (p.pattern.steps, p.pattern.steps.get() == 7 ? 8.0f : 7.0f); }, false },
        { "rate", [&] { kal::setPlain (p.pattern.rate, p.pattern.rate.getIndex() == 0 ? 1.0f : 0.0f); }, false },
        { "swing", [&] { kal::setPlain (p.pattern.swing, p.pattern.swing.get() > 50.0f ? 10.0f : 60.0f); }, false },
        { "chaos", [&] { kal::setPlain (p.random.chaos, p.random.chaos.get() == 50.0f ? 40.0f : 50.0f); }, false },
        { "mix", [&] { kal::setPlain (p.master.mix, 10.0f); }, true },
        { "output", [&] { kal::setPlain (p.master.output, -12.0f); }, true },
        { "compare", [&] { kal::setPlain (p.master.compare, 1.0f); }, true },
    };

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        for (const auto& c : cases)
        {
            // Loading again before each case takes back what the last one changed in the program's
            // own settings, so that each change is judged alone.
            processor.setCurrentProgram (program);
            ASSERT_TRUE (kal::soundsAsLoaded (processor, program)) << processor.getProgramName (program);
            c.change();
            EXPECT_EQ (kal::soundsAsLoaded (processor, program), c.stillAsLoaded)
                << processor.getProgramName (program) << ": " << c.name;
        }
    }

    // Index 57 must stay past the last program for this to test a missing one.
    EXPECT_FALSE (kal::soundsAsLoaded (processor, 57)) << "no program, nothing to sound like";
}
} // namespace
