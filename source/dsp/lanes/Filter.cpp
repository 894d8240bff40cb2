#include "Filter.h"

#include "../Math.h"

#include <algorithm>
#include <cmath>

namespace kal
{
// g = tan (pi fc / fs) prewarps the cutoff; a1..a3 are the design's one-sample solution of the
// two integrators for the damping k.
void Filter::latch (KnobPair knobs, double sampleRate)
{
    const double f = knob::filter::cutoffHz (knobs.a);
    const double g = std::tan (math::kPi * std::min (kMaxCutoffShare * sampleRate, f) / sampleRate);
    damping = knob::filter::damping (knobs.b);
    a1 = 1.0 / (1.0 + g * (g + damping));
    a2 = g * a1;
    a3 = g * a2;
    mode = knob::filter::mode (knobs.a);
}
} // namespace kal
