#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kal
{
namespace
{
constexpr double pi = 3.14159265358979323846;

inline size_t at (int64_t index) noexcept
{
    return static_cast<size_t> (index);
}

// Fractional part in [0, 1). A tiny negative x would round up to exactly 1; that is wrapped to 0.
// Phases move by less than 1 per sample, so x is nearly always within [-1, 2), where adding or
// taking 1 is exact and gives what x - floor (x) gives.
inline double fractionalPart (double x) noexcept
{
    double f;
    if (x >= 0.0 && x < 1.0)
        f = x;
    else if (x >= -1.0 && x < 2.0)
        f = x < 0.0 ? x + 1.0 : x - 1.0;
    else
        f = x - std::floor (x);
    return f < 1.0 ? f : 0.0;
}

// x modulo length, never negative, and never exactly length (a position that rounds up to the
// end after wrapping reads index 0). Positions within one buffer length either side of the
// buffer take the exact short paths; the result equals the one fmod gives.
inline double wrapPosition (double x, double length) noexcept
{
    double p;
    if (x >= 0.0)
        p = x < length ? x : (x < 2.0 * length ? x - length : std::fmod (x, length));
    else
        p = (x >= -length ? x : std::fmod (x, length)) + length;
    return p < length ? p : 0.0;
}

// Linear interpolation of a ring buffer at a wrapped position p (0 <= p < length).
inline double readRing (const float* data, double p, int32_t length) noexcept
{
    const auto i0 = static_cast<int32_t> (p);
    const int32_t i1 = i0 + 1 < length ? i0 + 1 : 0;
    const double f = p - i0;
    const double s0 = data[i0];
    const double s1 = data[i1];
    return s0 + (s1 - s0) * f;
}

// std::round for floats (halves away from zero), without the library call. The step away
// from zero is a select rather than a branch: audio samples take it about half the time.
inline float roundHalfAway (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f)) // 2^23 and beyond are whole already (or not numbers)
        return x;
    const float r = static_cast<float> (static_cast<int32_t> (x));
    const float away = std::abs (x - r) >= 0.5f ? std::copysign (1.0f, x) : 0.0f;
    return std::copysign (r + away, x);
}

inline int roundToInt (double x) noexcept
{
    return static_cast<int> (std::lround (x)); // halves away from zero
}
} // namespace

//==============================================================================
float decibels (double linear)
{
    if (! (linear > 0.0))
        return -100.0f;
    return static_cast<float> (std::max (20.0 * std::log10 (linear), -100.0));
}

float drawUniform (uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float> (state >> 8) * (1.0f / 16777216.0f);
}

//==============================================================================
void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    captureLength = static_cast<int32_t> (12.0 * sampleRate);
    echoLength = static_cast<int32_t> (4.5 * sampleRate);
    pitchLength = static_cast<int32_t> (0.25 * sampleRate);
    captureL.assign (at (captureLength), 0.0f);
    captureR.assign (at (captureLength), 0.0f);
    echoL.assign (at (echoLength), 0.0f);
    echoR.assign (at (echoLength), 0.0f);
    echoSilentRun = echoLength;
    pitchL.assign (at (pitchLength), 0.0f);
    pitchR.assign (at (pitchLength), 0.0f);

    pitchPhase = 0.0;
    captureWrite = 0;
    echoWrite = 0;
    pitchWrite = 0;
    lastStep = -1;
    stepSample = 0;
    reader = Reader {};
    prevReader = Reader {};
    fadeLeft = 0;
    env.fill (0.0f);
    envelopesAtRest = false;
    svfState = {};
    holdCount = 0;
    held.fill (0.0f);
    ringPhase = 0.0;
    panPos = 0.0f;
    gateEnv = 1.0f;
    beatPos = 0.0;
    grains.fill (Grain {});

    // The longest grain: 250 ms.
    hannTable.assign (at (std::max (64, static_cast<int32_t> (0.01 * 25.0 * sampleRate))), 0.0);
    hannLength = 0;
    hannFilled = 0;
}

//==============================================================================
// One block. Per sample, in this order: capture, clock (and the step start when the step
// changes), envelopes, reader, PITCH, RING, CRUSH, FILTER, GATE, PAN, ECHO, write back, advance.
void Engine::process (float* left, float* right, int numSamples, const Transport& transport)
{
    if (! isPrepared() || numSamples <= 0)
        return;

    const Clock clock = makeClock (transport.bpm);
    const double beatsPerSample = 1.0 / clock.samplesPerBeat;
    double beat = transport.hasBeat && transport.beat >= 0.0 ? transport.beat : beatPos;

    updateEchoDelay (clock.samplesPerBeat);
    updateStepRange (clock);

    for (int i = 0; i < numSamples; ++i)
    {
        Frame x { left[i], right[i] };
        capture (x);

        if (! (beat >= stepRange.first && beat < stepRange.second))
        {
            const StepPosition position = stepAt (beat, clock);
            if (position.number != lastStep)
            {
                startStep (position, clock);
                updateStepRange (clock);
            }
        }

        advanceEnvelopes (clock.envCoef);

        x = playReaders();
        x = pitch (x);
        x = ring (x);
        x = crush (x);
        x = filter (x);
        x = gate (x);
        x = pan (x);
        x = echo (x);

        left[i] = x.left;
        right[i] = x.right;

        if (++captureWrite >= captureLength)
            captureWrite = 0;
        ++stepSample;
        beat += beatsPerSample;
    }

    beatPos = beat;
}

//==============================================================================
// Step clock
Engine::Clock Engine::makeClock (double bpm) const
{
    Clock clock;
    const double tempo = std::clamp (bpm, 30.0, 300.0);
    clock.samplesPerBeat = 60.0 * sampleRate / tempo;
    clock.pair = 2.0 * settings.stepBeats;
    clock.split = (1.0 + static_cast<double> (settings.swing)) * settings.stepBeats;
    clock.envCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.004 * sampleRate)));
    return clock;
}

// Steps come in pairs; with swing the first of a pair is longer and the second shorter.
Engine::StepPosition Engine::stepAt (double beat, const Clock& clock) const
{
    const double k = std::floor (beat / clock.pair);
    const double pos = beat - k * clock.pair;
    const bool second = pos >= clock.split;
    return { 2 * static_cast<int64_t> (k) + (second ? 1 : 0), second ? clock.pair - clock.split : clock.split };
}

// The beats well inside the current step, where stepAt() is sure to give the current step
// again (the margin is far above the rounding of the division in stepAt): the clock skips
// the division there.
void Engine::updateStepRange (const Clock& clock)
{
    stepRange = { 1.0, 0.0 };
    if (lastStep < 0)
        return;

    const auto pairIndex = static_cast<double> (lastStep / 2);
    const bool second = lastStep % 2 == 1;
    const double start = pairIndex * clock.pair + (second ? clock.split : 0.0);
    const double end = second ? (pairIndex + 1.0) * clock.pair : pairIndex * clock.pair + clock.split;
    const double margin = 1.0e-9 * (1.0 + std::abs (end));
    stepRange = { start + margin, end - margin };
}

void Engine::startStep (const StepPosition& position, const Clock& clock)
{
    stepLength = std::max (16.0, position.beats * clock.samplesPerBeat);

    const int64_t previousStep = lastStep;
    lastStep = position.number;

    const int64_t n = std::clamp<int64_t> (settings.steps, 1, kMaxSteps);
    const int idx = static_cast<int> (((position.number % n) + n) % n);

    if (idx == 0)
        drawWobble();

    uint32_t laneMask = 0;
    for (int k = 0; k < kNumLanes; ++k)
        laneMask |= ((settings.pattern[at (k)] >> idx) & 1u) << k;
    mask = applyChaosFlips (laneMask);
    for (int k = 0; k < kNumLanes; ++k)
        envTarget[at (k)] = lit (k) ? 1.0f : 0.0f;
    envelopesAtRest = false;
    stepIndex.store (idx);
    stepMask.store (mask);

    const double nominalStep = settings.stepBeats * clock.samplesPerBeat;
    const Reader next = buildReader (idx, nominalStep, clock.samplesPerBeat);
    startPitchStep();
    choosePanSide (idx);
    latchToneKnobs (clock);
    switchReader (next, position.number == previousStep + 1);
    stepSample = 0;
}

// A new pass: fresh knob wobble for every lane, drawn even at chaos 0 so the generator's
// sequence does not depend on the chaos setting.
void Engine::drawWobble()
{
    const float depth = settings.chaos * 0.35f;
    for (size_t k = 0; k < kNumLanes; ++k)
    {
        wobbleA[k] = (2.0f * drawUniform (chaosSeed) - 1.0f) * depth;
        wobbleB[k] = (2.0f * drawUniform (chaosSeed) - 1.0f) * depth;
    }
}

// Chaos toggles one lane of this step, and at high chaos sometimes a second one 1 to 5 lanes on.
uint32_t Engine::applyChaosFlips (uint32_t laneMask)
{
    const float chaos = settings.chaos;
    if (! (chaos > 0.0f))
        return laneMask;

    if (0.45f * chaos > drawUniform (chaosSeed))
    {
        const int j = static_cast<int> (12.0f * drawUniform (chaosSeed)) % kNumLanes;
        laneMask ^= 1u << j;

        if (chaos > 0.5f && chaos - 0.5f > drawUniform (chaosSeed))
        {
            const int m = static_cast<int> (5.0f * drawUniform (chaosSeed));
            laneMask ^= 1u << ((j + m + 1) % kNumLanes);
        }
    }
    return laneMask;
}

float Engine::effectiveA (int lane) const
{
    return std::clamp (settings.knobA[at (lane)] + wobbleA[at (lane)], 0.0f, 1.0f);
}

float Engine::effectiveB (int lane) const
{
    return std::clamp (settings.knobB[at (lane)] + wobbleB[at (lane)], 0.0f, 1.0f);
}

//==============================================================================
// Time lanes: the new step's reader
Engine::Reader Engine::buildReader (int idx, double nominalStep, double samplesPerBeat)
{
    Reader r;
    r.length = stepLength;
    r.start = lit (shuffleLane) ? shuffleSource (idx, nominalStep) : captureWrite;

    if (lit (reverseLane))
    {
        const int m = 1 << std::clamp (roundToInt (2.0f * effectiveA (reverseLane)), 0, 2);
        r.reverseLength = std::max (64.0, nominalStep * m);
        r.reverseWindow = std::max (8.0, sampleRate * (0.001 + 0.039 * static_cast<double> (effectiveB (reverseLane))));
        r.reverseBase = r.start - std::llround (r.reverseLength);
        r.reverse = true;
    }

    if (lit (repeatLane))
    {
        const int index = std::clamp (roundToInt (5.0f * effectiveA (repeatLane)), 0, 5);
        r.repeatLength = std::max (32.0, kRepeatBeats[at (index)] * samplesPerBeat);
        r.repeatFade = effectiveB (repeatLane);
        r.repeat = true;
    }

    if (lit (tapeLane))
    {
        r.tapeMode = effectiveB (tapeLane) < 0.5f ? 1 : 2;
        r.tapeCurve = 0.3 + 2.7 * static_cast<double> (effectiveA (tapeLane));
    }

    if (lit (grainLane))
    {
        r.grainSize = 0.01 * std::pow (25.0, static_cast<double> (effectiveA (grainLane))) * sampleRate;
        r.grainSpray = effectiveB (grainLane);
        r.grain = true;
    }

    return r;
}

// SHUFFLE replays from 1..maxBack steps back; "Variation" is the chance of a new jump rather
// than the one this pattern position used last time.
int64_t Engine::shuffleSource (int idx, double nominalStep)
{
    const int maxBack = roundToInt (effectiveA (shuffleLane) * 15.0f) + 1;
    const float variation = effectiveB (shuffleLane);
    auto& remembered = shuffleBack[at (idx)];

    int k;
    if (variation > drawUniform (chaosSeed) || remembered == 0)
        k = static_cast<int> (drawUniform (chaosSeed) * static_cast<float> (maxBack)) % maxBack + 1;
    else
        k = std::min (remembered, maxBack);

    remembered = k;
    return captureWrite - std::llround (k * nominalStep);
}

void Engine::startPitchStep()
{
    pitchFrom = pitchNow;
    pitchTarget = lit (pitchLane) ? static_cast<float> (std::lround (48.0f * effectiveA (pitchLane) - 24.0f)) : 0.0f;
    pitchGlide = effectiveB (pitchLane);
}

void Engine::choosePanSide (int idx)
{
    if (effectiveB (panLane) < 0.5f)
        panSide = idx % 2 == 0 ? -1.0f : 1.0f;
    else
        panSide = drawUniform (chaosSeed) < 0.5f ? -1.0f : 1.0f;
}

// Lanes 6..11 read their knobs only here, so a knob change is heard from the next step on.
void Engine::latchToneKnobs (const Clock& clock)
{
    for (int k = filterLane; k <= panLane; ++k)
    {
        latchA[at (k - filterLane)] = effectiveA (k);
        latchB[at (k - filterLane)] = effectiveB (k);
    }

    const auto A = [this] (int lane) { return latchA[at (lane - filterLane)]; };
    const auto B = [this] (int lane) { return latchB[at (lane - filterLane)]; };

    tone.ringIncrement = 30.0 * std::pow (2.0, 6.0 * static_cast<double> (A (ringLane))) / sampleRate;
    tone.ringAmount = 0.25f + 0.75f * B (ringLane);

    tone.crushHold = roundToInt (std::pow (static_cast<double> (B (crushLane)), 1.5) * 31.0);
    const int crushBits = 15 - roundToInt (14.0f * A (crushLane));
    tone.crushLevels = std::ldexp (1.0f, crushBits);
    tone.crushStep = std::ldexp (1.0f, -crushBits);

    const float cutoff = A (filterLane);
    const double c = cutoff;
    const double f = cutoff < 0.5f ? 150.0 * std::pow (20000.0 / 150.0, c / 0.49)
                                   : 20.0 * std::pow (300.0, (c - 0.51) / 0.49);
    const double g = std::tan (pi * std::min (0.45 * sampleRate, f) / sampleRate);
    tone.svfDamping = 2.0 - 1.9 * static_cast<double> (B (filterLane));
    tone.svfA1 = 1.0 / (1.0 + g * (g + tone.svfDamping));
    tone.svfA2 = g * tone.svfA1;
    tone.svfA3 = g * tone.svfA2;
    tone.filterMode = std::abs (cutoff - 0.5f) < 0.02f ? 0 : (cutoff > 0.5f ? 2 : 1);

    tone.gateOpenSamples = (0.05 + 0.95 * static_cast<double> (A (gateLane))) * stepLength;
    tone.gateCoef = static_cast<float> (
        1.0 - std::exp (-1.0 / (sampleRate * 0.001 * (0.5 + 29.5 * static_cast<double> (B (gateLane))))));

    tone.echoIndex = std::clamp (roundToInt (4.0f * A (echoLane)), 0, 4);
    tone.echoFeedback = 0.9f * B (echoLane);
    updateEchoDelay (clock.samplesPerBeat);
}

// The echo time follows the latched knob and the tempo, which can change at any block.
void Engine::updateEchoDelay (double samplesPerBeat)
{
    tone.echoDelay = std::min (kEchoBeats[at (tone.echoIndex)] * samplesPerBeat, echoLength - 4.0);
}

// A new reader takes over at once when the outgoing one already plays the live input or the
// step is not the next one (a jump of the host position); otherwise it fades in over 4 ms.
void Engine::switchReader (const Reader& next, bool consecutive)
{
    bool crossfade = consecutive;
    if (next.isPlain() && next.start == captureWrite && reader.isPlain())
    {
        const int64_t playing = ((reader.start + stepSample) % captureLength + captureLength) % captureLength;
        crossfade = playing != captureWrite && consecutive;
    }

    if (crossfade)
    {
        prevReader = reader;
        prevSample = stepSample;
        fadeLength = std::max (16, static_cast<int32_t> (0.004 * sampleRate));
        fadeLeft = fadeLength;
    }

    reader = next;
}

//==============================================================================
// Per sample
void Engine::capture (Frame x)
{
    captureL[at (captureWrite)] = x.left;
    captureR[at (captureWrite)] = x.right;
}

// Once a pass leaves every envelope where it was, so will every later one until the targets
// change at a step start; the float one-poles come to rest within about 17000 samples.
void Engine::advanceEnvelopes (float coef)
{
    if (envelopesAtRest)
        return;

    std::array<float, kNumLanes> next;
    for (size_t k = 0; k < kNumLanes; ++k)
        next[k] = env[k] + (envTarget[k] - env[k]) * coef;

    std::array<uint32_t, kNumLanes> before, after;
    std::memcpy (before.data(), env.data(), sizeof (before));
    std::memcpy (after.data(), next.data(), sizeof (after));
    uint32_t moved = 0;
    for (size_t k = 0; k < kNumLanes; ++k)
        moved |= before[k] ^ after[k];

    env = next;
    envelopesAtRest = moved == 0;
}

Engine::Frame Engine::playReaders()
{
    Frame y {};
    read (reader, stepSample, y.left, y.right);

    if (fadeLeft > 0)
    {
        Frame old {};
        read (prevReader, prevSample, old.left, old.right);
        const float g = static_cast<float> (fadeLeft) / static_cast<float> (fadeLength);
        y.left = y.left * (1.0f - g) + old.left * g;
        y.right = y.right * (1.0f - g) + old.right * g;
        --fadeLeft;
        ++prevSample;
    }
    return y;
}

void Engine::readerOut (const Reader& r, int64_t t, float& left, float& right)
{
    read (r, t, left, right);
}

void Engine::read (const Reader& r, int64_t t, float& left, float& right)
{
    if (r.grain)
    {
        playGrains (r, t, left, right);
        return;
    }

    // A plain reader sits on whole samples: no interpolation, no gain.
    if (r.isPlain())
    {
        int64_t index = r.start + t;
        if (index < 0 || index >= captureLength)
            index = (index % captureLength + captureLength) % captureLength;
        left = captureL[at (index)];
        right = captureR[at (index)];
        return;
    }

    double x = static_cast<double> (t);
    double gain = 1.0;

    if (r.tapeMode != 0)
    {
        const double length = r.length;
        const double e = r.tapeCurve + 1.0;
        if (r.tapeMode == 2)
        {
            const double u = std::min (x / length, 1.0);
            x = std::pow (u, e) * length / e;
            gain = std::min (12.0 * u, 1.0);
        }
        else
        {
            const double v = 1.0 - std::min (x / length, 1.0);
            x = (1.0 - std::pow (v, e)) * length / e;
            gain = std::min (12.0 * v, 1.0);
        }
    }

    if (r.repeat && r.repeatLength > 16.0)
    {
        const double p = r.repeatLength;
        const double n = std::floor (x / p);
        x -= n * p;
        const double edge = std::min (0.0015 * sampleRate, 0.25 * p);
        double m = std::min ((p - x) / edge, 1.0);
        if (n > 0.0)
            m = std::min (m, std::min (x / edge, 1.0));

        const double base = 1.0 - 0.6 * static_cast<double> (r.repeatFade);
        const auto count = static_cast<int64_t> (n);
        if (base != repeatGainBase || count != repeatGainCount)
        {
            repeatGainBase = base;
            repeatGainCount = count;
            repeatGainValue = std::pow (base, n);
        }
        gain *= repeatGainValue * m;
    }

    if (r.reverse)
    {
        const double s = r.reverseLength;
        const double h = wrapPosition (x, s);
        gain *= std::min (std::min (s - h, h) / r.reverseWindow, 1.0);
        x = (s - 1.0) - h + static_cast<double> (r.reverseBase);
    }
    else
    {
        x += static_cast<double> (r.start);
    }

    const double p = wrapPosition (x, captureLength);
    left = static_cast<float> (readRing (captureL.data(), p, captureLength) * gain);
    right = static_cast<float> (readRing (captureR.data(), p, captureLength) * gain);
}

// Up to four Hann-windowed grains, a new one every half grain, each reading the input from
// one grain length plus a random spray behind the live position.
void Engine::playGrains (const Reader& r, int64_t t, float& left, float& right)
{
    const int32_t size = std::max (64, static_cast<int32_t> (r.grainSize));
    const int32_t half = size / 2;

    // A new grain every half grain; the 32-bit remainder is the quicker one.
    const bool grainStart = t < std::numeric_limits<uint32_t>::max()
                                ? static_cast<uint32_t> (t) % static_cast<uint32_t> (half) == 0
                                : t % half == 0;
    if (grainStart)
    {
        for (auto& voice : grains)
        {
            if (voice.active)
                continue;
            const double u = drawUniform (grainSeed);
            voice.position = static_cast<double> (t + r.start) - (u * r.grainSpray * sampleRate + size);
            voice.length = size;
            voice.count = 0;
            voice.active = true;
            if (size != hannLength && static_cast<size_t> (size) <= hannTable.size())
            {
                hannLength = size;
                hannFilled = 0;
            }
            break;
        }
    }

    double sumL = 0.0, sumR = 0.0, wsum = 0.0;
    for (auto& voice : grains)
    {
        if (! voice.active)
            continue;

        const double w = grainWindow (voice.count, voice.length);
        const double p = wrapPosition (voice.count + voice.position, captureLength);
        sumL += w * readRing (captureL.data(), p, captureLength);
        sumR += w * readRing (captureR.data(), p, captureLength);
        wsum += w;

        if (++voice.count >= voice.length)
            voice.active = false;
    }

    if (wsum > 1.0)
    {
        sumL /= wsum;
        sumR /= wsum;
    }
    left = static_cast<float> (sumL);
    right = static_cast<float> (sumR);
}

// The Hann window of a grain. The grains of the length last started share a table that fills
// as they play, so the cosine is taken once per position rather than once per grain and sample;
// grains of another length (still sounding from an earlier step) take it directly.
double Engine::grainWindow (int32_t count, int32_t length)
{
    if (length != hannLength)
        return 0.5 - 0.5 * std::cos (2.0 * pi * count / length);

    while (hannFilled <= count)
    {
        hannTable[at (hannFilled)] = 0.5 - 0.5 * std::cos (2.0 * pi * hannFilled / length);
        ++hannFilled;
    }
    return hannTable[at (count)];
}

//==============================================================================
// PITCH: two crossfaded taps whose delay drifts at the rate that shifts the pitch.

// The window phase's step per sample for the pitch in effect, (1 - ratio) / W, kept while the
// pitch holds still.
double Engine::pitchPhaseStep()
{
    if (pitchNow != stepSemitones || pitchWindow != 0.06 * sampleRate)
    {
        stepSemitones = pitchNow;
        pitchWindow = 0.06 * sampleRate;
        const double ratio = std::pow (2.0, static_cast<double> (pitchNow) / 12.0);
        pitchStepValue = (1.0 - ratio) / pitchWindow;
    }
    return pitchStepValue;
}

Engine::Frame Engine::pitch (Frame x)
{
    if (pitchGlide > 0.01f)
    {
        // Once the step reaches the glide's end the quotient is 1 or more, and min() gives 1.
        const double glideSamples = std::max (1.0, static_cast<double> (std::max (pitchGlide, 0.02f)) * stepLength);
        const auto elapsed = static_cast<double> (stepSample);
        const auto progress = elapsed >= glideSamples ? 1.0f : static_cast<float> (std::min (elapsed / glideSamples, 1.0));
        pitchNow = pitchFrom + (pitchTarget - pitchFrom) * progress;
    }
    else
    {
        pitchNow = pitchTarget;
    }

    pitchL[at (pitchWrite)] = x.left;
    pitchR[at (pitchWrite)] = x.right;

    Frame y = x;
    const float amount = env[pitchLane];
    if (amount > 0.001f)
    {
        const double window = 0.06 * sampleRate;
        pitchPhase = fractionalPart (pitchPhase + pitchPhaseStep());

        double changedL = 0.0, changedR = 0.0;
        for (const double p : { pitchPhase, fractionalPart (pitchPhase + 0.5) })
        {
            double r = pitchWrite - (p * window + 8.0);
            while (r < 0.0)
                r += pitchLength;
            if (r >= pitchLength)
                r = 0.0;
            const double weight = std::sin (pi * p);
            changedL += readRing (pitchL.data(), r, pitchLength) * weight;
            changedR += readRing (pitchR.data(), r, pitchLength) * weight;
        }

        y.left = x.left + amount * (static_cast<float> (changedL) - x.left);
        y.right = x.right + amount * (static_cast<float> (changedR) - x.right);
    }

    if (++pitchWrite >= pitchLength)
        pitchWrite = 0;
    return y;
}

//==============================================================================
// Tone lanes
Engine::Frame Engine::ring (Frame x)
{
    ringPhase = fractionalPart (ringPhase + tone.ringIncrement);

    const float amount = env[ringLane];
    if (! (amount > 0.001f))
        return x;

    const auto s = static_cast<float> (std::sin (2.0 * pi * ringPhase));
    const float depth = amount * tone.ringAmount;
    return { x.left + depth * (x.left * s - x.left), x.right + depth * (x.right * s - x.right) };
}

Engine::Frame Engine::crush (Frame x)
{
    const float amount = env[crushLane];
    if (! (amount > 0.001f))
        return x;

    const int32_t c = holdCount;
    holdCount = c + 1;
    if (c >= tone.crushHold)
    {
        holdCount = 0;
        held = { x.left, x.right };
    }

    // q is a power of two, so multiplying by its reciprocal is exact and equals dividing by it.
    const float q = tone.crushLevels;
    const float step = tone.crushStep;
    return { x.left + amount * (roundHalfAway (held[0] * q) * step - x.left),
             x.right + amount * (roundHalfAway (held[1] * q) * step - x.right) };
}

// State-variable filter with trapezoidal integrators; it runs on every sample so that its
// state is current when the lane comes in.
Engine::Frame Engine::filter (Frame x)
{
    const double in[2] = { x.left, x.right };
    double band[2], low[2];
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const double s1 = svfState[ch][0], s2 = svfState[ch][1];
        const double d = in[ch] - s2;
        band[ch] = tone.svfA1 * s1 + tone.svfA2 * d;
        low[ch] = s2 + tone.svfA2 * s1 + tone.svfA3 * d;
        svfState[ch][0] = static_cast<float> (2.0 * band[ch] - s1);
        svfState[ch][1] = static_cast<float> (2.0 * low[ch] - s2);
    }

    if (tone.filterMode == 0)
        return x; // the dead zone around the centre: x + env x (x - x) is x
    double filtered[2];
    for (size_t ch = 0; ch < 2; ++ch)
        filtered[ch] = tone.filterMode == 2 ? in[ch] - tone.svfDamping * band[ch] - low[ch] : low[ch];

    const double amount = env[filterLane];
    return { static_cast<float> (in[0] + amount * (filtered[0] - in[0])),
             static_cast<float> (in[1] + amount * (filtered[1] - in[1])) };
}

Engine::Frame Engine::gate (Frame x)
{
    const float open = static_cast<double> (stepSample) < tone.gateOpenSamples ? 1.0f : 0.0f;
    gateEnv += (open - gateEnv) * tone.gateCoef;
    const float level = 1.0f - env[gateLane] * (1.0f - gateEnv);
    return { x.left * level, x.right * level };
}

// Collapses towards mono and places the sum with an equal-power law, by the pan amount itself.
Engine::Frame Engine::pan (Frame x)
{
    const float width = latchA[panLane - filterLane];
    panPos += (panSide * width * env[panLane] - panPos) * 0.002f;

    const float amount = std::abs (panPos);
    if (! (amount > 0.0001f))
        return x;

    const float theta = (panPos + 1.0f) * static_cast<float> (pi / 4.0);
    const float mono = 0.5f * (x.left + x.right);
    const float sqrt2 = 1.41421356f;
    const float pannedL = sqrt2 * mono * std::cos (theta);
    const float pannedR = sqrt2 * mono * std::sin (theta);
    return { (1.0f - amount) * x.left + amount * pannedL, (1.0f - amount) * x.right + amount * pannedR };
}

//==============================================================================
// ECHO: a ping-pong delay. Its envelope only opens the input; the repeats are always added.
Engine::Frame Engine::echo (Frame x)
{
    // Lines that hold nothing but silence read silence; the read is skipped then.
    float delayedL = 0.0f, delayedR = 0.0f;
    if (echoSilentRun < echoLength)
    {
        double r = echoWrite - tone.echoDelay;
        if (r < 0.0)
            r += echoLength;
        if (r >= echoLength)
            r = 0.0;
        delayedL = static_cast<float> (readRing (echoL.data(), r, echoLength));
        delayedR = static_cast<float> (readRing (echoR.data(), r, echoLength));
    }

    echoTone[0] += (delayedL - echoTone[0]) * 0.35f;
    echoTone[1] += (delayedR - echoTone[1]) * 0.35f;

    const float send = env[echoLane];
    const float fb = tone.echoFeedback;
    const float writeL = x.left * send + echoTone[1] * fb;
    const float writeR = x.right * send + echoTone[0] * fb;
    echoL[at (echoWrite)] = writeL;
    echoR[at (echoWrite)] = writeR;
    if (writeL == 0.0f && writeR == 0.0f)
        echoSilentRun = std::min (echoSilentRun + 1, echoLength);
    else
        echoSilentRun = 0;
    if (++echoWrite >= echoLength)
        echoWrite = 0;

    return { x.left + 0.8f * delayedL, x.right + 0.8f * delayedR };
}

//==============================================================================
Smoother::Smoother (Kind kindToUse, float initial) noexcept
    : kind (kindToUse), currentValue (initial), targetValue (initial)
{
}

void Smoother::reset (float value) noexcept
{
    currentValue = targetValue = value;
    countdown = 0;
}

void Smoother::setTarget (float newTarget) noexcept
{
    const float difference = std::abs (newTarget - targetValue);
    const float scale = std::max (std::abs (newTarget), std::abs (targetValue));
    if (difference <= std::numeric_limits<float>::min() || difference <= std::numeric_limits<float>::epsilon() * scale)
        return;

    if (rampLength <= 0)
    {
        reset (newTarget);
        return;
    }

    targetValue = newTarget;
    countdown = rampLength;
    if (kind == Kind::linear)
        step = (targetValue - currentValue) / static_cast<float> (countdown);
    else
        step = std::exp ((std::log (std::abs (targetValue)) - std::log (std::abs (currentValue))) / static_cast<float> (countdown));
}

float Smoother::next() noexcept
{
    if (countdown <= 0)
        return targetValue;

    if (--countdown > 0)
        currentValue = kind == Kind::linear ? currentValue + step : currentValue * step;
    else
        currentValue = targetValue;
    return currentValue;
}

//==============================================================================
float OutputStage::outputGain (float outputDb)
{
    return outputDb > -100.0f ? std::pow (10.0f, outputDb * 0.05f) : 0.0f;
}

void OutputStage::prepare (double sampleRate, const Controls& controls)
{
    mixSmooth.setRampLength (static_cast<int> (std::floor (0.03 * sampleRate)));
    outputSmooth.setRampLength (static_cast<int> (std::floor (0.03 * sampleRate)));
    compareSmooth.setRampLength (static_cast<int> (std::floor (0.02 * sampleRate)));
    matchSmooth.setRampLength (static_cast<int> (std::floor (0.3 * sampleRate)));

    mixSmooth.reset (controls.mix * 0.01f);
    outputSmooth.reset (outputGain (controls.outputDb));
    compareSmooth.reset (controls.compare);
    matchSmooth.reset (1.0f);

    dryPower = wetPower = 0.0;
    powerCoef = std::exp (-1.0 / (2.0 * sampleRate));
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
        sw += static_cast<double> (wetL[i]) * wetL[i] + static_cast<double> (wetR[i]) * wetR[i];
    }

    // A silent input freezes the averages.
    const double msd = sd / (2.0 * numSamples);
    const double msw = sw / (2.0 * numSamples);
    if (msd > 1e-7)
    {
        const double c = std::pow (powerCoef, numSamples);
        dryPower = msd + (dryPower - msd) * c;
        wetPower = msw + (wetPower - msw) * c;
    }

    float matchTarget = 1.0f;
    if (matching && dryPower > 1e-7 && wetPower > 1e-9)
        matchTarget = static_cast<float> (std::clamp (std::sqrt (dryPower / wetPower), 0.0630957261, 15.8489332));
    matchSmooth.setTarget (matchTarget);
    compareSmooth.setTarget (controls.compare > 0.5f ? 1.0f : 0.0f);
    outputSmooth.setTarget (outputGain (controls.outputDb));

    if (matchSmooth.isRamping() || compareSmooth.isRamping() || outputSmooth.isRamping())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float gm = matchSmooth.next();
            const float k = compareSmooth.next();
            const float g = outputSmooth.next();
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

    return matching ? decibels (matchSmooth.current()) : 0.0f;
}
} // namespace kal
