#pragma once

#include "Inline.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Small numeric helpers of the lane chain. Each keeps the exact result of the plain library
// expression it stands for; they only skip work on the common paths.
namespace kal::math
{
inline constexpr double kPi = 3.14159265358979323846;

// An index known to be in range, as a container subscript.
KAL_INLINE size_t at (int64_t index) noexcept
{
    return static_cast<size_t> (index);
}

// Fractional part in [0, 1). A tiny negative x would round up to exactly 1; that is wrapped to 0.
// Phases move by less than 1 per sample, so x is nearly always within [-1, 2), where adding or
// taking 1 is exact and gives what x - floor (x) gives.
KAL_INLINE double fractionalPart (double x) noexcept
{
    double f;
    if (x >= 0.0 && x < 1.0)
        f = x;
    else if (x >= -1.0 && x < 2.0)
        f = x < 0.0 ? x + 1.0 : x - 1.0;
    else
        f = x - std::floor (x);
    return f < 1.0 ? f : 0.0;
}

// x modulo length, never negative, and never exactly length (a position that rounds up to the
// end after wrapping reads index 0). Positions within one buffer length either side of the
// buffer take the exact short paths; the result equals the one fmod gives.
KAL_INLINE double wrapPosition (double x, double length) noexcept
{
    double p;
    if (x >= 0.0)
        p = x < length ? x : (x < 2.0 * length ? x - length : std::fmod (x, length));
    else
        p = (x >= -length ? x : std::fmod (x, length)) + length;
    return p < length ? p : 0.0;
}

// Linear interpolation of a ring buffer at a wrapped position p (0 <= p < length).
KAL_INLINE double readRing (const float* data, double p, int32_t length) noexcept
{
    const auto i0 = static_cast<int32_t> (p);
    const int32_t i1 = i0 + 1 < length ? i0 + 1 : 0;
    const double f = p - i0;
    const double s0 = data[i0];
    const double s1 = data[i1];
    return s0 + (s1 - s0) * f;
}

// std::round for floats (halves away from zero), without the library call. The step away
// from zero is a select rather than a branch: audio samples take it about half the time.
KAL_INLINE float roundHalfAway (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f)) // 2^23 and beyond are whole already (or not numbers)
        return x;
    const float r = static_cast<float> (static_cast<int32_t> (x));
    const float away = std::abs (x - r) >= 0.5f ? std::copysign (1.0f, x) : 0.0f;
    return std::copysign (r + away, x);
}
} // namespace kal::math
