#pragma once

namespace kal
{
// The level floor in dB; it also stands for silence.
inline constexpr float kSilenceDb = -100.0f;

// A linear level in dB, 20 log10 (linear), floored at kSilenceDb; 0, negative values and NaN
// are silence.
float decibels (double linear);
} // namespace kal
