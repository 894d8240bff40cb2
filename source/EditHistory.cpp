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
    if (depth > 0 || undoSteps.empty())
        return std::nullopt;

    const auto target = undoSteps.back();
    undoSteps.pop_back();
    redoSteps.push_back (now);
    return target;
}

std::optional<EditSnapshot> EditHistory::redo (const EditSnapshot& now)
{
    if (depth > 0 || redoSteps.empty())
        return std::nullopt;

    const auto target = redoSteps.back();
    redoSteps.pop_back();
    undoSteps.push_back (now);
    return target;
}

void EditHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
}
} // namespace kal
