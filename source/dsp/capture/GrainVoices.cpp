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

// Where in [0, n) from reader time t a grain is due, or -1: at most one, as half a grain is
// never shorter than a chunk.
int GrainVoices::dueSample (int64_t t, int n, int32_t half)
{
    if (t >= 0 && t + n < std::numeric_limits<uint32_t>::max())
    {
        const uint32_t rem = static_cast<uint32_t> (t) % static_cast<uint32_t> (half);
        const int j = rem == 0 ? 0 : static_cast<int> (static_cast<uint32_t> (half) - rem);
        return j < n ? j : -1;
    }
    for (int j = 0; j < n; ++j)
        if ((t + j) % half == 0)
            return j;
    return -1;
}

// The ring distance from the write index at the chunk start to a read position's index.
static int64_t aheadOfWrite (double position, int64_t write, const CaptureBuffer& capture)
{
    const int64_t length = capture.length();
    const auto index = static_cast<int64_t> (math::wrapPosition (position, static_cast<double> (length)));
    return ((index - write) % length + length) % length;
}

bool GrainVoices::readsBehind (const Reader& r, int64_t t, int n, const CaptureBuffer& capture) const
{
    const int64_t write = capture.writePosition();
    const int64_t length = capture.length();
    for (const auto& voice : grains)
        if (voice.active && aheadOfWrite (voice.count + voice.position, write, capture) <= n)
            return false;

    const int32_t size = std::max (kMinLength, static_cast<int32_t> (r.grainSize));
    const int j = dueSample (t, n, size / 2);
    if (j < 0)
        return true;
    // The grain due reads from between these two positions on, by the draw it makes.
    const double latest = static_cast<double> (t + j + r.start) - size;
    const double spread = r.grainSpray * sampleRate;
    const int64_t from = aheadOfWrite (latest - spread, write, capture);
    return from > n && from + static_cast<int64_t> (spread) + 2 < length;
}

template <class Formulas>
void GrainVoices::playRun (const Reader& r, int64_t t, int n, const CaptureBuffer& capture, float* left, float* right)
{
    const int32_t size = std::max (kMinLength, static_cast<int32_t> (r.grainSize));
    std::array<double, kMaxChunk> sumL {}, sumR {}, wsum {};

    const int due = dueSample (t, n, size / 2);
    const int firstRun = due < 0 ? n : due;
    mixRun<Formulas> (capture, 0, firstRun, sumL.data(), sumR.data(), wsum.data());
    if (due >= 0)
    {
        const bool free = std::any_of (grains.begin(), grains.end(), [] (const Grain& g) { return ! g.active; });
        if (free)
        {
            const double u = drawUniform (seed);
            start (static_cast<double> (t + due + r.start) - (u * r.grainSpray * sampleRate + size), size);
        }
        mixRun<Formulas> (capture, due, n, sumL.data(), sumR.data(), wsum.data());
    }

    for (int j = 0; j < n; ++j)
    {
        double l = sumL[static_cast<size_t> (j)], rr = sumR[static_cast<size_t> (j)];
        const double w = wsum[static_cast<size_t> (j)];
        if (w > 1.0)
        {
            l /= w;
            rr /= w;
        }
        left[j] = static_cast<float> (l);
        right[j] = static_cast<float> (rr);
    }
}

// Samples [from, to) of the chunk, voice by voice; each voice adds to the sums in the order
// mix() adds them, so the sums come out the same.
template <class Formulas>
void GrainVoices::mixRun (const CaptureBuffer& capture, int from, int to, double* sumL, double* sumR, double* wsum)
{
    for (auto& voice : grains)
    {
        if (! voice.active)
            continue;

        const int m = std::min (to - from, voice.length - voice.count);
        if (m <= 0)
            continue;
        const int32_t length = voice.length;
        const double position = voice.position;
        int32_t count = voice.count;
        const double* table = nullptr;
        if (length == hannLength)
        {
            window<Formulas> (count + m - 1, length); // fills the table that far
            table = hannTable.data();
        }
        for (int j = from; j < from + m; ++j, ++count)
        {
            const double w = table != nullptr ? table[count] : Formulas::hann (count, length);
            const WideFrame s = capture.interpolated (count + position);
            sumL[j] += w * s.left;
            sumR[j] += w * s.right;
            wsum[j] += w;
        }
        voice.count = count;
        if (count >= length)
            voice.active = false;
    }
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

template void GrainVoices::playRun<formulas::Fast> (const Reader&, int64_t, int, const CaptureBuffer&, float*, float*);
template void GrainVoices::playRun<formulas::Exact> (const Reader&, int64_t, int, const CaptureBuffer&, float*, float*);
template Frame GrainVoices::play<formulas::Fast> (const Reader&, int64_t, const CaptureBuffer&);
template Frame GrainVoices::play<formulas::Exact> (const Reader&, int64_t, const CaptureBuffer&);
template Frame GrainVoices::mix<formulas::Fast> (const CaptureBuffer&);
template Frame GrainVoices::mix<formulas::Exact> (const CaptureBuffer&);
} // namespace kal
