#pragma once

#include "dsp/LaneTables.h"

#include <array>
#include <cstdint>

// The eleven read-only factory programs: starting points that set the whole pattern, all 24
// lane knobs and the step settings at once.
namespace kal
{
struct FactoryProgram
{
    const char* name;
    std::array<const char*, kNumLanes> rows; // 'x' lights a step; 16 steps each
    int steps;
    int rate;                              // choice index of "rate"
    float swing;                           // plain percent
    float chaos;                           // plain percent
    std::array<float, kNumLanes> knobA;    // fractions 0..1
    std::array<float, kNumLanes> knobB;
};

int numFactoryPrograms();

// The program with that number, or nullptr outside 0..numFactoryPrograms() - 1.
const FactoryProgram* factoryProgram (int index);

// A program row as a pattern word: bit s set where character s is 'x'. Only the first 16
// characters count, so steps 16..31 come out unlit.
uint32_t rowToWord (const char* row);
} // namespace kal
