#pragma once

#include "Inline.h"

#include <cmath>
#include <cstdint>

// The periodic functions of the lane chain, in two sets with the same signatures. `Fast` is what
// the engine runs: a polynomial cosine in double precision, good to about 1e-16, with a cheap
// reduction to a quarter turn. `Exact` is the plain library expression each one stands for; the
// engine can be switched to it, so that tests can hold the fast chain against it sample by sample.
// Every function takes its angle in turns (1 = a full circle) over the range its caller keeps it
// in, named below.
namespace kal::formulas
{
inline constexpr double kTwoPi = 6.28318530717958647692;

namespace detail
{
    // cos x for |x| <= pi/2: the Taylor series to x^20. Its first omitted term is below 2e-17
    // there, under the rounding of the double result.
    KAL_INLINE double cosQuarter (double x) noexcept
    {
        const double z = x * x;
        double c = 1.0 / 2432902008176640000.0; // 1 / 20!
        c = c * z - 1.0 / 6402373705728000.0;   // 18!
        c = c * z + 1.0 / 20922789888000.0;     // 16!
        c = c * z - 1.0 / 87178291200.0;        // 14!
        c = c * z + 1.0 / 479001600.0;          // 12!
        c = c * z - 1.0 / 3628800.0;            // 10!
        c = c * z + 1.0 / 40320.0;              // 8!
        c = c * z - 1.0 / 720.0;                // 6!
        c = c * z + 1.0 / 24.0;
        c = c * z - 0.5;
        return c * z + 1.0;
    }

    // cos (2 pi q) for -1 <= q < 2: q is brought to the nearest whole turn, then to a quarter.
    KAL_INLINE double cosTurnNear (double q) noexcept
    {
        const double w = q - static_cast<double> (static_cast<int64_t> (q + 1.5) - 1); // -0.5..0.5
        const double a = std::abs (w);
        return a <= 0.25 ? cosQuarter (kTwoPi * a) : -cosQuarter (kTwoPi * (0.5 - a));
    }
} // namespace detail

struct Fast
{
    // sin (2 pi phase), 0 <= phase < 1 (RING's oscillator).
    KAL_INLINE static double sinTurn (double phase) noexcept { return detail::cosTurnNear (phase - 0.25); }
    // sin (pi p), 0 <= p < 1 (PITCH's tap windows): a quarter turn either side of the peak.
    KAL_INLINE static double sinHalfTurn (double p) noexcept { return detail::cosQuarter (kTwoPi * (0.5 * p - 0.25)); }
    // The Hann window at sample count of length, 0 <= count < length (GRAIN's grains).
    KAL_INLINE static double hann (int32_t count, int32_t length) noexcept
    {
        return 0.5 - 0.5 * detail::cosTurnNear (static_cast<double> (count) / length);
    }
    // cos and sin of a float angle 0 <= theta <= pi/2 (PAN's equal-power law), rounded to float.
    KAL_INLINE static void cosSinQuarter (float theta, float& c, float& s) noexcept
    {
        const auto t = static_cast<double> (theta);
        c = static_cast<float> (detail::cosQuarter (t));
        s = static_cast<float> (detail::cosQuarter (0.25 * kTwoPi - t));
    }
};

struct Exact
{
    static double sinTurn (double phase) noexcept { return std::sin (kTwoPi * phase); }
    static double sinHalfTurn (double p) noexcept { return std::sin (0.5 * kTwoPi * p); }
    static double hann (int32_t count, int32_t length) noexcept { return 0.5 - 0.5 * std::cos (kTwoPi * count / length); }
    static void cosSinQuarter (float theta, float& c, float& s) noexcept
    {
        c = std::cos (theta);
        s = std::sin (theta);
    }
};
} // namespace kal::formulas
