#pragma once

#include "../Inline.h"
#include "../LaneTables.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kal
{
// Each lane's on/off level, 0..1: a 4 ms one-pole towards 1 while the lane acts on the current
// step and towards 0 otherwise, so that lanes fade in and out instead of clicking.
class LaneEnvelopes
{
public:
    static constexpr double kTimeConstantSeconds = 0.004;
    // Above this level a lane's processing is heard (below it the lanes skip their work).
    static constexpr float kAudible = 0.001f;

    void prepare (double sampleRate)
    {
        coef = static_cast<float> (1.0 - std::exp (-1.0 / (kTimeConstantSeconds * sampleRate)));
        levels.fill (0.0f);
        atRest = false;
    }

    // The lanes of a new step (bit k = lane k).
    void aimAt (uint32_t laneMask) noexcept
    {
        for (size_t k = 0; k < kNumLanes; ++k)
            targets[k] = (laneMask >> k) & 1u ? 1.0f : 0.0f;
        atRest = false;
    }

    // Once a pass leaves every level where it was, so will every later one until the targets
    // change; the float one-poles come to rest within about 17000 samples.
    KAL_INLINE void advance() noexcept
    {
        if (atRest)
            return;

        std::array<float, kNumLanes> next;
        for (size_t k = 0; k < kNumLanes; ++k)
            next[k] = levels[k] + (targets[k] - levels[k]) * coef;

        std::array<uint32_t, kNumLanes> before, after;
        std::memcpy (before.data(), levels.data(), sizeof (before));
        std::memcpy (after.data(), next.data(), sizeof (after));
        uint32_t moved = 0;
        for (size_t k = 0; k < kNumLanes; ++k)
            moved |= before[k] ^ after[k];

        levels = next;
        atRest = moved == 0;
    }

    KAL_INLINE float operator[] (Lane lane) const noexcept { return levels[static_cast<size_t> (lane)]; }
    bool audible (Lane lane) const noexcept { return (*this)[lane] > kAudible; }

private:
    std::array<float, kNumLanes> levels {};
    std::array<float, kNumLanes> targets {};
    float coef = 0.0f;
    bool atRest = false;
};
} // namespace kal
