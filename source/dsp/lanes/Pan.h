#pragma once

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

    // n samples in place, the lane's envelope level for each in amount. A closed lane (every
    // level exactly 0) whose position is back at the centre leaves everything as it is.
    KAL_INLINE void process (float* left, float* right, const float* amount, int n, bool closed)
    {
        float p = position;
        if (closed && p == 0.0f && ! std::signbit (p))
            return;
        const float aim = side * width;
        for (int i = 0; i < n; ++i)
        {
            p += (aim * amount[i] - p) * kFollow;

            const float a = std::abs (p);
            if (! (a > 0.0001f))
                continue;

            // The position settles while a lane stays lit: the law is worked out only when it moves.
            if (p != lawPosition)
            {
                lawPosition = p;
                const float theta = (p + 1.0f) * static_cast<float> (kQuarterPi);
                lawCos = std::cos (theta);
                lawSin = std::sin (theta);
            }
            const float l = left[i], r = right[i];
            const float mono = 0.5f * (l + r);
            const float sqrt2 = 1.41421356f;
            const float pannedL = sqrt2 * mono * lawCos;
            const float pannedR = sqrt2 * mono * lawSin;
            left[i] = (1.0f - a) * l + a * pannedL;
            right[i] = (1.0f - a) * r + a * pannedR;
        }
        position = p;
    }

    float currentSide() const noexcept { return side; }
    float currentPosition() const noexcept { return position; }

private:
    static constexpr double kQuarterPi = 3.14159265358979323846 / 4.0;

    float side = 1.0f;     // -1 left, +1 right
    float position = 0.0f; // -1..+1
    float width = 0.0f;

    float lawPosition = 2.0f; // the position lawCos and lawSin belong to; 2 = none
    float lawCos = 0.0f, lawSin = 0.0f;
};
} // namespace kal
