// The fast formulas of the lane chain against the library expressions they stand for, over the
// whole range each caller keeps its argument in, its ends and quarter turns included.

#include "dsp/Formulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
namespace formulas = kal::formulas;

// Evenly spread points of [from, to) and the points given.
std::vector<double> pointsOf (double from, double to, int count, std::vector<double> extra)
{
    for (int k = 0; k < count; ++k)
        extra.push_back (from + (to - from) * (double) k / (double) count);
    return extra;
}

TEST (Formulas, FastAgreesWithTheLibrary)
{
    struct Case
    {
        const char* name;
        std::function<double (double)> fast, exact;
        std::vector<double> xs;
        bool relative; // the bound is on the relative error
    };
    const double justUnder1 = std::nextafter (1.0, 0.0);
    const auto window = [] (bool fast, bool second)
    {
        return [fast, second] (double p)
        {
            const double q = p + 0.5 >= 1.0 ? p - 0.5 : p + 0.5;
            double wp, wq;
            if (fast)
                formulas::Fast::tapWindows (p, q, wp, wq);
            else
                formulas::Exact::tapWindows (p, q, wp, wq);
            return second ? wq : wp;
        };
    };
    const auto hann = [] (bool fast, int length)
    {
        return [fast, length] (double count)
        {
            return fast ? formulas::Fast::hann ((int32_t) count, length) : formulas::Exact::hann ((int32_t) count, length);
        };
    };
    const auto counts = [] (int length)
    {
        std::vector<double> xs;
        for (int c = 0; c < length; ++c)
            xs.push_back (c);
        return xs;
    };
    std::vector<double> octaves;
    for (int k = -24 * 64; k <= 24 * 64; ++k)
        octaves.push_back (static_cast<double> (static_cast<float> (k) / 64.0f) / 12.0); // semitones as floats

    const Case cases[] = {
        { "ring sine", formulas::Fast::sinTurn, formulas::Exact::sinTurn,
          pointsOf (0.0, 1.0, 200003, { 0.25, 0.5, 0.75, 1.0e-12, justUnder1 }), false },
        { "first tap window", window (true, false), window (false, false),
          pointsOf (0.0, 1.0, 200003, { 0.5, 1.0e-12, justUnder1 }), false },
        { "second tap window", window (true, true), window (false, true),
          pointsOf (0.0, 1.0, 200003, { 0.5, 1.0e-12, justUnder1 }), false },
        { "Hann, 64 samples", hann (true, 64), hann (false, 64), counts (64), false },
        { "Hann, 2401 samples", hann (true, 2401), hann (false, 2401), counts (2401), false },
        { "Hann, 12000 samples", hann (true, 12000), hann (false, 12000), counts (12000), false },
        { "pitch ratio", formulas::Fast::exp2, formulas::Exact::exp2, octaves, true },
    };
    for (const Case& c : cases)
    {
        double worst = 0.0;
        for (const double x : c.xs)
        {
            const double exact = c.exact (x);
            const double error = std::abs (c.fast (x) - exact) / (c.relative ? exact : 1.0);
            worst = std::max (worst, error);
        }
        EXPECT_LE (worst, 2.0e-15) << c.name;
    }
}

// The windows and the Hann window reach exactly 0 and 1 where the library does, up to rounding:
// a window that does not close lets a tap's jump through.
TEST (Formulas, WindowsCloseAndOpenFully)
{
    double wp, wq;
    formulas::Fast::tapWindows (0.0, 0.5, wp, wq);
    EXPECT_NEAR (wp, 0.0, 1.0e-15);
    EXPECT_NEAR (wq, 1.0, 1.0e-15);
    formulas::Fast::tapWindows (0.5, 0.0, wp, wq);
    EXPECT_NEAR (wp, 1.0, 1.0e-15);
    EXPECT_NEAR (wq, 0.0, 1.0e-15);
    EXPECT_NEAR (formulas::Fast::hann (0, 100), 0.0, 1.0e-15);
    EXPECT_NEAR (formulas::Fast::hann (50, 100), 1.0, 1.0e-15);
}
} // namespace
