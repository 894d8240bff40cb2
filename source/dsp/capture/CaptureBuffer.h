#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../Math.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kal
{
// The last 12 seconds of the engine's input, as a stereo ring. Written once per sample before
// anything reads it; the readers play from it at any position, which wraps in both directions
// (a position more than 12 s back lands on more recent audio).
class CaptureBuffer
{
public:
    static constexpr double kSeconds = 12.0;

    // Sizes the ring for the sample rate, silent, writing at 0. Allocates.
    void prepare (double sampleRate);
    bool isPrepared() const noexcept { return ! left.empty(); }

    KAL_INLINE void write (Frame x) noexcept
    {
        left[math::at (writeIndex)] = x.left;
        right[math::at (writeIndex)] = x.right;
    }
    KAL_INLINE void advance() noexcept
    {
        if (++writeIndex >= size)
            writeIndex = 0;
    }

    // n samples written in a row, from the current index on; the index ends after them.
    KAL_INLINE void writeRun (const float* l, const float* r, int n) noexcept
    {
        float* const toL = left.data();
        float* const toR = right.data();
        int64_t w = writeIndex;
        for (int done = 0; done < n;)
        {
            const int run = static_cast<int> (std::min<int64_t> (n - done, size - w));
            for (int i = 0; i < run; ++i)
            {
                toL[w + i] = l[done + i];
                toR[w + i] = r[done + i];
            }
            done += run;
            w += run;
            if (w >= size)
                w = 0;
        }
        writeIndex = w;
    }

    // True when a whole-sample position is the current index, some number of lengths away.
    bool isCurrent (int64_t position) const noexcept { return (position % size + size) % size == writeIndex; }

    // The index the current sample was written to.
    int64_t writePosition() const noexcept { return writeIndex; }
    int32_t length() const noexcept { return size; }

    // The pair at a whole-sample position, any number of lengths away from the ring.
    KAL_INLINE Frame at (int64_t position) const noexcept
    {
        if (position < 0 || position >= size)
            position = (position % size + size) % size;
        return { left[math::at (position)], right[math::at (position)] };
    }

    // The pair at a fractional position, linearly interpolated, any number of lengths away.
    KAL_INLINE WideFrame interpolated (double position) const noexcept
    {
        const double p = math::wrapPosition (position, size);
        return { math::readRing (left.data(), p, size), math::readRing (right.data(), p, size) };
    }

private:
    std::vector<float> left, right;
    int32_t size = 1;
    int64_t writeIndex = 0;
};
} // namespace kal
