#pragma once

#include "../Frame.h"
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

    KAL_INLINE Frame process (Frame x, float amount, int64_t stepSample)
    {
        const float open = static_cast<double> (stepSample) < openSamples ? 1.0f : 0.0f;
        level += (open - level) * coef;
        const float gain = 1.0f - amount * (1.0f - level);
        return { x.left * gain, x.right * gain };
    }

private:
    float level = 1.0f;
    double openSamples = 0.0;
    float coef = 1.0f;
};
} // namespace kal
