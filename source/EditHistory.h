#pragma once

#include "dsp/LaneTables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace kal
{
// The parameters that an edit can change and an undo puts back: the step settings, chaos, the
// 24 lane knobs, mix and output. COMPARE and GAIN MATCH are listening switches, not part of the
// sound being built, and stay as they are.
inline constexpr int kRecordedParameters = 4 + 2 * kNumLanes + 2;

// Everything one step of the editor's undo puts back: the twelve pattern words, the recorded
// parameters' plain values and the program number.
struct EditSnapshot
{
    std::array<uint32_t, kNumLanes> pattern {};
    std::array<float, kRecordedParameters> values {};
    int program = 0;

    bool operator== (const EditSnapshot& other) const
    {
        return pattern == other.pattern && values == other.values && program == other.program;
    }
    bool operator!= (const EditSnapshot& other) const { return ! operator== (other); }
};

// One undo step: the state before an edit and after it.
struct EditStep
{
    EditSnapshot before, after;
};

//==============================================================================
// The undo and redo stacks of the editor's edits, kept in memory only. An edit is bracketed by
// begin and end, each given the state as it is then; edits may nest (a knob gesture inside a
// program load), and only the outermost pair counts. An edit that changed nothing leaves no step.
// Message thread only.
class EditHistory
{
public:
    static constexpr std::size_t kLevels = 100;

    void begin (const EditSnapshot& now);
    // True when the finished edit became an undo step.
    bool end (const EditSnapshot& now);
    bool editing() const noexcept { return depth > 0; }

    bool canUndo() const noexcept { return ! undoSteps.empty(); }
    bool canRedo() const noexcept { return ! redoSteps.empty(); }
    std::size_t undoLevels() const noexcept { return undoSteps.size(); }
    std::size_t redoLevels() const noexcept { return redoSteps.size(); }

    // The step to take back (or to make again), moved to the other stack; nothing when there is
    // no such step or an edit is under way.
    std::optional<EditStep> undo();
    std::optional<EditStep> redo();

    void clear();

private:
    std::optional<EditStep> move (std::deque<EditStep>& from, std::deque<EditStep>& to);

    std::deque<EditStep> undoSteps, redoSteps;
    EditSnapshot before;
    int depth = 0;
};
} // namespace kal
