#include "StepClock.h"

#include <algorithm>
#include <cmath>

namespace kal
{
StepClock::Grid StepClock::gridFor (double bpm, double sampleRate, const EngineSettings& settings)
{
    Grid grid;
    const double tempo = std::clamp (bpm, kMinTempo, kMaxTempo);
    grid.samplesPerBeat = 60.0 * sampleRate / tempo;
    grid.beatsPerSample = 1.0 / grid.samplesPerBeat;
    grid.pair = 2.0 * settings.stepBeats;
    grid.split = (1.0 + static_cast<double> (settings.swing)) * settings.stepBeats;
    grid.nominalStep = settings.stepBeats * grid.samplesPerBeat;
    return grid;
}

int StepClock::patternIndex (int64_t stepNumber, int32_t steps)
{
    const int64_t n = std::clamp<int64_t> (steps, 1, kMaxSteps);
    return static_cast<int> (((stepNumber % n) + n) % n);
}

void StepClock::reset()
{
    lastStep = -1;
    stepSample = 0;
    beatPos = 0.0;
    stepRange = { 1.0, 0.0 };
}

double StepClock::startBeat (const Transport& transport) const
{
    return transport.hasBeat && transport.beat >= 0.0 ? transport.beat : beatPos;
}

int64_t StepClock::enterStep (const Position& position, const Grid& grid)
{
    stepLength = std::max (kMinStepSamples, position.beats * grid.samplesPerBeat);
    const int64_t previous = lastStep;
    lastStep = position.number;
    return previous;
}

void StepClock::restartStepTime (const Grid& grid)
{
    stepSample = 0;
    followGrid (grid);
}

// The beats well inside the current step, where positionAt() is sure to give the current step
// again (the margin is far above the rounding of the division there): the clock skips the
// division on those samples.
void StepClock::followGrid (const Grid& grid)
{
    stepRange = { 1.0, 0.0 };
    if (lastStep < 0)
        return;

    const auto pairIndex = static_cast<double> (lastStep / 2);
    const bool second = lastStep % 2 == 1;
    const double start = pairIndex * grid.pair + (second ? grid.split : 0.0);
    const double end = second ? (pairIndex + 1.0) * grid.pair : pairIndex * grid.pair + grid.split;
    const double margin = 1.0e-9 * (1.0 + std::abs (end));
    stepRange = { start + margin, end - margin };
}
} // namespace kal
