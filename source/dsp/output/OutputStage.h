#pragma once

#include "Smoother.h"

namespace kal
{
// The output stage: dry/wet mix, gain match, compare and output level, applied to the
// processed block after the lane chain, with the dry input beside it.
class OutputStage
{
public:
    // Parameter values for one block, plain units ("output" in dB, switches as 0/1).
    struct Controls
    {
        float mix = 100.0f;
        float outputDb = 0.0f;
        float gainMatch = 0.0f;
        float compare = 0.0f;
    };

    // Ramp lengths for the sample rate, every value at its control's value now, the loudness
    // averages cleared and the gain match back at 1.
    void prepare (double sampleRate, const Controls& controls);

    // Mixes, gain-matches and levels the block into wetL/wetR; returns the gain-match gain
    // in dB for the display (0 while gain matching is off).
    float process (const float* dryL, const float* dryR, float* wetL, float* wetR, int numSamples,
                   const Controls& controls);

    // The output level as a factor; -100 dB and below is silence.
    static float outputGain (float outputDb);

private:
    Smoother mixSmooth { Smoother::Kind::linear, 0.0f };
    Smoother outputSmooth { Smoother::Kind::linear, 0.0f };
    Smoother compareSmooth { Smoother::Kind::linear, 0.0f };
    Smoother matchSmooth { Smoother::Kind::multiplicative, 1.0f };
    double dryPower = 0.0; // slow mean-square averages of the dry and the mixed signal
    double wetPower = 0.0;
    double powerCoef = 0.0; // their decay per sample
};
} // namespace kal
