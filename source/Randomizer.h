#pragma once

#include "dsp/LaneTables.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The dice: weighted random pattern words and knob settings. Every function draws from the
// generator it is given, in a fixed order, so that a seeded generator rolls the same each time.
namespace kal
{
enum class RandomizeMode
{
    newPattern,
    newSounds,
    newPatternAndSounds
};

inline bool rollsPattern (RandomizeMode mode) { return mode != RandomizeMode::newSounds; }
inline bool rollsSounds (RandomizeMode mode) { return mode != RandomizeMode::newPattern; }

// A new word for one lane with a pattern of `steps` steps: runs of steps for GRAIN, FILTER,
// CRUSH, RING and PAN, at most the last two steps for TAPE, sparse hits for the others.
uint32_t rollLaneWord (int lane, int steps, juce::Random& rng);

// The lanes a new pattern rolls, in the order they are rolled: the first `count` (3 to 6) of
// a shuffled list of all twelve.
struct LanesToRoll
{
    std::array<int, kNumLanes> order;
    int count;
};
LanesToRoll chooseLanesToRoll (juce::Random& rng);

// New knob positions for every lane, as fractions 0..1.
struct LaneSounds
{
    std::array<float, kNumLanes> a, b;
};
LaneSounds rollSounds (juce::Random& rng);
} // namespace kal
