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

    // The level alone, for a closed lane (every level exactly 0), whose gain is exactly 1: a copy
    // to step inside another unit's loop, then to take back.
    struct Edge
    {
        float level, coef;
        double openSamples;
        KAL_INLINE void tick (int64_t stepSample) noexcept
        {
            level += ((static_cast<double> (stepSample) < openSamples ? 1.0f : 0.0f) - level) * coef;
        }
    };
    Edge edge() const noexcept { return { level, coef, openSamples }; }
    void resume (const Edge& e) noexcept { level = e.level; }

    // n samples in place from the step's sample stepSample on, the lane's envelope level for
    // each in amount.
    KAL_INLINE void process (float* left, float* right, const float* amount, int n, int64_t stepSample)
    {
        Edge e = edge();
        for (int i = 0; i < n; ++i)
        {
            e.tick (stepSample + i);
            const float gain = 1.0f - amount[i] * (1.0f - e.level);
            left[i] *= gain;
            right[i] *= gain;
        }
        resume (e);
    }

private:
    float level = 1.0f;
    double openSamples = 0.0;
    float coef = 1.0f;
};
} // namespace kal
