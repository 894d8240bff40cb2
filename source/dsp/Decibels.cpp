/*
 * Converts a linear level to floored decibels.
 */
#include "Decibels.h"

#include <algorithm>
#include <cmath>

namespace kal
{
float decibels (double linear)
{
    // Negated so NaN, which fails the comparison, returns here too.
    if (! (linear > 0.0))
        return kSilenceDb;
    return static_cast<float> (std::max (20.0 * std::log10 (linear), static_cast<double> (kSilenceDb)));
}
} // namespace kal
