#pragma once

// Shared rig for the audio-path tests: a processor driven through processBlock with a play
// head of our own, and a few simple signals.

#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace audiotest
{
inline constexpr double kRate = 48000.0;
// At this tempo a beat is 16384 samples at 48 kHz, so the engine's own beat count is exact and
// a 1/16 step is exactly 4096 samples.
inline constexpr double kBpm = 175.78125;
inline constexpr int kStep = 4096;
inline constexpr double kPi = 3.14159265358979323846;

// The tests' play head, at kBpm until a test says otherwise.
struct TestPlayHead final : kaltest::TestPlayHead
{
    TestPlayHead() : kaltest::TestPlayHead (kBpm) {}
};

// A processor that accepts any bus layout, for hosts that hand over odd channel counts.
struct AnyLayoutProcessor final : MorphProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

inline juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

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
        n, [] (size_t i) { return 0.6f * (float) std::sin (0.0123 * (double) i); },
        [] (size_t i) { return 0.4f * (float) std::cos (0.0071 * (double) i + 0.3); });
}

inline Stereo constantSignal (size_t n, float l, float r)
{
    return makeSignal (n, [l] (size_t) { return l; }, [r] (size_t) { return r; });
}

inline Stereo sineSignal (size_t n, double hz, double rate = kRate, float amplitude = 0.5f)
{
    return makeSignal (
        n, [=] (size_t i) { return amplitude * (float) std::sin (2.0 * kPi * hz * (double) i / rate); },
        [=] (size_t i) { return amplitude * (float) std::sin (2.0 * kPi * hz * (double) i / rate); });
}

// Amplitude of the component at hz in x[from, to), by projection onto a sine and a cosine.
inline double amplitudeAt (const std::vector<float>& x, double hz, size_t from, size_t to, double rate = kRate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double phase = 2.0 * kPi * hz * (double) i / rate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}

// The processor with a test play head, all lanes cleared and the global controls neutral:
// 16 steps of 1/16, no swing or chaos, mix 100 %, output 0 dB, no gain match or compare.
// The play head reports kBpm with the transport stopped, so the engine runs on its own count.
template <typename Processor = MorphProcessor>
struct Rig
{
    Processor proc;
    kal::MorphParameters& params = proc.parameters;
    TestPlayHead head;
    juce::MidiBuffer midi;
    double rate = kRate;
    int64_t done = 0;       // samples processed so far
    bool rolling = false;   // when true, each block reports the host playing at the matching PPQ
    double startBeat = 0.0; // host beat at sample 0 while rolling

    Rig()
    {
        proc.setPlayHead (&head);
        for (auto& word : proc.pattern)
            word.store (0);
        set (params.pattern.steps, 16.0f);
        set (params.pattern.rate, 1.0f);
        set (params.pattern.swing, 0.0f);
        set (params.random.chaos, 0.0f);
        set (params.master.mix, 100.0f);
        set (params.master.output, 0.0f);
        set (params.master.gainMatch, 0.0f);
        set (params.master.compare, 0.0f);
    }

    void set (juce::RangedAudioParameter& param, float plain) { kal::setPlain (param, plain); }
    void knobs (int lane, float aPercent, float bPercent)
    {
        set (params.lanes[(size_t) lane].a, aPercent);
        set (params.lanes[(size_t) lane].b, bPercent);
    }
    void light (int lane, uint32_t word = 0xFFFFFFFFu) { proc.pattern[(size_t) lane].store (word); }

    void prepare (double sampleRate = kRate, int blockSize = 512)
    {
        rate = sampleRate;
        proc.prepareToPlay (sampleRate, blockSize);
        done = 0;
    }

    void updateHead()
    {
        if (! rolling)
            return;
        const double samplesPerBeat = 60.0 * rate / head.bpm.value_or (120.0);
        head.playing = true;
        head.ppq = startBeat + (double) done / samplesPerBeat;
        head.timeInSamples = done;
    }

    // One block in place; the buffer's channel count is whatever the caller made it.
    void processBuffer (juce::AudioBuffer<float>& buffer)
    {
        updateHead();
        proc.processBlock (buffer, midi);
        done += buffer.getNumSamples();
    }

    // Renders the stereo input through the processor in blocks of blockSize samples.
    Stereo render (const Stereo& in, int blockSize = 512)
    {
        Stereo out (in.size());
        const int channels = std::max (2, proc.getTotalNumOutputChannels());
        for (size_t pos = 0; pos < in.size(); pos += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, in.size() - pos);
            juce::AudioBuffer<float> buffer (channels, n);
            buffer.clear();
            buffer.copyFrom (0, 0, in.left.data() + pos, n);
            buffer.copyFrom (1, 0, in.right.data() + pos, n);
            processBuffer (buffer);
            std::copy_n (buffer.getReadPointer (0), n, out.left.data() + pos);
            std::copy_n (buffer.getReadPointer (1), n, out.right.data() + pos);
        }
        return out;
    }

    // Runs n samples of silence in blocks of blockSize.
    void run (int64_t n, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int64_t left = n; left > 0; left -= blockSize)
        {
            const int count = (int) std::min<int64_t> (blockSize, left);
            buffer.setSize (2, count, false, false, true);
            buffer.clear();
            processBuffer (buffer);
        }
    }
};
} // namespace audiotest
