#pragma once

#include "dsp/LaneTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The saved state: JUCE's binary wrapper around the parameter tree's XML, whose root also
// carries the twelve pattern words ("pattern") and the program number ("program").
namespace kal::state
{
// "f000,0,0,...": the words in lowercase hexadecimal, lane 0 first.
juce::String patternText (const std::array<std::atomic<uint32_t>, kNumLanes>& pattern);

// The document in a state blob when it is one of ours (root tag `type`, compared ignoring
// case), else nullptr. Blobs that would crash or hang JUCE's XML reader are refused unread.
std::unique_ptr<juce::XmlElement> readDocument (const void* data, int sizeInBytes, const juce::Identifier& type);

// The parameter tree to restore from a document: values that are not finite numbers are
// dropped, and every parameter without a child gets an empty one, so both return to their
// defaults instead of keeping what they had.
juce::ValueTree parameterTree (const juce::XmlElement& document,
                               const juce::Array<juce::AudioProcessorParameter*>& parameters);

// The twelve pattern words: each "," token read as hexadecimal, its low 32 bits; 0 for a
// missing token.
std::array<uint32_t, kNumLanes> patternWords (const juce::XmlElement& document);

// The "program" attribute, 0 when missing; not range-checked.
int programNumber (const juce::XmlElement& document);
} // namespace kal::state
