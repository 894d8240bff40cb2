// The output stage through the processor: the gain-match limit and its display, and the tail.

#include "AudioTests.h"

using namespace audiotest;

// Through the processor: a low-pass at 150 Hz takes a 10 kHz tone down far more than 24 dB,
// so the match stops at +24 dB; switched off, the display reads 0 and the gain returns to 1
// within 0.3 s.
TEST (AudioOutput, GainMatchLimitThroughTheProcessor)
{
    const auto in = sineSignal ((size_t) (4 * kRate), 10000.0);
    auto setUp = [] (Rig<>& r)
    {
        r.light (kal::filterLane);
        r.knobs (kal::filterLane, 0.0f, 0.0f);
    };

    Rig<> rig;
    setUp (rig);
    rig.set (rig.params.master.gainMatch, 1.0f);
    rig.prepare();
    rig.render (in);
    EXPECT_NEAR (rig.proc.gainMatchDb.load(), 24.0f, 1e-3f);

    Rig<> reference;
    setUp (reference);
    reference.prepare();
    reference.render (in);

    rig.set (rig.params.master.gainMatch, 0.0f);
    const auto tail = sineSignal (20000, 10000.0);
    const auto outTail = rig.render (tail);
    const auto refTail = reference.render (tail);
    EXPECT_EQ (rig.proc.gainMatchDb.load(), 0.0f);
    double early = 0.0, earlyReference = 0.0;
    for (size_t i = 0; i < 100; ++i)
    {
        early += std::abs (outTail.left[i]);
        earlyReference += std::abs (refTail.left[i]);
    }
    EXPECT_GT (early, 10.0 * earlyReference) << "the gain starts its way back from +24 dB";
    for (size_t i = 14400; i < tail.size(); ++i)
        ASSERT_EQ (outTail.left[i], refTail.left[i]) << "sample " << i;
}

TEST (AudioOutput, TailIsSixSeconds)
{
    MorphProcessor p;
    EXPECT_EQ (p.getTailLengthSeconds(), 6.0);
}
