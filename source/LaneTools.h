#pragma once

#include "dsp/LaneTables.h"

#include <cstdint>

// Word tools of the lane and pattern menus. They work on the steps that play (0 .. length - 1,
// the length clamped to 1 .. kMaxSteps); steps stored beyond the length keep their bits.
namespace kal
{
enum class LaneTool
{
    copy,
    paste,
    shiftLeft,
    shiftRight,
    reverse,
    invert,
    clear,
    dice
};

// Every step one earlier; step 0 comes round to the last step.
uint32_t shiftedLeft (uint32_t word, int length);
// Every step one later; the last step comes round to step 0.
uint32_t shiftedRight (uint32_t word, int length);
// The steps in reverse order: step s trades places with step length - 1 - s.
uint32_t reversed (uint32_t word, int length);
// Lit steps go dark and dark ones light.
uint32_t inverted (uint32_t word, int length);

// The word a tool that rearranges steps makes of `word`; other tools leave it as it is.
uint32_t rearranged (LaneTool tool, uint32_t word, int length);
} // namespace kal
