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

    // The position and the law, a copy to step sample by sample inside another unit's loop, then
    // to take back.
    struct Mover
    {
        float position, aim;
        float lawPosition, lawCos, lawSin;

        // A closed lane (every level exactly 0) back at the centre leaves everything as it is.
        bool isIdle (bool closed) const noexcept { return closed && position == 0.0f && ! std::signbit (position); }

        // One sample in place, at the lane's envelope level amount.
        KAL_INLINE void step (float amount, float& left, float& right)
        {
            position += (aim * amount - position) * kFollow;

            const float a = std::abs (position);
            if (! (a > 0.0001f))
                return;

            // The position settles while a lane stays lit: the law is worked out only when it moves.
            if (position != lawPosition)
            {
                lawPosition = position;
                const float theta = (position + 1.0f) * static_cast<float> (kQuarterPi);
                lawCos = std::cos (theta);
                lawSin = std::sin (theta);
            }
            const float l = left, r = right;
            const float mono = 0.5f * (l + r);
            const float sqrt2 = 1.41421356f;
            const float pannedL = sqrt2 * mono * lawCos;
            const float pannedR = sqrt2 * mono * lawSin;
            left = (1.0f - a) * l + a * pannedL;
            right = (1.0f - a) * r + a * pannedR;
        }
    };
    Mover mover() const noexcept { return { position, side * width, lawPosition, lawCos, lawSin }; }
    void resume (const Mover& m) noexcept
    {
        position = m.position;
        lawPosition = m.lawPosition;
        lawCos = m.lawCos;
        lawSin = m.lawSin;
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
