#pragma once

#include "../Formulas.h"
#include "../Frame.h"
#include "../Inline.h"
#include "../Math.h"
#include "../Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kal
{
// PITCH: the two-tap crossfaded delay-line pitch shifter. Two read taps half a window apart
// drift through a short delay line at the rate that changes the pitch (a rising pitch shortens
// the delay, a falling one lengthens it), each weighted by a sine window that is zero where its
// delay jumps back, so their sum plays on without a click. Each step glides from the pitch in
// effect to its own target over part of the step.
class Pitch
{
public:
    static constexpr double kLineSeconds = 0.25;
    static constexpr double kWindowSeconds = 0.06;
    static constexpr double kTapOffset = 8.0;      // samples of delay the taps never go under
    static constexpr float kMinGlide = 0.01f;      // at or below it the pitch jumps
    static constexpr float kShortestGlide = 0.02f; // share of the step

    // Sizes and silences the delay line. Allocates. The pitch in effect and the glide keep
    // their values.
    void prepare (double sampleRate);

    // At every step start, lit or not: an unlit step aims at 0 semitones.
    void startStep (bool lit, KnobPair knobs);

    // n samples in place from the step's sample stepSample on, the lane's envelope level for
    // each in amount.
    template <class Formulas>
    KAL_INLINE void process (float* left, float* right, const float* amount, int n, int64_t stepSample, double stepLength)
    {
        float* const bufL = lineL.data();
        float* const bufR = lineR.data();
        const int32_t size = length;
        const double span = window;
        int32_t w = writeIndex;
        double p = phase;
        // The pitch in effect depends on the step's time alone: it is worked out where it is
        // heard, and for the chunk's last sample.
        for (int i = 0; i < n; ++i)
        {
            const float l = left[i], r = right[i];
            bufL[w] = l;
            bufR[w] = r;

            const float e = amount[i];
            if (e > 0.001f)
            {
                glide (stepSample + i, stepLength);
                p = math::fractionalPart (p + phaseStep<Formulas>());
                const double q = math::fractionalPart (p + 0.5);
                double wp, wq;
                Formulas::tapWindows (p, q, wp, wq);
                WideFrame changed { 0.0, 0.0 };
                addTap (changed, bufL, bufR, w, p, wp, span, size);
                addTap (changed, bufL, bufR, w, q, wq, span, size);
                left[i] = l + e * (static_cast<float> (changed.left) - l);
                right[i] = r + e * (static_cast<float> (changed.right) - r);
            }

            if (++w >= size)
                w = 0;
        }
        glide (stepSample + n - 1, stepLength);
        writeIndex = w;
        phase = p;
    }

    float semitonesNow() const noexcept { return now; }
    // Forgets the phase step worked out last, as after a switch between the fast and the exact
    // formulas.
    void forgetPhaseStep() noexcept { stepSemitones = std::numeric_limits<float>::quiet_NaN(); }

private:
    // One read tap at window phase p, weighted by its window, added to the sum.
    KAL_INLINE static void addTap (WideFrame& sum, const float* bufL, const float* bufR, int32_t w, double p, double weight,
                                   double span, int32_t size)
    {
        double r = w - (p * span + kTapOffset);
        while (r < 0.0)
            r += size;
        if (r >= size)
            r = 0.0;
        sum.left += math::readRing (bufL, r, size) * weight;
        sum.right += math::readRing (bufR, r, size) * weight;
    }

    // The glide takes "Glide" x the step (at least 2 % of it) and then holds.
    KAL_INLINE void glide (int64_t stepSample, double stepLength)
    {
        if (glideShare > kMinGlide)
        {
            // Once the step reaches the glide's end the quotient is 1 or more, and min() gives 1.
            const double glideSamples = std::max (1.0, static_cast<double> (std::max (glideShare, kShortestGlide)) * stepLength);
            const auto elapsed = static_cast<double> (stepSample);
            const auto progress = elapsed >= glideSamples ? 1.0f : static_cast<float> (std::min (elapsed / glideSamples, 1.0));
            now = from + (target - from) * progress;
        }
        else
        {
            now = target;
        }
    }

    // The window phase's step per sample for the pitch in effect, (1 - ratio) / W, kept while
    // the pitch holds still.
    template <class Formulas>
    KAL_INLINE double phaseStep()
    {
        if (now != stepSemitones)
        {
            stepSemitones = now;
            const double ratio = Formulas::exp2 (static_cast<double> (now) / 12.0);
            stepValue = (1.0 - ratio) / window;
        }
        return stepValue;
    }

    std::vector<float> lineL, lineR;
    int32_t length = 1;
    int32_t writeIndex = 0;
    double window = 2880.0; // samples
    double phase = 0.0;     // 0..1

    float target = 0.0f; // semitones the step aims at
    float glideShare = 0.0f;
    float now = 0.0f;    // semitones in effect
    float from = 0.0f;   // semitones in effect when the step started

    float stepSemitones = 0.0f; // the pitch for which stepValue holds
    double stepValue = 0.0;
};
} // namespace kal
