/*
 * Turns bracketed edits into undo steps by comparing the state at the outermost begin with the
 * state at its end. Undo and redo pass steps between two stacks through one helper. The caller
 * applies the returned states; nothing here touches the processor.
 */
#include "EditHistory.h"

namespace kal
{
void EditHistory::begin (const EditSnapshot& now)
{
    if (depth++ == 0)
        before = now;
}

bool EditHistory::end (const EditSnapshot& now)
{
    // The order of the tests counts: an unmatched end stops at zero before the decrement, and an
    // inner end only takes depth from 2 to 1.
    if (depth == 0 || --depth > 0 || now == before)
        return false;

    undoSteps.push_back ({ before, now });
    if (undoSteps.size() > kLevels)
        undoSteps.pop_front();
    // Undone steps started from a state that this edit has replaced, so they can't be made again.
    redoSteps.clear();
    return true;
}

std::optional<EditStep> EditHistory::undo()
{
    return move (undoSteps, redoSteps);
}

std::optional<EditStep> EditHistory::redo()
{
    return move (redoSteps, undoSteps);
}

std::optional<EditStep> EditHistory::move (std::deque<EditStep>& from, std::deque<EditStep>& to)
{
    if (depth > 0 || from.empty())
        return std::nullopt;

    auto taken = from.back();
    from.pop_back();
    to.push_back (taken);
    return taken;
}

void EditHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
}
} // namespace kal
