#pragma once

#include "Inline.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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

    // sin x for |x| <= pi/4: the Taylor series to x^17 (first omitted term below 3e-19).
    KAL_INLINE double sinEighth (double x, double z) noexcept
    {
        double s = 1.0 / 355687428096000.0;  // 1 / 17!
        s = s * z - 1.0 / 1307674368000.0;   // 15!
        s = s * z + 1.0 / 6227020800.0;      // 13!
        s = s * z - 1.0 / 39916800.0;        // 11!
        s = s * z + 1.0 / 362880.0;          // 9!
        s = s * z - 1.0 / 5040.0;            // 7!
        s = s * z + 1.0 / 120.0;
        s = s * z - 1.0 / 6.0;
        return (s * z) * x + x;
    }

    // cos x for |x| <= pi/4: the Taylor series to x^16 (first omitted term below 1e-17).
    KAL_INLINE double cosEighth (double z) noexcept
    {
        double c = 1.0 / 20922789888000.0;   // 1 / 16!
        c = c * z - 1.0 / 87178291200.0;     // 14!
        c = c * z + 1.0 / 479001600.0;       // 12!
        c = c * z - 1.0 / 3628800.0;         // 10!
        c = c * z + 1.0 / 40320.0;           // 8!
        c = c * z - 1.0 / 720.0;             // 6!
        c = c * z + 1.0 / 24.0;
        c = c * z - 0.5;
        return c * z + 1.0;
    }

    // 2^x for -1000 <= x <= 1000: 2^k for the nearest whole k, made from its exponent bits, times
    // e^(f ln 2) for the rest, |f| <= 1/2, by the Taylor series to the 13th power (first omitted
    // term below 5e-18).
    KAL_INLINE double exp2Near (double x) noexcept
    {
        const int64_t k = static_cast<int64_t> (x + 1024.5) - 1024;
        const double t = (x - static_cast<double> (k)) * 0.69314718055994530942;
        double e = 1.0 / 6227020800.0; // 1 / 13!
        e = e * t + 1.0 / 479001600.0;
        e = e * t + 1.0 / 39916800.0;
        e = e * t + 1.0 / 3628800.0;
        e = e * t + 1.0 / 362880.0;
        e = e * t + 1.0 / 40320.0;
        e = e * t + 1.0 / 5040.0;
        e = e * t + 1.0 / 720.0;
        e = e * t + 1.0 / 120.0;
        e = e * t + 1.0 / 24.0;
        e = e * t + 1.0 / 6.0;
        e = e * t + 0.5;
        e = e * t + 1.0;
        e = e * t + 1.0;
        const uint64_t bits = static_cast<uint64_t> (k + 1023) << 52;
        double scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return e * scale;
    }

    // log2 u for a normal u > 0: its exponent k and mantissa m in [sqrt 1/2, sqrt 2), and
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172, by the series to s^21 (first
    // omitted term below 1e-17).
    KAL_INLINE double log2Normal (double u) noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &u, sizeof (bits));
        int64_t k = static_cast<int64_t> ((bits >> 52) & 0x7ff) - 1023;
        bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull; // m in [1, 2)
        double m;
        std::memcpy (&m, &bits, sizeof (m));
        if (m > 1.41421356237309504880)
        {
            m *= 0.5;
            ++k;
        }
        const double s = (m - 1.0) / (m + 1.0);
        const double z = s * s;
        double a = 1.0 / 21.0;
        a = a * z + 1.0 / 19.0;
        a = a * z + 1.0 / 17.0;
        a = a * z + 1.0 / 15.0;
        a = a * z + 1.0 / 13.0;
        a = a * z + 1.0 / 11.0;
        a = a * z + 1.0 / 9.0;
        a = a * z + 1.0 / 7.0;
        a = a * z + 1.0 / 5.0;
        a = a * z + 1.0 / 3.0;
        const double lnM = 2.0 * ((a * z) * s + s);
        return static_cast<double> (k) + lnM * 1.44269504088896340736; // 1 / ln 2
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
    // 2^x for |x| <= 4 (PITCH's ratio, x in octaves).
    KAL_INLINE static double exp2 (double x) noexcept { return detail::exp2Near (x); }
    // u^e for 0 <= u <= 1 and 1 <= e <= 4 (TAPE's travel).
    KAL_INLINE static double powUnit (double u, double e) noexcept
    {
        if (! (u > 1.0e-300)) // 0 (and anything below the normal range) to a power of 1 or more
            return u > 0.0 ? std::pow (u, e) : 0.0;
        const double y = e * detail::log2Normal (u);
        return y < -1000.0 ? std::pow (u, e) : detail::exp2Near (y);
    }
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
    // cos and sin of a float angle 0 <= theta <= pi/2 (PAN's equal-power law), rounded to float:
    // with x = theta - pi/4, cos theta = (cos x - sin x) / sqrt 2 and sin theta = (cos x + sin x) / sqrt 2.
    KAL_INLINE static void cosSinQuarter (float theta, float& c, float& s) noexcept
    {
        const double x = static_cast<double> (theta) - 0.125 * kTwoPi;
        const double z = x * x;
        const double sx = detail::sinEighth (x, z), cx = detail::cosEighth (z);
        constexpr double halfRoot2 = 0.70710678118654752440;
        c = static_cast<float> ((cx - sx) * halfRoot2);
        s = static_cast<float> ((cx + sx) * halfRoot2);
    }
};

struct Exact
{
    static double exp2 (double x) noexcept { return std::pow (2.0, x); }
    static double powUnit (double u, double e) noexcept { return std::pow (u, e); }
    static double sinTurn (double phase) noexcept { return std::sin (kTwoPi * phase); }
    static void tapWindows (double p, double q, double& wp, double& wq) noexcept
    {
        wp = std::sin (0.5 * kTwoPi * p);
        wq = std::sin (0.5 * kTwoPi * q);
    }
    static double hann (int32_t count, int32_t length) noexcept { return 0.5 - 0.5 * std::cos (kTwoPi * count / length); }
    static void cosSinQuarter (float theta, float& c, float& s) noexcept
    {
        c = std::cos (theta);
        s = std::sin (theta);
    }
};
} // namespace kal::formulas
