/*
 * Blends dry and wet in place, then applies loudness matching, the dry compare and the output
 * gain. process() measures the mixed signal before those gains, so the match never reacts to its
 * own correction. The averages and ramps carry over from block to block, and prepare() must set
 * them for the sample rate first.
 */
#include "OutputStage.h"

#include "../Decibels.h"

#include <algorithm>
#include <cmath>

namespace kal
{
namespace
{
constexpr double kMixSeconds = 0.03, kOutputSeconds = 0.03, kCompareSeconds = 0.02, kMatchSeconds = 0.3;
constexpr double kPowerSeconds = 2.0;                              // the loudness averages' time constant
constexpr double kSilentPower = 1e-7;                              // a dry block below it freezes the averages
constexpr double kMinWetPower = 1e-9;
constexpr double kMinMatch = 0.0630957261, kMaxMatch = 15.8489332; // -24 dB, +24 dB

int rampSamples (double seconds, double sampleRate)
{
    return static_cast<int> (std::floor (seconds * sampleRate));
}
} // namespace

float OutputStage::outputGain (float outputDb)
{
    // Dividing by 20 gives amplitude: -6 dB becomes about 0.501. At or below the silence threshold
    // the gain is exactly 0.
    return outputDb > kSilenceDb ? std::pow (10.0f, outputDb * 0.05f) : 0.0f;
}

void OutputStage::prepare (double sampleRate, const Controls& controls)
{
    mixSmooth.setRampLength (rampSamples (kMixSeconds, sampleRate));
    outputSmooth.setRampLength (rampSamples (kOutputSeconds, sampleRate));
    compareSmooth.setRampLength (rampSamples (kCompareSeconds, sampleRate));
    matchSmooth.setRampLength (rampSamples (kMatchSeconds, sampleRate));

    mixSmooth.reset (controls.mix * 0.01f);
    outputSmooth.reset (outputGain (controls.outputDb));
    compareSmooth.reset (controls.compare);
    matchSmooth.reset (1.0f);

    // Zero powers fail both floors in process(), so the match aims at 1 until a block above the
    // silence floor has been measured.
    dryPower = wetPower = 0.0;
    powerCoef = std::exp (-1.0 / (kPowerSeconds * sampleRate));
}

float OutputStage::process (const float* dryL, const float* dryR, float* wetL, float* wetR, int numSamples,
                            const Controls& controls)
{
    const bool matching = controls.gainMatch > 0.5f;

    // While no ramp runs the smoothers return their targets, and the loops take them as constants.
    // The mix, and the sums for the slow mean-square averages of the dry and the mixed signal.
    mixSmooth.setTarget (controls.mix * 0.01f);
    const bool mixRamping = mixSmooth.isRamping();
    const float fixedMix = mixSmooth.target();
    double sd = 0.0, sw = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mixRamping ? mixSmooth.next() : fixedMix;
        wetL[i] = dryL[i] * (1.0f - m) + wetL[i] * m;
        wetR[i] = dryR[i] * (1.0f - m) + wetR[i] * m;
        sd += static_cast<double> (dryL[i]) * dryL[i] + static_cast<double> (dryR[i]) * dryR[i];
        // Summed after the mix, since wetL and wetR now hold the blend; at mix 0 both sums agree
        // and the match tends to 1.
        sw += static_cast<double> (wetL[i]) * wetL[i] + static_cast<double> (wetR[i]) * wetR[i];
    }

    // A silent input freezes the averages.
    const double msd = sd / (2.0 * numSamples);
    const double msw = sw / (2.0 * numSamples);
    if (msd > kSilentPower)
    {
        // Raising the per-sample decay to the block length keeps the 2 s time constant whatever
        // the block size. At 48 kHz, 480 samples give exp (-0.005), about 0.995, so the block's
        // mean gets about 0.5 % weight.
        const double c = std::pow (powerCoef, numSamples);
        dryPower = msd + (dryPower - msd) * c;
        wetPower = msw + (wetPower - msw) * c;
    }

    float matchTarget = 1.0f;
    // The square root turns a power ratio into an amplitude gain: dry 0.04 over mixed 0.01 is 4,
    // so the gain is 2. The floor on wetPower also keeps the divisor above zero.
    if (matching && dryPower > kSilentPower && wetPower > kMinWetPower)
        matchTarget = static_cast<float> (std::clamp (std::sqrt (dryPower / wetPower), kMinMatch, kMaxMatch));
    matchSmooth.setTarget (matchTarget);
    compareSmooth.setTarget (controls.compare > 0.5f ? 1.0f : 0.0f);
    outputSmooth.setTarget (outputGain (controls.outputDb));

    // One running ramp is enough to take this loop, so that all three smoothers advance together,
    // once per sample.
    if (matchSmooth.isRamping() || compareSmooth.isRamping() || outputSmooth.isRamping())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float gm = matchSmooth.next();
            const float k = compareSmooth.next();
            const float g = outputSmooth.next();
            // At k = 1 only the dry signal is heard, without the match gain but still at the
            // output level.
            wetL[i] = (wetL[i] * (1.0f - k) * gm + dryL[i] * k) * g;
            wetR[i] = (wetR[i] * (1.0f - k) * gm + dryR[i] * k) * g;
        }
    }
    else
    {
        const float gm = matchSmooth.target(), k = compareSmooth.target(), g = outputSmooth.target();
        for (int i = 0; i < numSamples; ++i)
        {
            wetL[i] = (wetL[i] * (1.0f - k) * gm + dryL[i] * k) * g;
            wetR[i] = (wetR[i] * (1.0f - k) * gm + dryR[i] * k) * g;
        }
    }

    // Reports the smoothed gain reached at the block's end, not the target it is heading for.
    return matching ? decibels (matchSmooth.current()) : 0.0f;
}
} // namespace kal
