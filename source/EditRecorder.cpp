/*
 * Connects the processor's live state to its edit history. Pattern words, parameters and program
 * number are captured into snapshots before and after an edit; the history pairs them into steps,
 * and undo or redo writes back only the differences. Parameter gestures and explicit begin/end
 * calls feed the same nesting count, so a gesture inside a larger edit joins that edit's step. The
 * same snapshots also tell whether the sound still matches a factory program.
 */
#include "EditRecorder.h"

#include "FactoryPrograms.h"

#include <cmath>

namespace kal
{
namespace
{
float plainOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// The value a parameter holds once set to `plain`: the range's steps and ends applied.
float heldValue (const juce::RangedAudioParameter& parameter, float plain)
{
    // Going to the 0 to 1 form and back gives the same rounding that plainOf reads from a live
    // parameter, so the two can be compared.
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (plain));
}

bool nearlyEqual (float a, float b)
{
    // The tolerance is 0.0001 up to a magnitude of 1 and grows with b beyond it: for b = 100 it is
    // 0.01.
    return std::abs (a - b) <= 1.0e-4f * std::max (1.0f, std::abs (b));
}

// Where the parameters a program sets sit in EditSnapshot::values.
constexpr int kStepsSlot = 0, kRateSlot = 1, kSwingSlot = 2, kChaosSlot = 3, kFirstLaneSlot = 4;
// With twelve lanes this is 4 + 24 = 28. Slots 0 to 27 are set by a program; 28 and 29 hold mix
// and output.
constexpr int kProgramSlots = kFirstLaneSlot + 2 * kNumLanes;

bool onMessageThread()
{
    // Asks for the manager without creating one, so the check has no side effect; with no manager
    // the answer is false.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->isThisTheMessageThread();
}
} // namespace

// The order is shared by capture, apply and the program snapshot, so a slot moved here has to move
// in the slot constants too. Lane 3, for example, has its knobs in slots 4 + 6 = 10 and 11.
std::array<juce::RangedAudioParameter*, kRecordedParameters> recordedParameters (MorphProcessor& processor)
{
    auto& p = processor.parameters;
    std::array<juce::RangedAudioParameter*, kRecordedParameters> list {};
    list[kStepsSlot] = &p.pattern.steps;
    list[kRateSlot] = &p.pattern.rate;
    list[kSwingSlot] = &p.pattern.swing;
    list[kChaosSlot] = &p.random.chaos;
    for (size_t lane = 0; lane < (size_t) kNumLanes; ++lane)
    {
        list[kFirstLaneSlot + 2 * lane] = &p.lanes[lane].a;
        list[kFirstLaneSlot + 2 * lane + 1] = &p.lanes[lane].b;
    }
    list[kProgramSlots] = &p.master.mix;
    list[kProgramSlots + 1] = &p.master.output;
    return list;
}

EditSnapshot captureEdits (MorphProcessor& processor)
{
    EditSnapshot snapshot;
    for (size_t lane = 0; lane < (size_t) kNumLanes; ++lane)
        snapshot.pattern[lane] = processor.pattern[lane].load();

    const auto parameters = recordedParameters (processor);
    for (size_t i = 0; i < parameters.size(); ++i)
        snapshot.values[i] = plainOf (*parameters[i]);

    snapshot.program = processor.getCurrentProgram();
    return snapshot;
}

void applyChanges (MorphProcessor& processor, const EditSnapshot& from, const EditSnapshot& to)
{
    for (size_t lane = 0; lane < (size_t) kNumLanes; ++lane)
        if (from.pattern[lane] != to.pattern[lane])
            processor.pattern[lane].store (to.pattern[lane]);

    const auto parameters = recordedParameters (processor);
    // The first test leaves alone what the step didn't change; the second spares the host a
    // notification for a parameter that already holds the target value.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (from.values[i] != to.values[i] && plainOf (*parameters[i]) != to.values[i])
            setPlain (*parameters[i], to.values[i]);

    // exchange returns the previous number, so the host is told only of a real change. The number
    // is written directly because setCurrentProgram would load the program over the state just
    // restored.
    if (from.program != to.program && processor.currentProgram.exchange (to.program) != to.program)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

std::optional<EditSnapshot> programSnapshot (MorphProcessor& processor, int index, const EditSnapshot& now)
{
    const auto* program = factoryProgram (index);
    if (program == nullptr)
        return std::nullopt;

    const auto parameters = recordedParameters (processor);
    auto loaded = now;
    loaded.program = index;
    loaded.values[kStepsSlot] = heldValue (*parameters[kStepsSlot], (float) program->steps);
    loaded.values[kRateSlot] = heldValue (*parameters[kRateSlot], (float) program->rate);
    loaded.values[kSwingSlot] = heldValue (*parameters[kSwingSlot], program->swing);
    loaded.values[kChaosSlot] = heldValue (*parameters[kChaosSlot], program->chaos);
    for (size_t lane = 0; lane < (size_t) kNumLanes; ++lane)
    {
        loaded.pattern[lane] = rowToWord (program->rows[lane]);
        const auto slot = kFirstLaneSlot + 2 * lane;
        // Programs store lane knobs as fractions and the parameters count in percent, so 0.25
        // becomes 25 before the range is applied.
        loaded.values[slot] = heldValue (*parameters[slot], 100.0f * program->knobA[lane]);
        loaded.values[slot + 1] = heldValue (*parameters[slot + 1], 100.0f * program->knobB[lane]);
    }
    return loaded;
}

bool soundsAsLoaded (MorphProcessor& processor, int index)
{
    const auto now = captureEdits (processor);
    const auto loaded = programSnapshot (processor, index, now);
    if (! loaded.has_value() || loaded->pattern != now.pattern)
        return false;

    // Pattern words had to match exactly, but knob values get a tolerance. The loop ends before
    // mix and output, which a program doesn't set, so moving them doesn't count as a difference.
    for (size_t i = 0; i < (size_t) kProgramSlots; ++i)
        if (! nearlyEqual (now.values[i], loaded->values[i]))
            return false;
    return true;
}

//==============================================================================
EditRecorder::EditRecorder (MorphProcessor& owner)
    : processor (owner), history (owner.editHistory), parameters (recordedParameters (owner))
{
    for (auto* parameter : parameters)
        parameter->addListener (this);
}

EditRecorder::~EditRecorder()
{
    // Listeners go first, so no gesture can open an edit while the loop below closes the open
    // ones. The parameters belong to the processor, which outlives this object, and must not keep
    // a pointer to it.
    for (auto* parameter : parameters)
        parameter->removeListener (this);

    // A gesture or stroke cut short by the editor closing still ends as a step.
    while (openEdits > 0)
        endEdit();
}

void EditRecorder::perform (const std::function<void()>& action)
{
    beginEdit();
    // The action may be an empty function, for instance from a button without a handler, and
    // calling that would throw.
    if (action)
        action();
    endEdit();
}

void EditRecorder::beginEdit()
{
    // Counts this recorder's own open edits apart from the history's depth, because the history
    // lives on in the processor and the destructor must close exactly what was opened here.
    ++openEdits;
    history.begin (captureEdits (processor));
}

void EditRecorder::endEdit()
{
    // An end without a begin, such as a gesture that started before the listener was added, is
    // dropped.
    if (openEdits == 0)
        return;
    --openEdits;
    history.end (captureEdits (processor));
}

bool EditRecorder::undo()
{
    const auto step = history.undo();
    // The step runs backwards here, from after to before; redo applies it the other way round.
    // While an edit is open the history returns nothing and the state stays as it is.
    if (step.has_value())
        applyChanges (processor, step->after, step->before);
    return step.has_value();
}

bool EditRecorder::redo()
{
    const auto step = history.redo();
    if (step.has_value())
        applyChanges (processor, step->before, step->after);
    return step.has_value();
}

void EditRecorder::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Only the editor's own controls make gestures; anything else reaching here is ignored.
    if (! onMessageThread())
        return;

    // The parameter's index isn't needed, as each snapshot covers all the recorded parameters.
    // Overlapping gestures on two knobs nest and end as one step.
    if (gestureIsStarting)
        beginEdit();
    else
        endEdit();
}
} // namespace kal
