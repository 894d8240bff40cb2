#pragma once

// Shared rig for the DSP tests: the engine and the output stage driven the way the plug-in
// drives them, from plain knob values, with a transport of the test's own; and a few simple
// signals. No JUCE: these tests build and run without a display.

#include "dsp/Denormals.h"
#include "dsp/Engine.h"
#include "dsp/EngineProbe.h"
#include "dsp/LaneTables.h"
#include "dsp/output/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace dsptest
{
inline constexpr double kRate = 48000.0;
// At this tempo a beat is 16384 samples at 48 kHz, so the engine's own beat count is exact and
// a 1/16 step is exactly 4096 samples.
inline constexpr double kBpm = 175.78125;
inline constexpr int kStep = 4096;
inline constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;

    Stereo() = default;
    explicit Stereo (size_t n) : left (n, 0.0f), right (n, 0.0f) {}
    size_t size() const { return left.size(); }
};

// A signal of n samples from a function of the sample index, one per channel.
inline Stereo makeSignal (size_t n, const std::function<float (size_t)>& l, const std::function<float (size_t)>& r)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = l (i);
        s.right[i] = r (i);
    }
    return s;
}

// Two slow sines of different frequency, so a lost, delayed or swapped channel shows.
inline Stereo testSignal (size_t n)
{
    return makeSignal (
        n, [] (size_t i) { return 0.6f * static_cast<float> (std::sin (0.0123 * static_cast<double> (i))); },
        [] (size_t i) { return 0.4f * static_cast<float> (std::cos (0.0071 * static_cast<double> (i) + 0.3)); });
}

inline Stereo constantSignal (size_t n, float l, float r)
{
    return makeSignal (n, [l] (size_t) { return l; }, [r] (size_t) { return r; });
}

inline Stereo sineSignal (size_t n, double hz, double rate = kRate, float amplitude = 0.5f)
{
    auto sine = [=] (size_t i)
    { return amplitude * static_cast<float> (std::sin (2.0 * kPi * hz * static_cast<double> (i) / rate)); };
    return makeSignal (n, sine, sine);
}

// Amplitude of the component at hz in x[from, to), by projection onto a sine and a cosine.
inline double amplitudeAt (const std::vector<float>& x, double hz, size_t from, size_t to, double rate = kRate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double phase = 2.0 * kPi * hz * static_cast<double> (i) / rate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (to - from);
}

// The engine and the output stage as the plug-in runs them, all lanes cleared, the knobs at
// their defaults and the global controls neutral: 16 steps of 1/16, no swing or chaos, mix
// 100 %, output 0 dB, no gain match or compare. The transport reports kBpm and no position, so
// the engine runs on its own count. Values are set in the parameters' plain units.
struct Rig
{
    kal::Engine engine;
    kal::OutputStage output;
    kal::OutputStage::Controls controls; // mix, output, gain match, compare in plain units
    kal::Transport transport { kBpm, false, 0.0 };
    double rate = kRate;
    int64_t done = 0;       // samples processed so far
    bool rolling = false;   // when true, each block carries the host beat that matches `done`
    double startBeat = 0.0; // host beat at sample 0 while rolling

    Rig()
    {
        for (int lane = 0; lane < kal::kNumLanes; ++lane)
            knobs (lane, 100.0f * kal::kDefA[static_cast<size_t> (lane)], 100.0f * kal::kDefB[static_cast<size_t> (lane)]);
    }

    // The global step settings, as the parameters "steps", "rate", "swing" and "chaos" give them.
    void steps (int count) { settings.steps = count; }
    void rateChoice (int choice) { settings.stepBeats = kal::kRateBeats[static_cast<size_t> (std::clamp (choice, 0, 2))]; }
    void swing (float percent) { settings.swing = percent * 0.01f * 0.33f; }
    void chaos (float percent) { settings.chaos = percent * 0.01f; }

    void knobs (int lane, float aPercent, float bPercent)
    {
        settings.knobA[static_cast<size_t> (lane)] = aPercent * 0.01f;
        settings.knobB[static_cast<size_t> (lane)] = bPercent * 0.01f;
    }
    void light (int lane, uint32_t word = 0xFFFFFFFFu) { settings.pattern[static_cast<size_t> (lane)] = word; }

    void prepare (double sampleRate = kRate)
    {
        rate = sampleRate;
        engine.prepare (sampleRate);
        output.prepare (sampleRate, controls);
        done = 0;
    }

    kal::EngineProbe probe() const { return kal::EngineProbe (engine); }

    // One block in place: the lane chain, then the output stage against the block's input.
    void process (float* left, float* right, int n)
    {
        const kal::ScopedFlushDenormals flushed;
        if (rolling)
        {
            transport.hasBeat = true;
            transport.beat = startBeat + static_cast<double> (done) / (60.0 * rate / transport.bpm);
        }
        dryL.assign (left, left + n);
        dryR.assign (right, right + n);
        engine.setSettings (settings);
        engine.process (left, right, n, transport);
        output.process (dryL.data(), dryR.data(), left, right, n, controls);
        done += n;
    }

    // Renders the stereo input in blocks of blockSize samples.
    Stereo render (const Stereo& in, int blockSize = 512)
    {
        Stereo out = in;
        for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t> (blockSize))
        {
            const auto n = static_cast<int> (std::min (static_cast<size_t> (blockSize), in.size() - pos));
            process (out.left.data() + pos, out.right.data() + pos, n);
        }
        return out;
    }

    // Runs n samples of silence in blocks of blockSize.
    void run (int64_t n, int blockSize = 512)
    {
        std::vector<float> l (static_cast<size_t> (blockSize)), r (static_cast<size_t> (blockSize));
        for (int64_t left = n; left > 0; left -= blockSize)
        {
            const auto count = static_cast<int> (std::min<int64_t> (blockSize, left));
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            process (l.data(), r.data(), count);
        }
    }

private:
    kal::Engine::Settings settings;
    std::vector<float> dryL, dryR;
};
} // namespace dsptest
