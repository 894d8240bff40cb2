// How the tone lanes take new settings at a step start. A lane heard across the step start
// glides from its old settings to the new ones over the crossfade length (4 ms, 192 samples
// at 48 kHz); a lane that comes in at the step start, its envelope still shut, takes them at
// once. Each case renders three times, no chaos: with the old knob value throughout, with the
// new one throughout, and with the knob moved by the host just before the second step.

#include "DspRig.h"

#include <string>

using namespace dsptest;

namespace
{
struct KnobMove
{
    const char* what;
    int lane;
    bool knobA; // else knob B
    float from, to; // percent
};

// RING's mix and CRUSH's bits leave the lanes' running state alone (the oscillator's phase, the
// hold counter), so once a glide ends the output is the one the new setting gives throughout.
const KnobMove kMoves[] = {
    { "RING Mix 0 -> 100 %", kal::ringLane, false, 0.0f, 100.0f },
    { "RING Mix 90 -> 30 %", kal::ringLane, false, 90.0f, 30.0f },
    { "CRUSH Bits 0 -> 100 %", kal::crushLane, true, 0.0f, 100.0f },
    { "CRUSH Bits 85 -> 60 %", kal::crushLane, true, 85.0f, 60.0f },
};

// The test signal through the lane lit on the steps of `word`, the knob at `before` for the
// first step and at `after` from the second on.
Stereo renderMove (const KnobMove& m, uint32_t word, float before, float after, double rate)
{
    const auto set = [&m] (Rig& rig, float value)
    {
        const auto lane = (size_t) m.lane;
        rig.knobs (m.lane, m.knobA ? value : 100.0f * kal::kDefA[lane], m.knobA ? 100.0f * kal::kDefB[lane] : value);
    };
    Rig rig;
    rig.light (m.lane, word);
    set (rig, before);
    rig.prepare (rate);

    const auto step = (size_t) std::lround (kStep * rate / kRate);
    Stereo out = testSignal (4 * step);
    for (size_t pos = 0; pos < out.size(); pos += 256)
    {
        if (pos == step)
            set (rig, after);
        rig.process (out.left.data() + pos, out.right.data() + pos, 256);
    }
    return out;
}

void expectSame (const Stereo& a, const Stereo& b, size_t from, size_t to, const std::string& what)
{
    for (size_t i = from; i < to; ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
        {
            ADD_FAILURE() << what << ": sample " << i << " is " << a.left[i] << ", " << a.right[i] << ", expected "
                          << b.left[i] << ", " << b.right[i];
            return;
        }
}
} // namespace

// Lit throughout: the first step is the old setting's, the glide passes between the two
// settings' outputs and moves, and from its end on the output is the new setting's, bit for bit.
TEST (EngineSettingGlide, HeardLaneGlidesOverTheCrossfade)
{
    for (const double rate : { 48000.0, 96000.0 })
        for (const auto& m : kMoves)
        {
            const std::string what = std::string (m.what) + " at " + std::to_string ((int) rate) + " Hz";
            const auto step = (size_t) std::lround (kStep * rate / kRate);
            const auto glide = (size_t) (0.004 * rate);
            const auto moved = renderMove (m, 0xFFFFFFFFu, m.from, m.to, rate);
            const auto old = renderMove (m, 0xFFFFFFFFu, m.from, m.from, rate);
            const auto now = renderMove (m, 0xFFFFFFFFu, m.to, m.to, rate);

            expectSame (moved, old, 0, step, what + ", before the change");
            expectSame (moved, now, step + glide, moved.size(), what + ", after the glide");

            int differsFromBoth = 0;
            for (size_t i = step; i < step + glide; ++i)
            {
                const auto between = [] (float x, float a, float b)
                { return x >= std::min (a, b) - 1e-6f && x <= std::max (a, b) + 1e-6f; };
                EXPECT_TRUE (between (moved.left[i], old.left[i], now.left[i])) << what << ", sample " << i;
                if (moved.left[i] != old.left[i] && moved.left[i] != now.left[i])
                    ++differsFromBoth;
            }
            // A glide, not a late jump: most of its samples are neither setting's.
            EXPECT_GT (differsFromBoth, (int) glide / 2) << what;
        }
}

// Unlit on the first step: the lane's envelope is shut at the step start, so the new setting
// holds from the first sample of the step that lights it, as if it had been there all along.
TEST (EngineSettingGlide, LaneComingInTakesItsSettingsAtOnce)
{
    for (const auto& m : kMoves)
    {
        const uint32_t fromSecondStep = ~1u;
        const auto moved = renderMove (m, fromSecondStep, m.from, m.to, kRate);
        const auto now = renderMove (m, fromSecondStep, m.to, m.to, kRate);
        expectSame (moved, now, kStep, moved.size(), m.what);
    }
}
