#pragma once

namespace kal
{
// One stereo sample pair, as it travels down the lane chain.
struct Frame
{
    float left, right;
};

// The same pair in double precision, for sums that must not round on the way.
struct WideFrame
{
    double left, right;
};
} // namespace kal
