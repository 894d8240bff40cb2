#pragma once

#include "LaneTables.h"

#include <array>
#include <cstdint>

namespace kal
{
// What the engine plays in one block: the pattern words and the knobs as fractions 0..1, and
// the step settings. The owner fills it from its parameters before each block.
struct EngineSettings
{
    std::array<uint32_t, kNumLanes> pattern {};
    std::array<float, kNumLanes> knobA {};
    std::array<float, kNumLanes> knobB {};
    int32_t steps = 16;       // pattern length; the clock clamps it to 1..kMaxSteps
    double stepBeats = 0.25;  // beats per step (kRateBeats)
    float swing = 0.0f;       // 0..0.33 of a step
    float chaos = 0.0f;       // 0..1
};

// A lane's two knobs as one value.
struct KnobPair
{
    float a = 0.0f;
    float b = 0.0f;
};

// What the step clock follows in one block: the tempo and, when the host is playing and
// reports where it is, the host's beat position (quarter notes).
struct Transport
{
    double bpm = 120.0;
    bool hasBeat = false;
    double beat = 0.0;
};
} // namespace kal
