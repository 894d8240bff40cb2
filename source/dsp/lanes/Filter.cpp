#include "Filter.h"

#include "../Math.h"

#include <algorithm>
#include <cmath>

namespace kal
{
namespace
{
double modeOutput (knob::filter::Mode mode, double in, double band, double low, double damping) noexcept
{
    switch (mode)
    {
        case knob::filter::Mode::open: return in;
        case knob::filter::Mode::highPass: return in - damping * band - low;
        case knob::filter::Mode::lowPass: break;
    }
    return low;
}
} // namespace

// g = tan (pi fc / fs) prewarps the cutoff.
void Filter::latch (KnobPair knobs, double sampleRate, int32_t glideSamples)
{
    const double f = knob::filter::cutoffHz (knobs.a);
    toG = std::tan (math::kPi * std::min (kMaxCutoffShare * sampleRate, f) / sampleRate);
    toDamping = knob::filter::damping (knobs.b);
    const Mode toMode = knob::filter::mode (knobs.a);

    // g is 0 only before the first step, which nothing is heard across.
    if (glide.retarget (g > 0.0 && (toG != g || toDamping != damping || toMode != mode), glideSamples))
    {
        fromG = g;
        fromDamping = damping;
        fromMode = mode;
    }
    else
    {
        setCoefficients (toG, toDamping);
    }
    mode = toMode;
}

// a1..a3 are the design's one-sample solution of the two integrators for the damping k.
void Filter::setCoefficients (double prewarped, double newDamping) noexcept
{
    g = prewarped;
    damping = newDamping;
    a1 = 1.0 / (1.0 + g * (g + damping));
    a2 = g * a1;
    a3 = g * a2;
}

// The prewarped cutoff glides on a log scale, by equal ratios per sample: a straight line in
// g (or in Hz) spends most of a wide glide near the upper end and sweeps the resonance across
// the lower octaves in a few samples, which rings. On the glide's last sample the coefficients
// are the new step's exactly.
Frame Filter::processGliding (Frame x, float amount) noexcept
{
    const double remaining = glide.advance();
    if (remaining > 0.0)
        setCoefficients (toG * std::pow (fromG / toG, remaining), Glide::between (fromDamping, toDamping, remaining));
    else
        setCoefficients (toG, toDamping);

    const double in[2] = { x.left, x.right };
    double band[2], low[2];
    integrate (in, band, low);

    const double e = amount;
    float out[2];
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const double was = modeOutput (fromMode, in[ch], band[ch], low[ch], damping);
        const double now = modeOutput (mode, in[ch], band[ch], low[ch], damping);
        const double filtered = Glide::between (was, now, remaining);
        out[ch] = static_cast<float> (in[ch] + e * (filtered - in[ch]));
    }
    return { out[0], out[1] };
}
} // namespace kal
