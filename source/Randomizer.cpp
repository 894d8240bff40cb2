/*
 * Turns random draws into step patterns and knob positions. The caller first draws a lane order
 * and count, then asks for a word for each chosen lane, while the knob roll stands alone and
 * covers all twelve lanes at once. The caller's generator is the only shared state, so the order
 * and number of draws are part of the result: an added, removed or moved draw changes what later
 * rolls give for the same seed.
 */
#include "Randomizer.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <random>

namespace kal
{
namespace
{
// Which lanes roll as runs of steps (1) and which as scattered hits (0; TAPE has a rule of its
// own), the base hit density of the scattered lanes, and the PITCH intervals a roll of new
// sounds chooses from.
constexpr std::array<uint8_t, kNumLanes> kRuns { 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1 };
constexpr std::array<float, kNumLanes> kWeight { 0.16f, 0.07f, 0.10f, 0.00f, 0.06f, 0.05f,
                                                 0.00f, 0.00f, 0.00f, 0.22f, 0.07f, 0.00f };
constexpr std::array<float, 7> kSemitones { -12.0f, -7.0f, -5.0f, 5.0f, 7.0f, 12.0f, 24.0f };
} // namespace

uint32_t rollLaneWord (int lane, int n, juce::Random& rng)
{
    uint32_t word = 0;
    // Bits are ORed in, so lighting a step twice is harmless and two runs may overlap.
    auto light = [&word] (int s) { word |= 1u << s; };

    if (lane == tapeLane)
    {
        // One TAPE roll in five leaves the lane empty; the last step but one lights only together
        // with the last.
        if (rng.nextFloat() < 0.8f)
        {
            light (n - 1);
            if (rng.nextFloat() < 0.5f)
                light (n - 2);
        }
    }
    else if (kRuns[(size_t) lane] == 1)
    {
        auto lightRun = [&]
        {
            // With n = 16 the length is 2..8 and the start 0..n - length, so a run never wraps.
            const int length = 2 + rng.nextInt (std::max (2, n / 2) - 1);
            const int start = rng.nextInt (std::max (0, n - length) + 1);
            for (int s = start; s < std::min (start + length, n); ++s)
                light (s);
        };

        const bool secondRun = rng.nextFloat() < 0.4f;
        lightRun();
        if (secondRun)
            lightRun();
    }
    else
    {
        const float w = kWeight[(size_t) lane];
        for (int s = 1; s < n; ++s)
        {
            // With n = 16, GATE (0.22) hits step 9 with 1.5 * 0.22 * 1.3 = 0.43, but step 2 with
            // only 0.12.
            const float p = ((float) s / (float) n > 0.5f ? 1.5f : 0.6f) * w * (s % 2 == 1 ? 1.3f : 0.9f);
            if (p > rng.nextFloat())
                light (s);
        }
        // An empty roll gets one step from the later half: 8..15 when n = 16.
        if (word == 0)
            light (n - 1 - rng.nextInt (std::max (1, n / 2)));
    }
    return word;
}

LanesToRoll chooseLanesToRoll (juce::Random& rng)
{
    LanesToRoll lanes {};
    std::iota (lanes.order.begin(), lanes.order.end(), 0);
    std::mt19937 order ((uint32_t) rng.nextInt());
    std::shuffle (lanes.order.begin(), lanes.order.end(), order);
    lanes.count = 3 + rng.nextInt (4);
    return lanes;
}

LaneSounds rollSounds (juce::Random& rng)
{
    auto r = [&rng] { return rng.nextFloat(); };
    auto range = [&r] (float lo, float hi) { return lo + (hi - lo) * r(); };
    auto pick = [&rng] (std::initializer_list<float> options)
    {
        return options.begin()[rng.nextInt ((int) options.size())];
    };

    // Drawn before the other sounds although it is used later; moving it would shift the seeded
    // sequence.
    const float semitones = kSemitones[(size_t) rng.nextInt ((int) kSemitones.size())];

    // Knob A of every lane first, then knob B: the statements run in this order.
    LaneSounds s {};
    s.a[repeatLane] = pick ({ 0.4f, 0.6f, 0.8f, 1.0f });
    s.a[reverseLane] = pick ({ 0.0f, 0.5f, 1.0f });
    s.a[shuffleLane] = range (0.1f, 1.0f);
    s.a[tapeLane] = range (0.2f, 0.9f);
    // Maps -24..24 semitones to 0..1: -12 gives 0.25.
    s.a[pitchLane] = (semitones + 24.0f) / 48.0f;
    s.a[grainLane] = range (0.2f, 0.85f);
    s.a[filterLane] = r() < 0.5f ? range (0.15f, 0.42f) : range (0.58f, 0.85f);
    s.a[crushLane] = range (0.35f, 0.85f);
    s.a[ringLane] = range (0.25f, 0.85f);
    s.a[gateLane] = range (0.15f, 0.8f);
    s.a[echoLane] = pick ({ 0.25f, 0.5f, 0.75f });
    s.a[panLane] = range (0.5f, 1.0f);

    s.b[repeatLane] = range (0.0f, 0.6f);
    s.b[reverseLane] = range (0.1f, 0.6f);
    s.b[shuffleLane] = r();
    s.b[tapeLane] = r() < 0.7f ? 0.0f : 1.0f;
    s.b[pitchLane] = r();
    s.b[grainLane] = range (0.0f, 0.9f);
    s.b[filterLane] = range (0.1f, 0.7f);
    s.b[crushLane] = range (0.2f, 0.8f);
    s.b[ringLane] = range (0.3f, 1.0f);
    s.b[gateLane] = range (0.0f, 0.5f);
    s.b[echoLane] = range (0.2f, 0.7f);
    s.b[panLane] = r() < 0.5f ? 0.0f : 1.0f;
    return s;
}
} // namespace kal
