/*
 * Synthesises the demo loop from tables of sixteenth-note rows. makeDemoLoop walks the rows and
 * mixes drum hits straight into the shared Loop, while a chord hit just adds its loudness curve to
 * stabs. Once all steps are done, addChord plays the chord through the whole loop in one pass,
 * shaped by that curve, and normalise sets the final level. Each drum has its own noise generator
 * that runs on from hit to hit.
 */
#include "DemoSong.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace render
{
namespace
{
constexpr int kStepsPerBar = 16;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kTargetPeak = 0.5f;

// One 16th-note row per instrument and bar. Hats: 'x' closed, 'o' open.
struct BarRows
{
    const char* kick;
    const char* snare;
    const char* hat;
    const char* chord;
};

// Rows are read by index without a length check, so each needs kStepsPerBar characters. Bar 3
// repeats bar 1; bar 2 changes the ending and bar 4 is the busiest.
constexpr std::array<BarRows, kDemoBars> kBars { {
    { "x......x..x.....", "....x.......x...", "x.x.x.x.x.x.x.o.", "x..x..x...x..x.." },
    { "x......x..x.....", "....x.......x..x", "x.x.x.x.x.x.x.o.", "x..x..x...x....." },
    { "x......x..x.....", "....x.......x...", "x.x.x.x.x.x.x.o.", "x..x..x...x..x.." },
    { "x......x..x...x.", "....x.......x.xx", "x.xxx.x.x.x.xxo.", "x..x..x...x.x.x." },
} };

// A minor ninth: A3 C4 E4 G4 B4.
constexpr std::array<double, 5> kChordHz { 220.0, 261.6256, 329.6276, 391.9954, 493.8833 };

// A linear congruential generator; its unsigned arithmetic wraps modulo 2^32 by definition.
class Noise
{
public:
    explicit Noise (uint32_t seed) : state (seed) {}

    float next()
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. They run from 0 to 16777215, so the result goes
        // from -1 to just below 1.
        return (float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

private:
    uint32_t state;
};

// The loop's buffer; writes past the end wrap round to the start.
class Loop
{
public:
    Loop (int numSamples, double rate) : buffer (2, numSamples), length (numSamples), sampleRate (rate)
    {
        buffer.clear();
    }

    void add (int index, float left, float right)
    {
        // index must not be negative. At 120 BPM and 48 kHz the loop has 384000 samples, so index
        // 384010 lands on sample 10.
        const int i = index % length;
        buffer.addSample (0, i, left);
        buffer.addSample (1, i, right);
    }

    int samplesFor (double seconds) const { return (int) std::lround (seconds * sampleRate); }

    juce::AudioBuffer<float> buffer;
    const int length;
    const double sampleRate;
};

void addKick (Loop& loop, int start, Noise& noise)
{
    double phase = 0.0;
    const int n = loop.samplesFor (0.6);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / loop.sampleRate;
        // The pitch falls from 168 Hz towards 48 Hz (about 92 Hz after 35 ms), so the phase is
        // summed sample by sample; multiplying t by the current frequency would give a different
        // sweep.
        phase += kTwoPi * (48.0 + 120.0 * std::exp (-t / 0.035)) / loop.sampleRate;
        const float body = (float) (std::sin (phase) * std::exp (-t / 0.22));
        const float click = noise.next() * 0.3f * (float) std::exp (-t / 0.002);
        const float v = 0.9f * body + click;
        loop.add (start + i, v, v);
    }
}

void addSnare (Loop& loop, int start, Noise& noise)
{
    float lowPart = 0.0f;
    const int n = loop.samplesFor (0.4);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / loop.sampleRate;
        const float tone = (float) (0.35 * std::sin (kTwoPi * 190.0 * t) * std::exp (-t / 0.05)
                                    + 0.15 * std::sin (kTwoPi * 330.0 * t) * std::exp (-t / 0.03));
        const float x = noise.next();
        // A one-pole low-pass follows the noise, and subtracting it leaves the bright part. The
        // factor is per sample, so the cutoff moves with the sample rate.
        lowPart += (x - lowPart) * 0.2f;
        const float rattle = (x - lowPart) * 0.45f * (float) std::exp (-t / 0.11);
        loop.add (start + i, tone + rattle, tone + 0.9f * rattle);
    }
}

void addHat (Loop& loop, int start, Noise& noise, bool open, float velocity)
{
    float lowPart = 0.0f;
    const double decay = open ? 0.16 : 0.02;
    const int n = loop.samplesFor (open ? 0.5 : 0.1);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / loop.sampleRate;
        const float x = noise.next();
        lowPart += (x - lowPart) * 0.6f;
        const float v = (x - lowPart) * velocity * (open ? 0.16f : 0.22f) * (float) std::exp (-t / decay);
        loop.add (start + i, 0.7f * v, v);
    }
}

// Adds one chord stab's loudness curve to stabs; the sum sets the chord's level above its
// quiet pad and opens its filter.
void addStab (std::vector<float>& stabs, int start, int gateSamples, double sampleRate)
{
    const int length = (int) stabs.size();
    const int attack = (int) std::lround (0.004 * sampleRate);
    const int release = (int) std::lround (0.04 * sampleRate);
    float atGateEnd = 0.0f;
    for (int i = 0; i < gateSamples + release; ++i)
    {
        const double t = i / sampleRate;
        float level;
        if (i < gateSamples)
        {
            level = (float) (std::exp (-t / 0.2) * juce::jmin (1.0, (double) i / attack));
            // Remembered so that the release starts from the level the decay has reached, without
            // a jump.
            atGateEnd = level;
        }
        else
        {
            // After release samples this is exp (-1 / 0.3), about 3.6 % of the level at the gate's
            // end, where the curve stops.
            level = atGateEnd * (float) std::exp (-(double) (i - gateSamples) / (0.3 * release));
        }
        stabs[(size_t) ((start + i) % length)] += level;
    }
}

// A band-limited sawtooth (polyBLEP), phase in 0..1.
double saw (double phase, double increment)
{
    // The plain ramp drops from 1 to -1 at the wrap. The corrections bend it within one increment
    // on either side so that both ends meet at 0: at phase 0, v is -1 - (-1) = 0. increment must
    // stay below 0.5 or the two zones overlap.
    double v = 2.0 * phase - 1.0;
    if (phase < increment)
    {
        const double x = phase / increment;
        v -= x + x - x * x - 1.0;
    }
    else if (phase > 1.0 - increment)
    {
        const double x = (phase - 1.0) / increment;
        v -= x * x + x + x + 1.0;
    }
    return v;
}

void addChord (Loop& loop, const std::vector<float>& stabs)
{
    constexpr int voicesPerNote = 2;
    constexpr double detuneCents = 5.0;
    constexpr float padLevel = 0.18f;

    std::array<double, kChordHz.size() * voicesPerNote> phases {}, increments {};
    for (size_t note = 0; note < kChordHz.size(); ++note)
        for (int v = 0; v < voicesPerNote; ++v)
        {
            const double cents = v == 0 ? -detuneCents : detuneCents;
            const size_t k = note * voicesPerNote + (size_t) v;
            // Five cents either way turns 220 Hz into about 219.37 and 220.64 Hz, which beat
            // slowly against each other.
            increments[k] = kChordHz[note] * std::pow (2.0, cents / 1200.0) / loop.sampleRate;
            phases[k] = 0.37 * (double) k - std::floor (0.37 * (double) k);
        }

    double lowL = 0.0, lowR = 0.0;
    for (int i = 0; i < loop.length; ++i)
    {
        double left = 0.0, right = 0.0;
        for (size_t k = 0; k < phases.size(); ++k)
        {
            const double v = saw (phases[k], increments[k]);
            phases[k] += increments[k];
            phases[k] -= std::floor (phases[k]);
            // Alternate voices lean left and right.
            left += v * (k % 2 == 0 ? 0.8 : 0.45);
            right += v * (k % 2 == 0 ? 0.45 : 0.8);
        }

        // Overlapping stabs add up, so the cap limits the cutoff to 500 + 3600 = 4100 Hz. Between
        // stabs it sinks towards 500 Hz and padLevel keeps the chord sounding.
        const float stab = juce::jmin (stabs[(size_t) i], 1.2f);
        const double cutoff = 500.0 + 3000.0 * stab;
        const double coefficient = 1.0 - std::exp (-kTwoPi * cutoff / loop.sampleRate);
        lowL += (left - lowL) * coefficient;
        lowR += (right - lowR) * coefficient;

        const float level = 0.25f * (padLevel + stab);
        loop.add (i, (float) lowL * level, (float) lowR * level);
    }
}

void normalise (juce::AudioBuffer<float>& buffer)
{
    const float peak = buffer.getMagnitude (0, buffer.getNumSamples());
    if (peak > 0.0f)
        buffer.applyGain (kTargetPeak / peak);
}
} // namespace

int demoLoopLength (double bpm, double sampleRate)
{
    return (int) std::lround (kDemoBars * 4 * 60.0 / bpm * sampleRate);
}

juce::AudioBuffer<float> makeDemoLoop (double bpm, double sampleRate)
{
    Loop loop (demoLoopLength (bpm, sampleRate), sampleRate);
    const double samplesPerStep = 60.0 / bpm / 4.0 * sampleRate;
    auto stepStart = [&] (int bar, int step)
    {
        // Rounded from the exact position, so errors do not add up: at 110 BPM and 48 kHz a step
        // is 6545.45 samples and step 2 starts at 13091, not 2 * 6545 = 13090.
        return (int) std::lround ((bar * kStepsPerBar + step) * samplesPerStep);
    };

    Noise kickNoise (0x1234567u), snareNoise (0x2345678u), hatNoise (0x3456789u);
    std::vector<float> stabs ((size_t) loop.length, 0.0f);
    const int gate = (int) std::lround (1.5 * samplesPerStep);

    for (int bar = 0; bar < kDemoBars; ++bar)
    {
        const auto& rows = kBars[(size_t) bar];
        for (int step = 0; step < kStepsPerBar; ++step)
        {
            const int start = stepStart (bar, step);
            if (rows.kick[step] == 'x')
                addKick (loop, start, kickNoise);
            if (rows.snare[step] == 'x')
                addSnare (loop, start, snareNoise);
            if (rows.hat[step] != '.')
                addHat (loop, start, hatNoise, rows.hat[step] == 'o', step % 4 == 0 ? 1.0f : 0.6f);
            if (rows.chord[step] == 'x')
                addStab (stabs, start, gate, sampleRate);
        }
    }

    // Has to wait for the full stabs curve, as a late stab wraps round into the first samples.
    addChord (loop, stabs);
    normalise (loop.buffer);
    // loop.buffer is a member, so without std::move the return would copy it.
    return std::move (loop.buffer);
}
} // namespace render
