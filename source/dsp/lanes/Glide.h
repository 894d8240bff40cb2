#pragma once

#include "../Inline.h"

#include <cstdint>

namespace kal
{
// The way a lane's settings go from the values of the step before to the new step's when the
// lane is heard across the step start, over a number of samples (the crossfade's length).
// Without it a knob that chaos or the host moved between steps would jump in the middle of the
// sound, which clicks. The lane keeps both ends itself and asks, once per sample while the
// glide runs, how much of the way is still to go; most move in a straight line (between).
class Glide
{
public:
    // At a step start: a new glide of `samples` samples when the settings changed and the
    // lane is heard (samples > 0), else none, a running one cut off. True when one starts; the
    // lane then keeps its current values as the glide's start, and otherwise takes the new
    // ones at once.
    bool retarget (bool changed, int32_t samples) noexcept
    {
        left = length = changed && samples > 0 ? samples : 0;
        return left > 0;
    }
    // Tested on every sample; true on only a few of them, so the compiler is told so.
    KAL_INLINE bool running() const noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        return __builtin_expect (left > 0, 0);
#else
        return left > 0;
#endif
    }

    // One sample on: the share of the way still to go, from just under 1 down to exactly 0 on
    // the glide's last sample, where the values land on the new ones.
    KAL_INLINE double advance() noexcept
    {
        --left;
        return static_cast<double> (left) / static_cast<double> (length);
    }

    // The value `remaining` of the way back from `to` towards `from`.
    template <typename T>
    KAL_INLINE static T between (T from, T to, double remaining) noexcept
    {
        return static_cast<T> (to + (from - to) * remaining);
    }

private:
    int32_t left = 0;
    int32_t length = 0;
};
} // namespace kal
