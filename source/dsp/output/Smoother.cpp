/*
 * Ramps a value to its target over a countdown that setTarget() starts and next() uses up, one
 * call per sample, with the last call landing exactly on the target.
 */
#include "Smoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kal
{
Smoother::Smoother (Kind kindToUse, float initial) noexcept
    : kind (kindToUse), currentValue (initial), targetValue (initial)
{
}

void Smoother::reset (float value) noexcept
{
    currentValue = targetValue = value;
    countdown = 0;
}

void Smoother::setTarget (float newTarget) noexcept
{
    const float difference = std::abs (newTarget - targetValue);
    const float scale = std::max (std::abs (newTarget), std::abs (targetValue));
    // Measured against the target, not the current value, so re-sending a target in mid-ramp
    // leaves the ramp running.
    if (difference <= std::numeric_limits<float>::min() || difference <= std::numeric_limits<float>::epsilon() * scale)
        return;

    if (rampLength <= 0)
    {
        reset (newTarget);
        return;
    }

    targetValue = newTarget;
    countdown = rampLength;
    // The multiplicative step is the countdown-th root of target over current: from 1 to 4 in 2
    // samples it is 2.
    if (kind == Kind::linear)
        step = (targetValue - currentValue) / static_cast<float> (countdown);
    else
        step = std::exp ((std::log (std::abs (targetValue)) - std::log (std::abs (currentValue))) / static_cast<float> (countdown));
}

float Smoother::next() noexcept
{
    if (countdown <= 0)
        return targetValue;

    if (--countdown > 0)
        currentValue = kind == Kind::linear ? currentValue + step : currentValue * step;
    else
        currentValue = targetValue;
    return currentValue;
}
} // namespace kal
