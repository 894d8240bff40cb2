#pragma once

#include "../Inline.h"
#include "../Settings.h"

#include <cstdint>

namespace kal
{
// GATE: open for the first 5 % to 100 % of the step, closed for the rest, its level following
// with a one-pole of 0.5 ms to 30 ms.
class Gate
{
public:
    void reset() noexcept { level = 1.0f; }

    // The step's knobs: A the open share of the step, B the edges' time constant.
    void latch (KnobPair knobs, double stepLength, double sampleRate);

    // The level, a copy to step sample by sample inside another unit's loop, then to take back.
    struct Edge
    {
        float level, coef;
        double openSamples;

        // One sample of the level alone: the lane is closed (every level exactly 0), and its
        // gain is exactly 1.
        KAL_INLINE void tick (int64_t stepSample) noexcept
        {
            level += ((static_cast<double> (stepSample) < openSamples ? 1.0f : 0.0f) - level) * coef;
        }
        // One sample in place, at the lane's envelope level amount.
        KAL_INLINE void step (int64_t stepSample, float amount, float& left, float& right) noexcept
        {
            tick (stepSample);
            const float gain = 1.0f - amount * (1.0f - level);
            left *= gain;
            right *= gain;
        }
    };
    Edge edge() const noexcept { return { level, coef, openSamples }; }
    void resume (const Edge& e) noexcept { level = e.level; }

private:
    float level = 1.0f;
    double openSamples = 0.0;
    float coef = 1.0f;
};
} // namespace kal
