#pragma once

#include "EditHistory.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace kal
{
// The recorded parameters of a processor, in the order of EditSnapshot::values.
std::array<juce::RangedAudioParameter*, kRecordedParameters> recordedParameters (MorphProcessor& processor);

// The processor's pattern, recorded parameters and program number as they are now.
EditSnapshot captureEdits (MorphProcessor& processor);

// Takes the processor from one state of a step to the other: the pattern words, the recorded
// parameters (the host is told, as of a user's move) and the program number, changing only what
// differs between the two, so that whatever else moved since (a host's automation of another
// knob) stays as it is now.
void applyChanges (MorphProcessor& processor, const EditSnapshot& from, const EditSnapshot& to);

// The state that loading factory program `index` gives, mix and output left as `now` has them;
// nothing for a number that names no program.
std::optional<EditSnapshot> programSnapshot (MorphProcessor& processor, int index, const EditSnapshot& now);

// True when the processor sounds as factory program `index` was loaded: every pattern word and
// every parameter the program sets as it set them.
bool soundsAsLoaded (MorphProcessor& processor, int index);

//==============================================================================
// Turns the editor's edits into steps of the processor's edit history: actions run through
// `perform`, and every gesture a control makes on a recorded parameter (a knob's drag, a wheel
// turn, a typed value, a click on the rate selector) is one step. Message thread only; the
// processor's history outlives the recorder, so a reopened editor undoes what an earlier one did.
class EditRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit EditRecorder (MorphProcessor& processor);
    ~EditRecorder() override;

    // Runs an action as one undo step (none when it changed nothing).
    void perform (const std::function<void()>& action);

    // Brackets an edit that spans several calls, such as a painted stroke.
    void beginEdit();
    void endEdit();

    bool undo();
    bool redo();
    bool canUndo() const { return history.canUndo(); }
    bool canRedo() const { return history.canRedo(); }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    MorphProcessor& processor;
    EditHistory& history;
    std::array<juce::RangedAudioParameter*, kRecordedParameters> parameters;
    int openEdits = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditRecorder)
};
} // namespace kal
