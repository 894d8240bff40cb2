#pragma once

#include "Formulas.h"
#include "LaneTables.h"
#include "Settings.h"
#include "capture/CaptureBuffer.h"
#include "capture/Playback.h"
#include "clock/Chaos.h"
#include "clock/LaneEnvelopes.h"
#include "clock/StepClock.h"
#include "lanes/Crush.h"
#include "lanes/Echo.h"
#include "lanes/Filter.h"
#include "lanes/Gate.h"
#include "lanes/Pan.h"
#include "lanes/Pitch.h"
#include "lanes/Ring.h"
#include "lanes/TimeLanes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kal
{
// The DSP of the plug-in: the step clock with chaos, the capture buffer and its readers, and
// the twelve lanes, composed into one per-sample chain. prepare() sizes the sample arrays;
// process() runs one block in place. Only the audio thread calls it; the step index and lane
// mask it publishes are atomics that the owner copies for display.
class Engine
{
public:
    using Settings = EngineSettings;
    using Reader = kal::Reader;
    using Grain = kal::Grain;

    Engine() = default;
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // Sizes the capture, echo and pitch arrays for the sample rate and resets the running state.
    // Allocates; call it off the audio thread, before the first process().
    void prepare (double newSampleRate);
    bool isPrepared() const noexcept { return capture.isPrepared(); }

    // The pattern and knobs for the blocks that follow.
    void setSettings (const Settings& newSettings) noexcept { settings = newSettings; }

    // Runs the lane chain over numSamples samples of the two channels, in place.
    void process (float* left, float* right, int numSamples, const Transport& transport);

    // The exact library formulas for the chain's sines, cosines and windows instead of the fast
    // ones, which agree with them to float rounding. For tests that hold the two side by side;
    // the plug-in always runs the fast ones.
    void useExactFormulas (bool exact) noexcept;

    // The reader's output at reader time t (samples since the reader began). Changes the
    // engine's state only in GRAIN mode (the voices and the grain generator).
    void readerOut (const Reader& r, int64_t t, float& left, float& right);

    // Pattern index of the current step (-1 before the first) and the lanes acting on it after
    // chaos (bit i = lane i).
    int32_t stepIndex() const noexcept { return currentIndex.load(); }
    uint32_t stepMask() const noexcept { return currentMask.load(); }
    double sampleRate() const noexcept { return rate; }

private:
    friend class EngineProbe;

    template <class Formulas>
    void run (float* left, float* right, int numSamples, const Transport& transport);
    template <class Formulas>
    void runChunk (float* left, float* right, int n, float* margins);

    // True when a new step starts at the sample the clock reaches at beat.
    KAL_INLINE bool startsStep (double beat, const StepClock::Grid& grid) const noexcept
    {
        return clock.mayHaveLeftStep (beat) && ! clock.isCurrent (clock.positionAt (beat, grid));
    }
    void startStep (const StepClock::Position& position, const StepClock::Grid& grid);
    void latchToneLanes (const StepClock::Grid& grid);
    bool lit (Lane lane) const noexcept { return (mask >> lane) & 1u; }

    Settings settings;
    bool exactFormulas = false;
    // With the exact formulas, for each sample of the last block (up to kMarginLog of them): how
    // far CRUSH's held values lay from a boundary between two levels, infinity where it did not
    // quantise.
    static constexpr int kMarginLog = 8192;
    std::vector<float> crushMargins;
    int marginCount = 0;
    double rate = 48000.0;
    std::atomic<int32_t> currentIndex { -1 };
    std::atomic<uint32_t> currentMask { 0 };

    // The step: where the clock is, which lanes act on it and with what knob values.
    StepClock clock;
    Chaos chaos;
    uint32_t mask = 0;                          // lanes acting on the current step, chaos applied
    std::array<KnobPair, kNumLanes> stepKnobs {}; // every lane's knobs, wobble applied, fixed at the step start
    LaneEnvelopes envelopes;

    // Time: the capture buffer, the readers and the lanes that fill them.
    CaptureBuffer capture;
    Playback playback;
    TimeLanes timeLanes;

    // The per-sample lanes, in chain order.
    Pitch pitch;
    Ring ring;
    Crush crush;
    Filter filter;
    Gate gate;
    Pan pan;
    Echo echo;
};
} // namespace kal
