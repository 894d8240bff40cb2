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
    if (depth == 0 || --depth > 0 || now == before)
        return false;

    undoSteps.push_back (before);
    if (undoSteps.size() > kLevels)
        undoSteps.pop_front();
    redoSteps.clear();
    return true;
}

std::optional<EditSnapshot> EditHistory::undo (const EditSnapshot& now)
{
    return step (undoSteps, redoSteps, now);
}

std::optional<EditSnapshot> EditHistory::redo (const EditSnapshot& now)
{
    return step (redoSteps, undoSteps, now);
}

std::optional<EditSnapshot> EditHistory::step (std::deque<EditSnapshot>& from, std::deque<EditSnapshot>& to,
                                               const EditSnapshot& now)
{
    if (depth > 0 || from.empty())
        return std::nullopt;

    const auto target = from.back();
    from.pop_back();
    to.push_back (now);
    return target;
}

void EditHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
}
} // namespace kal
