#pragma once

#include "PluginProcessor.h"

namespace render
{
// How --set and --list speak about a parameter: in the texts the editor shows for it.

// What a parameter shows across its travel: every text when there are only a few ("1/8, 1/16
// or 1/32", "Off or On"), otherwise the two ends ("LP 150 .. HP 6.0k"); then its default.
juce::String shownRange (const juce::RangedAudioParameter& param);
juce::String shownDefault (const juce::RangedAudioParameter& param);

// The plain value --set ID=TEXT gives the parameter. A plain number keeps the meaning it has
// always had on the command line (a lane knob's position 0..100, a choice's index, a switch's
// 0 or 1, otherwise the number in the unit shown); any other text is read as the editor reads
// what is typed into it. Throws a usage Failure naming the ID, the text and what it takes.
float plainValueForSetting (MorphProcessor& processor, const juce::RangedAudioParameter& param,
                            const juce::String& text);

// The parameter ID a mistyped one most likely meant ("lane4a", "LANE4_A", "pitch_a" or "Pitch
// Semitones" for "lane4_a"); empty when nothing is close.
juce::String likelyParameterID (MorphProcessor& processor, const juce::String& typed);
} // namespace render
