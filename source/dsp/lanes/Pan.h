#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../Settings.h"

#include <cmath>

namespace kal
{
class Chaos;

// PAN: collapses the pair towards mono and places it left or right with an equal-power law,
// blending by the pan amount itself. The side alternates from step to step or is drawn at
// random; the position follows with a one-pole of about 10 ms at 48 kHz.
class Pan
{
public:
    static constexpr float kFollow = 0.002f;

    // The position back to the centre; the side keeps its value.
    void reset() noexcept { position = 0.0f; }

    // At every step start, lit or not: B picks alternating sides (even pattern indices left)
    // or a side drawn from the chaos generator.
    void chooseSide (KnobPair knobs, int patternIndex, Chaos& chaos);
    // The step's knobs: A the width.
    void latch (KnobPair knobs) noexcept { width = knobs.a; }

    KAL_INLINE Frame process (Frame x, float amount)
    {
        position += (side * width * amount - position) * kFollow;

        const float a = std::abs (position);
        if (! (a > 0.0001f))
            return x;

        const float theta = (position + 1.0f) * static_cast<float> (kQuarterPi);
        const float mono = 0.5f * (x.left + x.right);
        const float sqrt2 = 1.41421356f;
        const float pannedL = sqrt2 * mono * std::cos (theta);
        const float pannedR = sqrt2 * mono * std::sin (theta);
        return { (1.0f - a) * x.left + a * pannedL, (1.0f - a) * x.right + a * pannedR };
    }

    float currentSide() const noexcept { return side; }
    float currentPosition() const noexcept { return position; }

private:
    static constexpr double kQuarterPi = 3.14159265358979323846 / 4.0;

    float side = 1.0f;     // -1 left, +1 right
    float position = 0.0f; // -1..+1
    float width = 0.0f;
};
} // namespace kal
