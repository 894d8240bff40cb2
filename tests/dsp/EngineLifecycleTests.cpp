// What preparing the engine again does: it starts the running state afresh (clock, capture,
// readers, grains, the lanes' signal state) but keeps what a pass through the pattern has
// decided (chaos generator and wobble, the step's knobs and lanes, PAN's side, PITCH's pitch,
// SHUFFLE's memory), so that a host that prepares again mid-session does not replay the same
// random sequence.

#include "DspRig.h"

using namespace dsptest;

TEST (EngineLifecycle, PrepareRestartsTheRunningStateAndKeepsThePassDecisions)
{
    Rig rig;
    rig.chaos (70.0f);
    rig.light (kal::shuffleLane);
    rig.light (kal::grainLane, 0x0FFFu);
    rig.light (kal::pitchLane, 0x0F0Fu);
    rig.light (kal::panLane);
    rig.knobs (kal::panLane, 100.0f, 100.0f); // random sides: PAN draws too
    rig.knobs (kal::pitchLane, 100.0f, 0.0f);
    rig.prepare();
    rig.render (testSignal (9 * (size_t) kStep + 100)); // early in step 9: PITCH lit, grains sounding

    const auto before = rig.probe();
    const uint32_t generator = before.chaosState();
    const auto wobbleA = before.wobbleA();
    const auto wobbleB = before.wobbleB();
    const float side = before.panSide();
    const float semitones = before.pitchSemitones();
    const int32_t index = rig.engine.stepIndex();
    const uint32_t mask = rig.engine.stepMask();
    std::array<int32_t, kal::kMaxSteps> jumps {};
    for (int s = 0; s < kal::kMaxSteps; ++s)
        jumps[(size_t) s] = before.shuffleJump (s);
    const kal::KnobPair filterKnobs = before.stepKnobs (kal::filterLane);
    ASSERT_NE (generator, kal::Chaos::kSeed);
    ASSERT_NE (semitones, 0.0f);
    ASSERT_GT (before.captureWrite(), 0);
    ASSERT_NE (before.beatPosition(), 0.0);
    ASSERT_TRUE (std::any_of (before.grains().begin(), before.grains().end(), [] (const kal::Grain& g) { return g.active; }));

    rig.prepare (44100.0);
    const auto after = rig.probe();
    EXPECT_EQ (after.currentStep(), -1);
    EXPECT_EQ (after.beatPosition(), 0.0);
    EXPECT_EQ (after.captureWrite(), 0);
    EXPECT_EQ (after.captureLength(), 529200);
    EXPECT_EQ (after.crossfadeLeft(), 0);
    EXPECT_TRUE (after.reader().isPlain());
    EXPECT_EQ (after.reader().start, 0);
    EXPECT_EQ (after.panPosition(), 0.0f);
    for (const auto& voice : after.grains())
        EXPECT_FALSE (voice.active);

    EXPECT_EQ (after.chaosState(), generator);
    EXPECT_EQ (after.wobbleA(), wobbleA);
    EXPECT_EQ (after.wobbleB(), wobbleB);
    EXPECT_EQ (after.panSide(), side);
    EXPECT_EQ (after.pitchSemitones(), semitones);
    EXPECT_EQ (rig.engine.stepIndex(), index);
    EXPECT_EQ (rig.engine.stepMask(), mask);
    EXPECT_EQ (after.stepKnobs (kal::filterLane).a, filterKnobs.a);
    EXPECT_EQ (after.stepKnobs (kal::filterLane).b, filterKnobs.b);
    for (int s = 0; s < kal::kMaxSteps; ++s)
        EXPECT_EQ (after.shuffleJump (s), jumps[(size_t) s]) << "position " << s;

    // The first sample after it starts a step, at the own count's beat 0, from the generator's
    // state where it was.
    rig.run (1, 1);
    EXPECT_EQ (rig.probe().currentStep(), 0);
    EXPECT_EQ (rig.engine.stepIndex(), 0);
    EXPECT_NE (rig.probe().chaosState(), generator);
}
