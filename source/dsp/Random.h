#pragma once

#include "Inline.h"

#include <cstdint>

namespace kal
{
// The engine's random numbers: a 32-bit linear congruential generator with the multiplier and
// increment from Numerical Recipes (s <- 1664525 s + 1013904223, modulo 2^32). A draw advances
// the state once and takes its top 24 bits as a float in [0, 1). Every generator of the engine
// has its own state, seeded once at construction and never reseeded, so a render depends only
// on what was played since.
inline constexpr uint32_t kLcgMultiplier = 1664525u;
inline constexpr uint32_t kLcgIncrement = 1013904223u;

KAL_INLINE float drawUniform (uint32_t& state) noexcept
{
    state = state * kLcgMultiplier + kLcgIncrement;
    return static_cast<float> (state >> 8) * (1.0f / 16777216.0f);
}
} // namespace kal
