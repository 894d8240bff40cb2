#include "GrainVoices.h"

#include "../Formulas.h"
#include "../Math.h"
#include "../Random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kal
{
void GrainVoices::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    grains.fill (Grain {});
    hannTable.assign (math::at (std::max (kMinLength, static_cast<int32_t> (kLongestSeconds * sampleRate))), 0.0);
    hannLength = 0;
    hannFilled = 0;
}

template <class Formulas>
Frame GrainVoices::play (const Reader& r, int64_t t, const CaptureBuffer& capture)
{
    const int32_t size = std::max (kMinLength, static_cast<int32_t> (r.grainSize));
    const int32_t half = size / 2;

    // A new grain every half grain; the 32-bit remainder is the quicker one.
    const bool due = t < std::numeric_limits<uint32_t>::max()
                         ? static_cast<uint32_t> (t) % static_cast<uint32_t> (half) == 0
                         : t % half == 0;
    const bool free = std::any_of (grains.begin(), grains.end(), [] (const Grain& g) { return ! g.active; });
    if (due && free)
    {
        const double u = drawUniform (seed);
        start (static_cast<double> (t + r.start) - (u * r.grainSpray * sampleRate + size), size);
    }
    return mix<Formulas> (capture);
}

bool GrainVoices::start (double position, int32_t length)
{
    for (auto& voice : grains)
    {
        if (voice.active)
            continue;
        voice.position = position;
        voice.length = length;
        voice.count = 0;
        voice.active = true;
        if (length != hannLength && static_cast<size_t> (length) <= hannTable.size())
        {
            hannLength = length;
            hannFilled = 0;
        }
        return true;
    }
    return false;
}

template <class Formulas>
Frame GrainVoices::mix (const CaptureBuffer& capture)
{
    double sumL = 0.0, sumR = 0.0, wsum = 0.0;
    for (auto& voice : grains)
    {
        if (! voice.active)
            continue;

        const double w = window<Formulas> (voice.count, voice.length);
        const WideFrame s = capture.interpolated (voice.count + voice.position);
        sumL += w * s.left;
        sumR += w * s.right;
        wsum += w;

        if (++voice.count >= voice.length)
            voice.active = false;
    }

    if (wsum > 1.0)
    {
        sumL /= wsum;
        sumR /= wsum;
    }
    return { static_cast<float> (sumL), static_cast<float> (sumR) };
}

// The Hann window of a grain. The grains of the length last started share a table that fills
// as they play, so the cosine is taken once per position rather than once per grain and sample;
// grains of another length (still sounding from an earlier step) take it directly.
template <class Formulas>
double GrainVoices::window (int32_t count, int32_t length)
{
    if (length != hannLength)
        return Formulas::hann (count, length);

    while (hannFilled <= count)
    {
        hannTable[math::at (hannFilled)] = Formulas::hann (hannFilled, length);
        ++hannFilled;
    }
    return hannTable[math::at (count)];
}

template Frame GrainVoices::play<formulas::Fast> (const Reader&, int64_t, const CaptureBuffer&);
template Frame GrainVoices::play<formulas::Exact> (const Reader&, int64_t, const CaptureBuffer&);
template Frame GrainVoices::mix<formulas::Fast> (const CaptureBuffer&);
template Frame GrainVoices::mix<formulas::Exact> (const CaptureBuffer&);
} // namespace kal
