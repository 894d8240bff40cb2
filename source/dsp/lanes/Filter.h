#pragma once

#include "../Frame.h"
#include "../Inline.h"
#include "../KnobLaws.h"
#include "../Settings.h"
#include "Glide.h"

#include <array>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KAL_FILTER_SSE2 1
#else
 #define KAL_FILTER_SSE2 0
#endif

namespace kal
{
// FILTER: the state-variable filter with trapezoidal integrators, after Andrew Simper's
// (Cytomic) design, low-pass in the lower half of "Cutoff", high-pass in the upper half, no
// filter in the middle; "Resonance" lowers the damping. It runs on every sample, lit or not, so
// its state is current when the lane comes in. Double arithmetic, float states. New settings
// heard across a step start glide in: the cutoff by equal ratios, the damping in a straight
// line, and a change of mode crossfades the two modes' outputs over the same samples.
class Filter
{
public:
    using Mode = knob::filter::Mode;

    // Highest cutoff, as a share of the sample rate.
    static constexpr double kMaxCutoffShare = 0.45;

    void reset() noexcept { state = {}; }

    // The step's knobs: A the cutoff and mode, B the resonance. glideSamples > 0: the lane is
    // heard, so the settings glide there over that many samples.
    void latch (KnobPair knobs, double sampleRate, int32_t glideSamples = 0);

    // n samples in place, the lane's envelope level for each in amount. alongside (i) is called
    // for each sample i once the filter's output for it is in place: the filter's states wait on
    // a long chain of operations from sample to sample, and the steps of units that are
    // independent of that chain, or that take the filter's output sample by sample, fit in
    // beside it.
    template <class Formulas, class Alongside>
    KAL_INLINE void process (float* left, float* right, const float* amount, int n, Alongside&& alongside)
    {
        // A glide, which only starts with a step, takes its samples one at a time.
        int from = 0;
        for (; from < n && glide.running(); ++from)
        {
            const Frame y = processGliding ({ left[from], right[from] }, amount[from]);
            left[from] = y.left;
            right[from] = y.right;
            alongside (from);
        }
        if (from > 0)
        {
            auto rest = [&alongside, from] (int i) { alongside (from + i); };
            runMode<Formulas> (left + from, right + from, amount + from, n - from, rest);
        }
        else
        {
            runMode<Formulas> (left, right, amount, n, alongside);
        }
    }

private:
    template <class Formulas, class Alongside>
    KAL_INLINE void runMode (float* left, float* right, const float* amount, int n, Alongside& alongside)
    {
        if (mode == Mode::open)
            run<Formulas, Mode::open> (left, right, amount, n, alongside); // x + env x (x - x) is x
        else if (mode == Mode::highPass)
            run<Formulas, Mode::highPass> (left, right, amount, n, alongside);
        else
            run<Formulas, Mode::lowPass> (left, right, amount, n, alongside);
    }

    // The two channels side by side in one register where the processor has SSE2, each lane of
    // it one channel. The exact formulas update the states as the design writes them; the fast
    // ones take each new state as one sum of the old states and the input, which rounds
    // differently in double precision but waits on fewer operations from sample to sample (the
    // states are rounded to float either way).
    template <class Formulas, knob::filter::Mode m, class Alongside>
    KAL_INLINE void run (float* left, float* right, const float* amount, int n, Alongside& alongside)
    {
#if KAL_FILTER_SSE2
        __m128d s1 = _mm_set_pd (state[1][0], state[0][0]);
        __m128d s2 = _mm_set_pd (state[1][1], state[0][1]);
        const __m128d c1 = _mm_set1_pd (a1), c2 = _mm_set1_pd (a2), c3 = _mm_set1_pd (a3), k = _mm_set1_pd (damping);
        const __m128d two = _mm_set1_pd (2.0);
        const __m128d k11 = _mm_set1_pd (2.0 * a1 - 1.0), k12 = _mm_set1_pd (-2.0 * a2), k13 = _mm_set1_pd (2.0 * a2);
        const __m128d k21 = _mm_set1_pd (2.0 * a2), k22 = _mm_set1_pd (1.0 - 2.0 * a3), k23 = _mm_set1_pd (2.0 * a3);
        for (int i = 0; i < n; ++i)
        {
            const __m128d in = _mm_set_pd (right[i], left[i]);
            const __m128d d = _mm_sub_pd (in, s2);
            const __m128d band = _mm_add_pd (_mm_mul_pd (c1, s1), _mm_mul_pd (c2, d));
            const __m128d low = _mm_add_pd (_mm_add_pd (s2, _mm_mul_pd (c2, s1)), _mm_mul_pd (c3, d));
            if constexpr (Formulas::exact)
            {
                s1 = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_sub_pd (_mm_mul_pd (two, band), s1)));
                s2 = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_sub_pd (_mm_mul_pd (two, low), s2)));
            }
            else
            {
                const __m128d n1 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (k11, s1), _mm_mul_pd (k12, s2)), _mm_mul_pd (k13, in));
                const __m128d n2 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (k21, s1), _mm_mul_pd (k22, s2)), _mm_mul_pd (k23, in));
                s1 = _mm_cvtps_pd (_mm_cvtpd_ps (n1));
                s2 = _mm_cvtps_pd (_mm_cvtpd_ps (n2));
            }
            if constexpr (m != knob::filter::Mode::open)
            {
                const __m128d f = m == knob::filter::Mode::highPass ? _mm_sub_pd (_mm_sub_pd (in, _mm_mul_pd (k, band)), low) : low;
                const __m128d e = _mm_set1_pd (amount[i]);
                const __m128 y = _mm_cvtpd_ps (_mm_add_pd (in, _mm_mul_pd (e, _mm_sub_pd (f, in))));
                left[i] = _mm_cvtss_f32 (y);
                right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
            }
            alongside (i);
        }
        double s1s[2], s2s[2];
        _mm_storeu_pd (s1s, s1);
        _mm_storeu_pd (s2s, s2);
        state = { { { static_cast<float> (s1s[0]), static_cast<float> (s2s[0]) },
                    { static_cast<float> (s1s[1]), static_cast<float> (s2s[1]) } } };
#else
        float s1L = state[0][0], s2L = state[0][1], s1R = state[1][0], s2R = state[1][1];
        const double c1 = a1, c2 = a2, c3 = a3, k = damping;
        for (int i = 0; i < n; ++i)
        {
            const double inL = left[i], inR = right[i];
            const double dL = inL - s2L, dR = inR - s2R;
            const double bandL = c1 * s1L + c2 * dL, bandR = c1 * s1R + c2 * dR;
            const double lowL = s2L + c2 * s1L + c3 * dL, lowR = s2R + c2 * s1R + c3 * dR;
            s1L = static_cast<float> (2.0 * bandL - s1L);
            s2L = static_cast<float> (2.0 * lowL - s2L);
            s1R = static_cast<float> (2.0 * bandR - s1R);
            s2R = static_cast<float> (2.0 * lowR - s2R);
            if constexpr (m != knob::filter::Mode::open)
            {
                const double fL = m == knob::filter::Mode::highPass ? inL - k * bandL - lowL : lowL;
                const double fR = m == knob::filter::Mode::highPass ? inR - k * bandR - lowR : lowR;
                const double e = amount[i];
                left[i] = static_cast<float> (inL + e * (fL - inL));
                right[i] = static_cast<float> (inR + e * (fR - inR));
            }
            alongside (i);
        }
        state = { { { s1L, s2L }, { s1R, s2R } } };
#endif
    }

    // One sample of the two integrators per channel: the band-pass and low-pass outputs.
    KAL_INLINE void integrate (const double (&in)[2], double (&band)[2], double (&low)[2]) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double s1 = state[ch][0], s2 = state[ch][1];
            const double d = in[ch] - s2;
            band[ch] = a1 * s1 + a2 * d;
            low[ch] = s2 + a2 * s1 + a3 * d;
            state[ch][0] = static_cast<float> (2.0 * band[ch] - s1);
            state[ch][1] = static_cast<float> (2.0 * low[ch] - s2);
        }
    }

    void setCoefficients (double prewarped, double newDamping) noexcept;
    Frame processGliding (Frame x, float amount) noexcept;

    std::array<std::array<float, 2>, 2> state {}; // per channel, the two integrators
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, damping = 2.0;
    double g = 0.0; // tan (pi fc / fs), the prewarped cutoff the coefficients hold for
    Mode mode = Mode::open;

    Glide glide;
    double fromG = 0.0, toG = 0.0, fromDamping = 2.0, toDamping = 2.0;
    Mode fromMode = Mode::open;
};
} // namespace kal
