#pragma once

#include "dsp/LaneTables.h"

#include <juce_core/juce_core.h> // forcedinline

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace kal
{
//==============================================================================
// A level in dB, floored at -100 (which also stands for silence).
float decibels (double linear);

// One draw of the engine's 32-bit linear congruential generator: advances the state once
// and returns a float in [0, 1) made of the state's top 24 bits.
float drawUniform (uint32_t& state);

//==============================================================================
// What the step clock follows in one block: the tempo and, when the host is playing and
// reports where it is, the host's beat position (quarter notes).
struct Transport
{
    double bpm = 120.0;
    bool hasBeat = false;
    double beat = 0.0;
};

//==============================================================================
// The DSP state of the plug-in: step clock, capture buffer, readers and the twelve lanes.
// prepare() sizes the sample arrays, process() runs one block of the lane chain in place.
// The state is a plain record so that the processor and the tests can look into it; only
// the audio thread writes it, except the two atomics that the editor's display copies.
class Engine
{
public:
    // Per-block snapshot of the pattern and the knobs, taken from the parameters.
    struct Settings
    {
        std::array<uint32_t, kNumLanes> pattern {};
        std::array<float, kNumLanes> knobA {};
        std::array<float, kNumLanes> knobB {};
        int32_t steps = 16;
        double stepBeats = 0.25;
        float swing = 0.0f;
        float chaos = 0.0f;
    };

    // How playback moves through the capture buffer during one step.
    struct Reader
    {
        int64_t start = 0;
        double length = 1.0;
        bool repeat = false;
        double repeatLength = 0.0;
        float repeatFade = 0.0f;
        bool reverse = false;
        int64_t reverseBase = 0;
        double reverseLength = 0.0;
        double reverseWindow = 64.0;
        int32_t tapeMode = 0; // 0 off, 1 tape stop, 2 tape start
        double tapeCurve = 1.0;
        bool grain = false;
        double grainSize = 2400.0;
        double grainSpray = 0.0;

        bool isPlain() const noexcept { return ! repeat && ! reverse && ! grain && tapeMode == 0; }
    };

    struct Grain
    {
        double position = 0.0;
        int32_t count = 0;
        int32_t length = 0;
        bool active = false;
    };

    Engine() = default;

    // Sizes the capture, echo and pitch arrays for the sample rate and resets the running state.
    // Allocates; call it off the audio thread, before the first process().
    void prepare (double newSampleRate);
    bool isPrepared() const noexcept { return ! captureL.empty(); }

    // Runs the lane chain over numSamples samples of the two channels, in place.
    void process (float* left, float* right, int numSamples, const Transport& transport);

    // The reader's output at reader time t (samples since the reader began). Changes the
    // engine's state only in GRAIN mode (the voices and the grain generator).
    void readerOut (const Reader& r, int64_t t, float& left, float& right);

    //==============================================================================
    std::atomic<int32_t> stepIndex { -1 };
    std::atomic<uint32_t> stepMask { 0 };
    Settings settings;
    double sampleRate = 48000.0;

    std::vector<float> captureL, captureR, echoL, echoR, pitchL, pitchR;
    int32_t captureLength = 1;
    int32_t echoLength = 1;
    int32_t pitchLength = 1;
    int64_t captureWrite = 0;
    int32_t echoWrite = 0;
    int32_t pitchWrite = 0;

    int64_t lastStep = -1;
    int64_t stepSample = 0;
    int64_t prevSample = 0;
    Reader reader, prevReader;
    int32_t fadeLeft = 0;
    int32_t fadeLength = 192;

    uint32_t mask = 0;
    std::array<float, kNumLanes> env {};
    std::array<float, kNumLanes> wobbleA {}, wobbleB {};
    std::array<int32_t, kMaxSteps> shuffleBack {};
    std::array<float, 6> latchA {}, latchB {};
    double stepLength = 1.0;

    float pitchTarget = 0.0f;
    float pitchGlide = 0.0f;
    float pitchNow = 0.0f;
    float pitchFrom = 0.0f;
    double pitchPhase = 0.0;

    float panSide = 1.0f;
    float panPos = 0.0f;
    float gateEnv = 1.0f;
    std::array<std::array<float, 2>, 2> svfState {};
    int32_t holdCount = 0;
    std::array<float, 2> held {};
    double ringPhase = 0.0;
    std::array<float, 2> echoTone {};
    double beatPos = 0.0;

    std::array<Grain, 4> grains {};
    uint32_t grainSeed = 12345u;
    uint32_t chaosSeed = 987654321u;

private:
    // Constants of one block's step clock.
    struct Clock
    {
        double samplesPerBeat = 24000.0;
        double pair = 0.5;  // beats in a swing pair (two steps)
        double split = 0.25; // beats from a pair's start to its second step
        float envCoef = 0.0f;
    };

    // Where a beat position falls on the step grid.
    struct StepPosition
    {
        int64_t number = 0;
        double beats = 0.0; // length of that step in beats, swing applied
    };

    // What the tone lanes and ECHO derive from the latched knobs, fixed for one step.
    struct ToneCoefficients
    {
        double ringIncrement = 0.0;
        float ringAmount = 0.25f;
        int32_t crushHold = 0;
        float crushLevels = 32768.0f;
        float crushStep = 1.0f / 32768.0f; // 1 / crushLevels, exact
        double svfA1 = 0.0, svfA2 = 0.0, svfA3 = 0.0, svfDamping = 2.0;
        int filterMode = 0; // 0 bypass, 1 low-pass, 2 high-pass
        double gateOpenSamples = 0.0;
        float gateCoef = 1.0f;
        int echoIndex = 0;
        float echoFeedback = 0.0f;
        double echoDelay = 0.0;
    };

    struct Frame
    {
        float left, right;
    };

    Clock makeClock (double bpm) const;
    StepPosition stepAt (double beat, const Clock& clock) const;
    void updateStepRange (const Clock& clock);

    // Step start and its parts, in the order they run.
    void startStep (const StepPosition& position, const Clock& clock);
    void drawWobble();
    uint32_t applyChaosFlips (uint32_t laneMask);
    Reader buildReader (int idx, double nominalStep, double samplesPerBeat);
    int64_t shuffleSource (int idx, double nominalStep);
    void startPitchStep();
    void choosePanSide (int idx);
    void latchToneKnobs (const Clock& clock);
    void updateEchoDelay (double samplesPerBeat);
    void switchReader (const Reader& next, bool consecutive);

    // The per-sample chain, in the order a sample takes (inlined into process()).
    forcedinline void capture (Frame x);
    forcedinline void advanceEnvelopes (float coef);
    forcedinline Frame playReaders();
    forcedinline void read (const Reader& r, int64_t t, float& left, float& right);
    void playGrains (const Reader& r, int64_t t, float& left, float& right);
    forcedinline Frame pitch (Frame x);
    forcedinline Frame ring (Frame x);
    forcedinline Frame crush (Frame x);
    forcedinline Frame filter (Frame x);
    forcedinline Frame gate (Frame x);
    forcedinline Frame pan (Frame x);
    forcedinline Frame echo (Frame x);

    float effectiveA (int lane) const;
    float effectiveB (int lane) const;
    bool lit (int lane) const noexcept { return (mask >> lane) & 1u; }
    double pitchPhaseStep();
    double grainWindow (int32_t count, int32_t length);

    // Values derived at step starts, and caches that spare per-sample work without changing
    // any result.
    ToneCoefficients tone;
    std::array<float, kNumLanes> envTarget {}; // 1 for the lanes in mask, else 0
    bool envelopesAtRest = false;              // the last envelope pass changed nothing
    std::pair<double, double> stepRange { 1.0, 0.0 }; // beats surely inside the current step
    int32_t echoSilentRun = 0; // writes of silence into both echo lines in a row, up to echoLength

    std::vector<double> hannTable; // Hann window of grains hannLength long, valid up to hannFilled
    int32_t hannLength = 0;
    int32_t hannFilled = 0;

    float stepSemitones = 0.0f; // pitch and window length for which pitchStepValue holds
    double pitchWindow = 0.0;
    double pitchStepValue = 0.0;

    double repeatGainBase = 1.0; // REPEAT level factor base^n for the last base and n
    int64_t repeatGainCount = 0;
    double repeatGainValue = 1.0;
};

//==============================================================================
// A value that ramps to a new target over a fixed number of samples, linearly or by a
// constant factor per sample. A new target within float tolerance of the present one is
// ignored, so a value re-sent every block does not restart its ramp.
class Smoother
{
public:
    enum class Kind
    {
        linear,
        multiplicative
    };

    Smoother (Kind kindToUse, float initial) noexcept;

    void setRampLength (int samples) noexcept { rampLength = samples; }
    void reset (float value) noexcept;
    void setTarget (float newTarget) noexcept;
    float next() noexcept;

    float current() const noexcept { return currentValue; }
    float target() const noexcept { return targetValue; }
    bool isRamping() const noexcept { return countdown > 0; }

private:
    Kind kind;
    float currentValue, targetValue;
    float step = 0.0f;
    int countdown = 0;
    int rampLength = 0;
};

//==============================================================================
// The output stage: dry/wet mix, gain match, compare and output level, applied to the
// scratch buffers after the lane chain.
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

    void prepare (double sampleRate, const Controls& controls);

    // Mixes, gain-matches and levels the block into wetL/wetR; returns the gain-match gain
    // in dB for the display (0 while gain matching is off).
    float process (const float* dryL, const float* dryR, float* wetL, float* wetR, int numSamples,
                   const Controls& controls);

    static float outputGain (float outputDb);

    Smoother mixSmooth { Smoother::Kind::linear, 0.0f };
    Smoother outputSmooth { Smoother::Kind::linear, 0.0f };
    Smoother compareSmooth { Smoother::Kind::linear, 0.0f };
    Smoother matchSmooth { Smoother::Kind::multiplicative, 1.0f };
    double dryPower = 0.0;
    double wetPower = 0.0;
    double powerCoef = 0.0;
};
} // namespace kal
