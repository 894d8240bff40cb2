#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What the parameters show, and the way back from what a user types to a plain value.
//
// The lane knobs' texts come from the knob laws (dsp/KnobLaws.h), their display laws one way and
// their inverses the other. Reading forgives case and spaces ("hp500", "+7st", "-3dB", "50%") and
// takes plain numbers in the unit shown. Text that does not parse gives nothing; so does a number
// out of range, unless the text carries the unit, in which case it counts as the nearest end
// ("-40 dB" is -24 dB, "HP 50k" the highest high-pass).
namespace kal::text
{
// "12.5%": swing, chaos and mix.
juce::String percent (float value, int maximumLength);
// "-3.5 dB": output.
juce::String decibels (float value, int maximumLength);
// A lane knob at a plain value 0..100; knob 0 is A, 1 is B.
juce::String laneKnob (int lane, int knob, float value);

// Plain values 0..100.
std::optional<float> percentFromText (const juce::String& text);
// Plain dB within lowest..highest.
std::optional<float> decibelsFromText (const juce::String& text, float lowest, float highest);
// A lane knob's plain position 0..100 for one of its texts.
std::optional<float> laneKnobFromText (int lane, int knob, const juce::String& text);
// A whole number lowest..highest ("16", "16 steps" for the pattern length).
std::optional<int> stepsFromText (const juce::String& text, int lowest, int highest);
// The index of the choice a text names.
std::optional<int> choiceFromText (const juce::StringArray& choices, const juce::String& text);
// "On", "Off" and the words JUCE takes for a switch (yes, no, true, false, 1, 0).
std::optional<bool> switchFromText (const juce::String& text);
} // namespace kal::text
