#pragma once

#include "../Inline.h"
#include "../Settings.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace kal
{
// The step clock: which step of the pattern a beat position falls in, with swing, and how long
// the current step is. It follows the host's beat while the host plays and reports one, and
// otherwise its own beat counter at the tempo given, so the pattern never stops.
class StepClock
{
public:
    // Shortest step the lanes are given, in samples, however fast the tempo and strong the swing.
    static constexpr double kMinStepSamples = 16.0;

    // One block's step grid.
    struct Grid
    {
        double samplesPerBeat = 24000.0;
        double beatsPerSample = 1.0 / 24000.0;
        double pair = 0.5;  // beats in a swing pair (two steps)
        double split = 0.25; // beats from a pair's start to its second step
        double nominalStep = 6000.0; // samples in a step without swing
    };

    // Where a beat position falls on the grid.
    struct Position
    {
        int64_t number = 0; // global step number, counted from beat 0
        double beats = 0.0; // length of that step in beats, swing applied
    };

    static Grid gridFor (double bpm, double sampleRate, const EngineSettings& settings);

    // Pattern index (0..N-1) of a global step number, N = steps clamped to 1..kMaxSteps.
    static int patternIndex (int64_t stepNumber, int32_t steps);

    // Forgets the running step and the own beat count: the next sample starts a step.
    void reset();

    // The block's starting beat: the host's when it gives one, else where the own count is.
    double startBeat (const Transport& transport) const;
    // The beat reached at the block's end, where the own count goes on from.
    void endBlock (double beat) { beatPos = beat; }

    // Cheap test, per sample: false while the beat is surely inside the current step.
    KAL_INLINE bool mayHaveLeftStep (double beat) const noexcept
    {
        return ! (beat >= stepRange.first && beat < stepRange.second);
    }
    // Steps come in pairs; with swing the first of a pair is longer and the second shorter.
    KAL_INLINE Position positionAt (double beat, const Grid& grid) const noexcept
    {
        const double k = std::floor (beat / grid.pair);
        const double pos = beat - k * grid.pair;
        const bool second = pos >= grid.split;
        return { 2 * static_cast<int64_t> (k) + (second ? 1 : 0), second ? grid.pair - grid.split : grid.split };
    }
    bool isCurrent (const Position& position) const noexcept { return position.number == lastStep; }

    // A step start, in two halves around the lanes' step-start work: enterStep takes the new
    // step's number and length (and returns the number of the step before), restartStepTime
    // then puts the step's own time back to 0.
    int64_t enterStep (const Position& position, const Grid& grid);
    void restartStepTime (const Grid& grid);
    // Learns the span of the current step on this block's grid (which may have changed tempo,
    // rate or swing since the step began).
    void followGrid (const Grid& grid);

    KAL_INLINE void advance (int samples) noexcept { stepSample += samples; }

    int64_t currentStep() const noexcept { return lastStep; }
    int64_t samplesIntoStep() const noexcept { return stepSample; }
    double stepLengthSamples() const noexcept { return stepLength; }
    double beatPosition() const noexcept { return beatPos; }

private:
    double beatPos = 0.0;   // own beat counter, quarter notes
    int64_t lastStep = -1;  // global number of the current step; -1 = none yet
    int64_t stepSample = 0; // samples since the current step began
    double stepLength = 1.0; // the current step in samples, swing applied
    std::pair<double, double> stepRange { 1.0, 0.0 }; // beats surely inside the current step
};
} // namespace kal
