#pragma once

#include "LaneTables.h"

#include <algorithm>
#include <cmath>

// The knob laws: for every lane knob, how its fraction x (the parameter's plain value 0..100
// times 0.01, chaos wobble included where the engine reads it) becomes what is heard, and how
// a musical value turns back into a fraction.
//
// The engine takes the forward laws, the value texts show them and the text-to-value direction
// inverts them, all from here, so what a host or the editor shows is what the engine plays.
// Where the engine and the text need a value in different units (seconds against milliseconds,
// a fraction against a whole percent), both are written here next to each other from the same
// constants; the knob-law tests check that they agree wherever they are evaluated.
//
// The expressions keep the exact order of operations and precision (float or double) that the
// engine and the texts have always used: saved projects must sound and read as they did.
namespace kal::knob
{
// A knob position 0..100 as the fraction the laws take, and back.
inline float fractionOf (float position) noexcept { return position * 0.01f; }
inline double positionOf (double fraction) noexcept { return fraction * 100.0; }

// Nearest whole number, halves away from zero (the rounding every law uses).
inline int nearest (float x) noexcept { return static_cast<int> (std::lround (static_cast<double> (x))); }

// Which of `count` evenly spread choices a fraction selects: nearest (x * (count - 1)), clamped.
// The inverse gives the choice's own position, the middle of the span that selects it.
inline int choiceIndex (float x, int count) noexcept
{
    return std::clamp (nearest (static_cast<float> (count - 1) * x), 0, count - 1);
}
inline double choiceFraction (int index, int count) noexcept
{
    return static_cast<double> (index) / static_cast<double> (count - 1);
}

// Two-way switches (TAPE direction, PAN pattern): the lower half is the first choice. The
// inverse puts each choice at its end of the travel, where the factory programs keep them.
inline bool upperHalf (float x) noexcept { return ! (x < 0.5f); }
inline double switchFraction (bool upper) noexcept { return upper ? 1.0 : 0.0; }

// A plain percentage of the knob's travel, shown whole.
inline int percent (float x) noexcept { return nearest (x * 100.0f); }

//==============================================================================
// REPEAT (lane 0). A: the slice that repeats, 1/4 down to 1/128 note (kRepeatBeats).
// B: fade, each repetition (1 - 0.6 b) times as loud as the one before.
namespace repeat
{
    inline constexpr int kRates = static_cast<int> (kRepeatBeats.size());
    inline int rateIndex (float a) noexcept { return choiceIndex (a, kRates); }
    inline double rateFraction (int index) noexcept { return choiceFraction (index, kRates); }

    inline constexpr double kFadePerRepeat = 0.6;
    inline double levelPerRepeat (float b) noexcept { return 1.0 - kFadePerRepeat * static_cast<double> (b); }
} // namespace repeat

//==============================================================================
// REVERSE (lane 1). A: how many steps play backwards, 1, 2 or 4. B: edge fade, 1 to 40 ms.
namespace reverse
{
    inline constexpr int kMaxLengthIndex = 2; // 2^2 = 4 steps
    inline int lengthIndex (float a) noexcept { return std::clamp (nearest (2.0f * a), 0, kMaxLengthIndex); }
    inline int steps (float a) noexcept { return 1 << lengthIndex (a); }
    inline double stepsFraction (int index) noexcept { return static_cast<double> (index) / kMaxLengthIndex; }

    inline constexpr double kMinSmoothMs = 1.0;
    inline constexpr double kSmoothSpanMs = 39.0; // up to 40 ms
    inline double smoothMs (float b) noexcept { return kSmoothSpanMs * static_cast<double> (b) + kMinSmoothMs; }
    inline double smoothSeconds (float b) noexcept
    {
        return kMinSmoothMs * 0.001 + kSmoothSpanMs * 0.001 * static_cast<double> (b);
    }
    inline double smoothFraction (double ms) noexcept { return (ms - kMinSmoothMs) / kSmoothSpanMs; }
} // namespace reverse

//==============================================================================
// SHUFFLE (lane 2). A: how far back a step may replay, 1 to 16 steps. B: variation, the chance
// of a new jump on each pass.
namespace shuffle
{
    inline constexpr int kMaxRange = 16;
    inline int rangeSteps (float a) noexcept { return nearest (a * static_cast<float> (kMaxRange - 1)) + 1; }
    inline double rangeFraction (int steps) noexcept { return static_cast<double> (steps - 1) / (kMaxRange - 1); }
} // namespace shuffle

//==============================================================================
// TAPE (lane 3). A: the speed curve's exponent, 0.3 (nearly linear) to 3.0 (a late, steep
// change). B: direction, stop below the middle, start from it up.
namespace tape
{
    inline constexpr double kMinCurve = 0.3;
    inline constexpr double kCurveSpan = 2.7; // up to 3.0
    inline double curve (float a) noexcept { return kMinCurve + kCurveSpan * static_cast<double> (a); }
    inline double curveFraction (double c) noexcept { return (c - kMinCurve) / kCurveSpan; }

    inline bool starts (float b) noexcept { return upperHalf (b); }
} // namespace tape

//==============================================================================
// PITCH (lane 4). A: -24 to +24 semitones, whole. B: glide, the share of the step spent sliding.
namespace pitch
{
    inline constexpr float kMaxSemitones = 24.0f;
    inline float semitones (float a) noexcept
    {
        return static_cast<float> (std::lround (2.0f * kMaxSemitones * a - kMaxSemitones));
    }
    inline double semitonesFraction (double st) noexcept { return (st + kMaxSemitones) / (2.0 * kMaxSemitones); }
} // namespace pitch

//==============================================================================
// GRAIN (lane 5). A: grain length, 10 ms to 250 ms on an exponential scale. B: spray, how far
// back grains may start, 0 to 1 s.
namespace grain
{
    inline constexpr double kMinSizeSeconds = 0.01;
    inline constexpr double kSizeRange = 25.0; // 250 ms / 10 ms
    inline double sizeSeconds (float a) noexcept { return kMinSizeSeconds * std::pow (kSizeRange, static_cast<double> (a)); }
    inline double sizeMs (float a) noexcept
    {
        return 1000.0 * kMinSizeSeconds * std::pow (kSizeRange, static_cast<double> (a));
    }
    inline double sizeFraction (double ms) noexcept { return std::log (ms / (1000.0 * kMinSizeSeconds)) / std::log (kSizeRange); }

    inline double spraySeconds (float b) noexcept { return static_cast<double> (b); }
} // namespace grain

//==============================================================================
// FILTER (lane 6). A: cutoff. The lower half is a low-pass from 150 Hz up to 20 kHz at 0.49,
// the upper half a high-pass from 20 Hz at 0.51 up to 6 kHz, and the middle (within 0.02 of
// 0.5) leaves the signal unfiltered. B: resonance, from none (damping 2) to a strong peak (0.1).
namespace filter
{
    enum class Mode
    {
        open,
        lowPass,
        highPass
    };

    inline constexpr float kOpenHalfWidth = 0.02f;
    inline constexpr double kLowPassFrom = 150.0, kLowPassTo = 20000.0;
    inline constexpr double kLowPassEnd = 0.49;    // the fraction where the low-pass reaches kLowPassTo
    inline constexpr double kHighPassFrom = 20.0;
    inline constexpr double kHighPassRange = 300.0; // 20 Hz * 300 = 6 kHz
    inline constexpr double kHighPassStart = 0.51;  // the fraction where the high-pass starts at kHighPassFrom
    inline constexpr double kHighPassSpan = 0.49;

    // The dead zone is tested on the float fraction, as the engine has it; a double test gives the
    // same answer for every float fraction.
    inline Mode mode (float a) noexcept
    {
        if (std::abs (a - 0.5f) < kOpenHalfWidth)
            return Mode::open;
        return a > 0.5f ? Mode::highPass : Mode::lowPass;
    }

    // The corner frequency in Hz (meaningless in the open middle).
    inline double cutoffHz (float a) noexcept
    {
        const double c = a;
        return a < 0.5f ? kLowPassFrom * std::pow (kLowPassTo / kLowPassFrom, c / kLowPassEnd)
                        : kHighPassFrom * std::pow (kHighPassRange, (c - kHighPassStart) / kHighPassSpan);
    }
    inline double lowPassFraction (double hz) noexcept
    {
        return kLowPassEnd * std::log (hz / kLowPassFrom) / std::log (kLowPassTo / kLowPassFrom);
    }
    inline double highPassFraction (double hz) noexcept
    {
        return kHighPassStart + kHighPassSpan * std::log (hz / kHighPassFrom) / std::log (kHighPassRange);
    }

    inline constexpr double kMaxDamping = 2.0;
    inline constexpr double kDampingSpan = 1.9; // down to 0.1
    inline double damping (float b) noexcept { return kMaxDamping - kDampingSpan * static_cast<double> (b); }
} // namespace filter

//==============================================================================
// CRUSH (lane 7). A: bit depth, 16 down to 2. B: sample-rate reduction: each captured sample is
// held for 1 to 32 samples (at 48 kHz, 48 down to 1.5 kHz), on a curve that spends more of the
// travel on the gentle settings.
namespace crush
{
    inline constexpr int kMaxBits = 16, kMinBits = 2;
    inline int bits (float a) noexcept { return kMaxBits - nearest (static_cast<float> (kMaxBits - kMinBits) * a); }
    inline double bitsFraction (int b) noexcept { return static_cast<double> (kMaxBits - b) / (kMaxBits - kMinBits); }
    // A signal of -1..1 quantised to `bits` bits has 2^(bits - 1) levels per unit.
    inline int levelExponent (float a) noexcept { return bits (a) - 1; }

    inline constexpr int kMaxHold = 31;
    inline constexpr double kHoldCurve = 1.5;
    // Samples after each captured one that repeat it: 0..31.
    inline int hold (float b) noexcept
    {
        return static_cast<int> (std::lround (std::pow (static_cast<double> (b), kHoldCurve) * kMaxHold));
    }
    inline double holdFraction (int samples) noexcept
    {
        return std::pow (static_cast<double> (samples) / kMaxHold, 1.0 / kHoldCurve);
    }
    // The rate a hold gives at the reference sample rate the texts are written for.
    inline constexpr double kReferenceRate = 48000.0;
    inline double rateHz (float b) noexcept { return kReferenceRate / static_cast<double> (hold (b) + 1); }
} // namespace crush

//==============================================================================
// RING (lane 8). A: the oscillator, 30 Hz to 1920 Hz, six octaves. B: mix, 25 % to 100 %
// ring-modulated.
namespace ring
{
    inline constexpr double kMinHz = 30.0;
    inline constexpr double kOctaves = 6.0;
    inline double frequencyHz (float a) noexcept { return kMinHz * std::pow (2.0, kOctaves * static_cast<double> (a)); }
    inline double frequencyFraction (double hz) noexcept { return std::log2 (hz / kMinHz) / kOctaves; }

    inline constexpr float kMinDepth = 0.25f;
    inline float depth (float b) noexcept { return kMinDepth + (1.0f - kMinDepth) * b; }
} // namespace ring

//==============================================================================
// GATE (lane 9). A: how much of the step the gate stays open, 5 % to 100 %. B: the edges' time
// constant, 0.5 ms to 30 ms.
namespace gate
{
    inline constexpr double kMinOpen = 0.05;
    inline constexpr double kOpenSpan = 0.95;
    inline double openFraction (float a) noexcept { return kMinOpen + kOpenSpan * static_cast<double> (a); }
    // The same share as a whole percent, as shown; the float arithmetic is the texts' own.
    inline int openPercent (float a) noexcept
    {
        return nearest (static_cast<float> (kOpenSpan * 100.0) * a + static_cast<float> (kMinOpen * 100.0));
    }
    inline double openFractionOfPercent (double pct) noexcept { return (pct - kMinOpen * 100.0) / (kOpenSpan * 100.0); }

    inline constexpr double kMinShapeMs = 0.5;
    inline constexpr double kShapeSpanMs = 29.5; // up to 30 ms
    inline double shapeMs (float b) noexcept { return kShapeSpanMs * static_cast<double> (b) + kMinShapeMs; }
    // The edges' time constant in samples at a sample rate.
    inline double shapeSamples (float b, double sampleRate) noexcept
    {
        return sampleRate * 0.001 * (kMinShapeMs + kShapeSpanMs * static_cast<double> (b));
    }
    inline double shapeFraction (double ms) noexcept { return (ms - kMinShapeMs) / kShapeSpanMs; }
} // namespace gate

//==============================================================================
// ECHO (lane 10). A: the delay, 1/16 to 1/2 note (kEchoBeats). B: feedback, 0 to 90 %.
namespace echo
{
    inline constexpr int kTimes = static_cast<int> (kEchoBeats.size());
    inline int timeIndex (float a) noexcept { return choiceIndex (a, kTimes); }
    inline double timeFraction (int index) noexcept { return choiceFraction (index, kTimes); }

    inline constexpr float kMaxFeedback = 0.9f;
    inline float feedback (float b) noexcept { return kMaxFeedback * b; }
    inline int feedbackPercent (float b) noexcept { return nearest (90.0f * b); }
    inline double feedbackFractionOfPercent (double pct) noexcept { return pct / 90.0; }
} // namespace echo

//==============================================================================
// PAN (lane 11). A: width, how far the step is placed to its side. B: the side's pattern,
// alternating left and right below the middle, random from it up.
namespace pan
{
    inline bool randomSide (float b) noexcept { return upperHalf (b); }
} // namespace pan
} // namespace kal::knob
