#pragma once

#include "Inline.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The sines, windows and powers of the lane chain, in two sets with the same signatures. `Fast`
// is what the engine runs: series in double precision, good to about 1e-16, after a cheap
// reduction of the argument. `Exact` is the plain library expression each one stands for; the
// engine can be switched to it, so that tests can hold the fast chain against it sample by
// sample. `exact` tells the units which set they run (the filter, for one, updates its states by
// the design's own formulas with the exact set). Angles are in turns (1 = a full circle); each
// function names the range its caller keeps its argument in.
namespace kal::formulas
{
inline constexpr double kTwoPi = 6.28318530717958647692;

namespace detail
{
    // The series below are summed in Estrin's order (pairs, then pairs of pairs) rather than
    // Horner's: the sum then waits on a few multiplications in a row instead of one per term, so
    // consecutive samples' sums overlap in the processor.

    // cos x for |x| <= pi/2: the Taylor series to x^20. Its first omitted term is below 2e-17
    // there, under the rounding of the double result.
    KAL_INLINE double cosQuarter (double x) noexcept
    {
        const double z = x * x, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
        const double p0 = 1.0 - 0.5 * z;
        const double p1 = 1.0 / 24.0 - z * (1.0 / 720.0);
        const double p2 = 1.0 / 40320.0 - z * (1.0 / 3628800.0);
        const double p3 = 1.0 / 479001600.0 - z * (1.0 / 87178291200.0);
        const double p4 = 1.0 / 20922789888000.0 - z * (1.0 / 6402373705728000.0);
        const double p5 = 1.0 / 2432902008176640000.0;
        return (p0 + p1 * z2) + (p2 + p3 * z2) * z4 + (p4 + p5 * z2) * z8;
    }

    // sin x for |x| <= pi/4, z = x^2: the Taylor series to x^17 (first omitted term below 3e-19).
    KAL_INLINE double sinEighth (double x, double z) noexcept
    {
        const double z2 = z * z, z4 = z2 * z2;
        const double p0 = -1.0 / 6.0 + z * (1.0 / 120.0);
        const double p1 = -1.0 / 5040.0 + z * (1.0 / 362880.0);
        const double p2 = -1.0 / 39916800.0 + z * (1.0 / 6227020800.0);
        const double p3 = -1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0);
        const double s = (p0 + p1 * z2) + (p2 + p3 * z2) * z4;
        return x + (x * z) * s;
    }

    // cos x for |x| <= pi/4, z = x^2: the Taylor series to x^16 (first omitted term below 1e-17).
    KAL_INLINE double cosEighth (double z) noexcept
    {
        const double z2 = z * z, z4 = z2 * z2;
        const double p0 = 1.0 - 0.5 * z;
        const double p1 = 1.0 / 24.0 - z * (1.0 / 720.0);
        const double p2 = 1.0 / 40320.0 - z * (1.0 / 3628800.0);
        const double p3 = 1.0 / 479001600.0 - z * (1.0 / 87178291200.0);
        const double p4 = 1.0 / 20922789888000.0;
        return (p0 + p1 * z2) + (p2 + p3 * z2) * z4 + p4 * (z4 * z4);
    }

    // 2^x for |x| <= 8: 2^k for the nearest whole k, made from its exponent bits, times
    // e^(f ln 2) for the rest, |f| <= 1/2, by the Taylor series to the 13th power (first omitted
    // term below 5e-18).
    KAL_INLINE double exp2Near (double x) noexcept
    {
        const int64_t k = static_cast<int64_t> (x + 64.5) - 64;
        const double t = (x - static_cast<double> (k)) * 0.69314718055994530942;
        const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
        const double p0 = 1.0 + t;
        const double p1 = 0.5 + t * (1.0 / 6.0);
        const double p2 = 1.0 / 24.0 + t * (1.0 / 120.0);
        const double p3 = 1.0 / 720.0 + t * (1.0 / 5040.0);
        const double p4 = 1.0 / 40320.0 + t * (1.0 / 362880.0);
        const double p5 = 1.0 / 3628800.0 + t * (1.0 / 39916800.0);
        const double p6 = 1.0 / 479001600.0 + t * (1.0 / 6227020800.0);
        const double e = ((p0 + p1 * t2) + (p2 + p3 * t2) * t4) + ((p4 + p5 * t2) + p6 * t4) * t8;
        const uint64_t bits = static_cast<uint64_t> (k + 1023) << 52;
        double scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return e * scale;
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
    static constexpr bool exact = false;

    // 2^x for |x| <= 8 (PITCH's ratio, x in octaves).
    KAL_INLINE static double exp2 (double x) noexcept { return detail::exp2Near (x); }
    // sin (2 pi phase), 0 <= phase < 1 (RING's oscillator).
    KAL_INLINE static double sinTurn (double phase) noexcept { return detail::cosTurnNear (phase - 0.25); }
    // sin (pi p) and sin (pi q), q = p + 1/2 wrapped to [0, 1), for 0 <= p < 1 (PITCH's two
    // tap windows). With x = pi (p - 1/2) they are cos x and |sin x|, both from the half angle.
    KAL_INLINE static void tapWindows (double p, double /*q*/, double& wp, double& wq) noexcept
    {
        const double h = 0.25 * kTwoPi * (p - 0.5); // x / 2, |h| <= pi/4
        const double z = h * h;
        const double s = detail::sinEighth (h, z), c = detail::cosEighth (z);
        wp = 1.0 - 2.0 * (s * s);
        wq = std::abs (2.0 * (s * c));
    }
    // The Hann window at sample count of length, 0 <= count < length (GRAIN's grains).
    KAL_INLINE static double hann (int32_t count, int32_t length) noexcept
    {
        return 0.5 - 0.5 * detail::cosTurnNear (static_cast<double> (count) / length);
    }
};

struct Exact
{
    static constexpr bool exact = true;

    static double exp2 (double x) noexcept { return std::pow (2.0, x); }
    static double sinTurn (double phase) noexcept { return std::sin (kTwoPi * phase); }
    static void tapWindows (double p, double q, double& wp, double& wq) noexcept
    {
        wp = std::sin (0.5 * kTwoPi * p);
        wq = std::sin (0.5 * kTwoPi * q);
    }
    static double hann (int32_t count, int32_t length) noexcept { return 0.5 - 0.5 * std::cos (kTwoPi * count / length); }
};
} // namespace kal::formulas
