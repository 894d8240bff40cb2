#pragma once

// A click detector for rendered audio. A click is a jump in a signal that is otherwise smooth:
// the largest second difference near a spot where something changes (a step start) stands far
// above the same measure in the milliseconds around it. An effect whose output is rough
// throughout (a sample-hold staircase, a grain cloud) raises its own surroundings and so does
// not count, however large its steps; a steady sine or chord has only its own small curvature
// around a jump.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace clicktest
{
// A spot of a signal: its largest second difference, the largest of the same measure in the
// milliseconds around it, and how far the first stands above the second.
struct Click
{
    size_t sample = 0;   // the spot
    double jump = 0.0;   // largest |x[i] - 2 x[i-1] + x[i-2]| near it
    double around = 0.0; // largest of that measure in its surroundings
    double ratio = 0.0;  // jump / max (around, floor)
};

// The largest jump in each window of `window` samples. A jump by J between two samples makes
// the second difference swing by J one way and straight back (J, -J), where a bend of the
// slope (a fade starting, a sine entering from 0) makes it swing once: so the jump at sample i
// is the smaller of |d[i]| and |d[i+1]| when they have opposite signs, d the second difference.
inline std::vector<double> jumpPeaks (const std::vector<float>& x, size_t window)
{
    std::vector<double> peaks (x.size() / window, 0.0);
    const auto d = [&x] (size_t i) { return (double) x[i] - 2.0 * (double) x[i - 1] + (double) x[i - 2]; };
    for (size_t i = 2; i + 1 < peaks.size() * window; ++i)
    {
        const double now = d (i), next = d (i + 1);
        if ((now > 0.0 && next < 0.0) || (now < 0.0 && next > 0.0))
        {
            double& peak = peaks[i / window];
            peak = std::max (peak, std::min (std::abs (now), std::abs (next)));
        }
    }
    return peaks;
}

// The largest second difference of a signal anywhere: the curvature of the dry input, which is
// what the output's jumps are measured against where the output is smoother still (silence).
inline double largestCurvature (const std::vector<float>& x)
{
    double largest = 0.0;
    for (size_t i = 2; i < x.size(); ++i)
        largest = std::max (largest, std::abs ((double) x[i] - 2.0 * (double) x[i - 1] + (double) x[i - 2]));
    return largest;
}

// The worst of the spots, which must come in order. Each spot is judged over the milliseconds
// from 1 before it to 5 after it (where a change glides or crossfades), against the rest of
// the stretches between it and its neighbours (the insides of the steps before and after a
// step start), one millisecond apart from it. floor keeps silence or a very smooth stretch
// around a spot from making any small step a click: pass the dry input's curvature.
inline Click worstClick (const std::vector<float>& x, double sampleRate, double floor, const std::vector<size_t>& spots)
{
    const auto ms = std::max<size_t> (1, (size_t) std::lround (sampleRate * 0.001));
    const auto peaks = jumpPeaks (x, ms);
    const auto largestIn = [&peaks] (ptrdiff_t from, ptrdiff_t to)
    {
        double largest = 0.0;
        for (ptrdiff_t w = std::max<ptrdiff_t> (0, from); w < std::min<ptrdiff_t> ((ptrdiff_t) peaks.size(), to); ++w)
            largest = std::max (largest, peaks[(size_t) w]);
        return largest;
    };
    const auto windowOf = [&] (size_t k, ptrdiff_t beyond)
    { return k < spots.size() ? (ptrdiff_t) (spots[k] / ms) : beyond; };

    Click worst;
    for (size_t k = 0; k < spots.size(); ++k)
    {
        const ptrdiff_t w = windowOf (k, 0);
        const ptrdiff_t before = k > 0 ? windowOf (k - 1, 0) + 6 : 0;
        const ptrdiff_t after = windowOf (k + 1, (ptrdiff_t) peaks.size()) - 2;
        const double jump = largestIn (w - 1, w + 5);
        const double around = std::max (largestIn (before, w - 2), largestIn (w + 6, after));
        const double ratio = jump / std::max (around, floor);
        if (ratio > worst.ratio)
            worst = { spots[k], jump, around, ratio };
    }
    return worst;
}
} // namespace clicktest
