#pragma once

#include "../Chunk.h"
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
        resting = filled = 0;
    }

    // The lanes of a new step (bit k = lane k).
    void aimAt (uint32_t laneMask) noexcept
    {
        for (size_t k = 0; k < kNumLanes; ++k)
        {
            const float target = (laneMask >> k) & 1u ? 1.0f : 0.0f;
            if (target != targets[k])
            {
                resting &= ~(1u << k);
                filled &= ~(1u << k);
            }
            targets[k] = target;
        }
    }

    // The levels of the next n samples (n <= kMaxChunk), each lane's in its own row. A one-pole
    // that has come to rest (its step leaves it where it is) stays there until the lane's target
    // changes, so a resting lane's row is filled once and then left alone. The float one-poles
    // come to rest within about 17000 samples.
    KAL_INLINE void advance (int n) noexcept
    {
        for (size_t k = 0; k < kNumLanes; ++k)
        {
            if ((resting >> k) & 1u)
            {
                if (! ((filled >> k) & 1u))
                {
                    rows[k].fill (levels[k]);
                    filled |= 1u << k;
                }
                continue;
            }
            float level = levels[k];
            const float target = targets[k];
            float* row = rows[k].data();
            uint32_t moved = 0;
            for (int i = 0; i < n; ++i)
            {
                const float next = level + (target - level) * coef;
                moved = bitsOf (next) ^ bitsOf (level);
                level = next;
                row[i] = level;
            }
            levels[k] = level;
            if (moved == 0) // the last step changed nothing: every later one leaves it too
                resting |= 1u << k;
        }
    }

    // The lane's levels over the samples of the last advance().
    KAL_INLINE const float* chunk (Lane lane) const noexcept { return rows[static_cast<size_t> (lane)].data(); }
    // The lane's level after the last advance().
    KAL_INLINE float operator[] (Lane lane) const noexcept { return levels[static_cast<size_t> (lane)]; }
    // True while the lane rests at exactly 0 over the whole chunk: it has no part in its output.
    KAL_INLINE bool isClosed (Lane lane) const noexcept
    {
        return ((filled >> lane) & 1u) && levels[static_cast<size_t> (lane)] == 0.0f;
    }
    bool audible (Lane lane) const noexcept { return (*this)[lane] > kAudible; }

private:
    static uint32_t bitsOf (float x) noexcept
    {
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    std::array<float, kNumLanes> levels {};
    std::array<float, kNumLanes> targets {};
    std::array<std::array<float, kMaxChunk>, kNumLanes> rows {};
    float coef = 0.0f;
    uint32_t resting = 0; // bit k: lane k's level is at its one-pole's rest point
    uint32_t filled = 0;  // bit k: lane k's row holds its rest level throughout
};
} // namespace kal
