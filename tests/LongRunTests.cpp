// Ten minutes of audio, rendered as fast as it goes, with everything turned up: chaos and swing
// at 100 %, every lane lit on random steps, the echo at full feedback, the filter at full
// resonance, and knobs and steps rolled again every bar. The output stays finite and below
// +24 dBFS for a 0 dBFS input, and the heap does not grow.

#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KAL_SANITIZER_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define KAL_SANITIZER_HEAP 1
 #endif
#endif

#if KAL_SANITIZER_HEAP
// From the sanitizer runtime (gcc ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
 #include <malloc.h>
#endif

namespace
{
// Bytes of heap in use, from the sanitizer's allocator when there is one.
size_t heapInUse()
{
#if KAL_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}


// New knobs and new steps for every lane, then the settings that must stay at their extremes.
void rollBar (MorphProcessor& p, std::mt19937& rng)
{
    p.randomize (kal::RandomizeMode::newSounds);
    for (auto& word : p.pattern)
        word.store ((uint32_t) rng() | 1u << (rng() % 16));
    kal::setPlain (p.parameters.lanes[10].b, 100); // ECHO feedback
    kal::setPlain (p.parameters.lanes[6].b, 100);  // FILTER resonance
}

// A 0 dBFS test signal: a low sine and noise, with full-scale square bursts every few seconds.
struct LoudSignal
{
    std::mt19937 rng { 4242 };
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };

    float next (int64_t i)
    {
        if (i % 150000 < 4800)
            return (i / 60) % 2 == 0 ? 1.0f : -1.0f;
        const float x = 0.6f * (float) std::sin (2.0 * 3.14159265358979 * 110.0 * (double) i / 48000.0) + 0.4f * noise (rng);
        return std::clamp (x, -1.0f, 1.0f);
    }
};
} // namespace

TEST (LongRun, TenMinutesFlatOutStayFiniteBoundedAndFlat)
{
    constexpr double rate = 48000.0;
    constexpr int64_t total = (int64_t) (10 * 60 * rate);
    constexpr int64_t bar = (int64_t) (4 * 60 * rate / 120.0);

    MorphProcessor p;
    kaltest::TestPlayHead head;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (rate, 1024);
    p.prepareToPlay (rate, 1024);

    std::mt19937 rng (31337);
    p.rng.setSeed (31337);
    kal::setPlain (p.parameters.pattern.steps, 16);
    kal::setPlain (p.parameters.random.chaos, 100);
    kal::setPlain (p.parameters.pattern.swing, 100);
    rollBar (p, rng);

    LoudSignal signal;
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    const int sizes[] { 64, 256, 512, 1024 };

    float inputPeak = 0.0f, outputPeak = 0.0f;
    size_t heapAfterFirstMinute = 0;
    int64_t nonFinite = 0, nextBar = bar;

    for (int64_t done = 0; done < total;)
    {
        const int n = (int) std::min<int64_t> (sizes[rng() % 4], total - done);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const float x = signal.next (done + i);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            inputPeak = std::max (inputPeak, std::abs (x));
        }

        head.playAt (done, rate);
        p.processBlock (buffer, midi);
        done += n;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (ch, i);
                if (! std::isfinite (y))
                    ++nonFinite;
                else
                    outputPeak = std::max (outputPeak, std::abs (y));
            }

        if (done >= nextBar)
        {
            rollBar (p, rng);
            nextBar += bar;
        }
        if (heapAfterFirstMinute == 0 && done >= (int64_t) (60 * rate))
            heapAfterFirstMinute = heapInUse();
    }

    const size_t heapAtEnd = heapInUse();
    const double peakDb = kal::decibels (outputPeak);
    std::printf ("long run: %lld samples, output peak %.2f dBFS, heap %zu -> %zu bytes\n", (long long) total, peakDb,
                 heapAfterFirstMinute, heapAtEnd);

    EXPECT_FLOAT_EQ (inputPeak, 1.0f);
    EXPECT_EQ (nonFinite, 0);
    EXPECT_LT (peakDb, 24.0);
    // After the first minute everything the run needs has been allocated; nine more minutes of
    // blocks and bars leave the heap where it was (a little slack for allocator bookkeeping).
    EXPECT_LE (heapAtEnd, heapAfterFirstMinute + 16 * 1024);
}
