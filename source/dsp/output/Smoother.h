#pragma once

namespace kal
{
// A value that ramps to a new target over a fixed number of samples, linearly or by a
// constant factor per sample. A new target within float tolerance of the present one is
// ignored, so a value re-sent every block does not restart its ramp.
class Smoother
{
public:
    enum class Kind
    {
        linear,
        multiplicative
    };

    Smoother (Kind kindToUse, float initial) noexcept;

    void setRampLength (int samples) noexcept { rampLength = samples; }
    void reset (float value) noexcept;
    void setTarget (float newTarget) noexcept;
    float next() noexcept;

    float current() const noexcept { return currentValue; }
    float target() const noexcept { return targetValue; }
    bool isRamping() const noexcept { return countdown > 0; }

private:
    Kind kind;
    float currentValue, targetValue;
    float step = 0.0f;
    int countdown = 0;
    int rampLength = 0;
};
} // namespace kal
