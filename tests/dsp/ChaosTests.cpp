// Chaos: per-step lane flips and per-pass knob wobble from the fixed-seed generator.

#include "DspRig.h"

#include <bitset>

using namespace dsptest;

namespace
{
// The generator's state after `draws` draws from `s`.
uint32_t afterDraws (uint32_t s, int draws)
{
    for (int i = 0; i < draws; ++i)
        kal::drawUniform (s);
    return s;
}

// Plays step `step` (1/16 steps) for one sample, with the host placing it mid-step.
void playStep (Rig& rig, int64_t step)
{
    rig.transport.hasBeat = true;
    rig.transport.beat = (static_cast<double> (step) + 0.5) * 0.25;
    rig.run (1);
}
} // namespace

TEST (EngineChaos, DrawsAreTheTopBitsOfTheFixedSeedGenerator)
{
    uint32_t s = 987654321u;
    for (int i = 0; i < 1000; ++i)
    {
        const uint32_t expectedState = s * 1664525u + 1013904223u;
        const float u = kal::drawUniform (s);
        ASSERT_EQ (s, expectedState);
        ASSERT_EQ (u, (float) (expectedState >> 8) / 16777216.0f);
        ASSERT_GE (u, 0.0f);
        ASSERT_LT (u, 1.0f);
    }
}

// At chaos 100 % a step gets a first flip with probability 0.45 and a second one, on a lane 1
// to 5 places further on, with probability 0.45 x 0.5. The pattern store itself never changes.
TEST (EngineChaos, FlipStatisticsAtFullChaos)
{
    Rig rig;
    rig.chaos (100.0f);
    rig.prepare();

    constexpr int steps = 8000;
    int counts[13] = {};
    bool sixApart = false;
    for (int s = 0; s < steps; ++s)
    {
        playStep (rig, s);
        const uint32_t m = rig.engine.stepMask();
        ASSERT_EQ (m >> 12, 0u);
        const auto bits = (int) std::bitset<32> (m).count();
        ++counts[bits];
        if (bits == 2)
        {
            int lo = 0, hi = 11;
            while (((m >> lo) & 1u) == 0)
                ++lo;
            while (((m >> hi) & 1u) == 0)
                --hi;
            sixApart |= hi - lo == 6;
        }
    }

    EXPECT_NEAR (counts[0] / (double) steps, 0.55, 0.025);
    EXPECT_NEAR (counts[1] / (double) steps, 0.225, 0.025);
    EXPECT_NEAR (counts[2] / (double) steps, 0.225, 0.025);
    EXPECT_EQ (counts[0] + counts[1] + counts[2], steps);
    EXPECT_FALSE (sixApart) << "the second flip lies 1 to 5 lanes after the first";
    for (const auto word : rig.probe().settings().pattern)
        EXPECT_EQ (word, 0u);
}

// At chaos 0 nothing flips and the wobble is 0, but every pass start still takes its 24 draws.
TEST (EngineChaos, GeneratorAdvancesAtZeroChaos)
{
    Rig rig;
    rig.steps (4);
    rig.light (kal::gateLane, 0b0101u);
    rig.light (kal::crushLane, 0b1100u);
    rig.knobs (kal::panLane, 80.0f, 0.0f); // alternating sides: no draws for PAN
    rig.prepare();

    for (int s = 0; s < 12; ++s)
    {
        playStep (rig, s);
        const uint32_t expected = ((0b0101u >> (s % 4)) & 1u) << kal::gateLane | ((0b1100u >> (s % 4)) & 1u) << kal::crushLane;
        ASSERT_EQ (rig.engine.stepMask(), expected) << "step " << s;
        ASSERT_EQ (rig.probe().chaosState(), afterDraws (987654321u, 24 * (s / 4 + 1))) << "step " << s;
    }
    for (size_t k = 0; k < 12; ++k)
    {
        EXPECT_EQ (rig.probe().wobbleA()[k], 0.0f);
        EXPECT_EQ (rig.probe().wobbleB()[k], 0.0f);
    }
}

// The wobble is redrawn only when a pass starts (every fourth step at 4 steps), lies within
// +-0.35 x chaos, and the tone lanes latch clamp(knob + wobble) at every step start.
TEST (EngineChaos, WobbleChangesPerPassAndIsLatched)
{
    for (const float chaos : { 100.0f, 40.0f })
    {
        Rig rig;
        rig.steps (4);
        rig.chaos (chaos);
        rig.knobs (kal::filterLane, 90.0f, 10.0f);
        rig.knobs (kal::echoLane, 50.0f, 50.0f);
        rig.prepare();

        const float depth = 0.35f * chaos * 0.01f;
        float minW = 1.0f, maxW = -1.0f;
        auto previous = rig.probe().wobbleA();
        for (int s = 0; s < 400; ++s)
        {
            playStep (rig, s);
            const auto e = rig.probe();
            if (s % 4 == 0)
                ASSERT_NE (e.wobbleA(), previous) << "a new pass draws new wobble, step " << s;
            else
                ASSERT_EQ (e.wobbleA(), previous) << "step " << s;
            previous = e.wobbleA();

            for (size_t k = 0; k < 12; ++k)
                for (const float w : { e.wobbleA()[k], e.wobbleB()[k] })
                {
                    ASSERT_GE (w, -depth);
                    ASSERT_LT (w, depth);
                    minW = std::min (minW, w);
                    maxW = std::max (maxW, w);
                }
            const auto& knobs = e.settings();
            ASSERT_NEAR (knobs.knobA[6], 0.9f, 1e-6f);
            ASSERT_EQ (e.stepKnobs (kal::filterLane).a, std::clamp (knobs.knobA[6] + e.wobbleA()[6], 0.0f, 1.0f));
            ASSERT_EQ (e.stepKnobs (kal::filterLane).b, std::clamp (knobs.knobB[6] + e.wobbleB()[6], 0.0f, 1.0f));
            ASSERT_EQ (e.stepKnobs (kal::echoLane).a, std::clamp (knobs.knobA[10] + e.wobbleA()[10], 0.0f, 1.0f));
        }
        EXPECT_LT (minW, -0.9f * depth);
        EXPECT_GT (maxW, 0.9f * depth);
    }
}
