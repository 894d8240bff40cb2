// The output stage: dry/wet mix, gain match, compare, output level, and its smoothers, on the
// engine's output as the plug-in runs them.

#include "DspRig.h"

using namespace dsptest;

namespace
{
// A lane set that changes the sound a lot, for checks that must hold whatever the lanes do.
void lightBusyLanes (Rig& rig)
{
    rig.light (kal::reverseLane, 0x5555u);
    rig.light (kal::crushLane);
    rig.light (kal::ringLane, 0xF0F0u);
    rig.knobs (kal::crushLane, 90.0f, 60.0f);
}

Stereo renderBusy (const Stereo& in, const std::function<void (Rig&)>& setUp,
                   const std::function<void (Rig&)>& midway = {}, size_t midwayAt = 0)
{
    Rig rig;
    lightBusyLanes (rig);
    setUp (rig);
    rig.prepare();
    if (! midway)
        return rig.render (in);

    Stereo first (midwayAt), second (in.size() - midwayAt);
    std::copy_n (in.left.begin(), midwayAt, first.left.begin());
    std::copy_n (in.right.begin(), midwayAt, first.right.begin());
    std::copy (in.left.begin() + (long) midwayAt, in.left.end(), second.left.begin());
    std::copy (in.right.begin() + (long) midwayAt, in.right.end(), second.right.begin());

    auto out = rig.render (first);
    midway (rig);
    const auto rest = rig.render (second);
    out.left.insert (out.left.end(), rest.left.begin(), rest.left.end());
    out.right.insert (out.right.end(), rest.right.begin(), rest.right.end());
    return out;
}
} // namespace

// Mix 0 is the dry input whatever the lanes do; 50 % is the plain average of dry and wet.
TEST (AudioOutput, MixBlendsDryAndWet)
{
    const auto in = testSignal (30000);
    const auto wet = renderBusy (in, [] (Rig&) {});
    const auto dry = renderBusy (in, [] (Rig& r) { r.controls.mix = 0.0f; });
    const auto half = renderBusy (in, [] (Rig& r) { r.controls.mix = 50.0f; });

    EXPECT_EQ (dry.left, in.left);
    EXPECT_EQ (dry.right, in.right);
    ASSERT_NE (wet.left, in.left);
    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_FLOAT_EQ (half.left[i], in.left[i] * 0.5f + wet.left[i] * 0.5f) << i;
        ASSERT_FLOAT_EQ (half.right[i], in.right[i] * 0.5f + wet.right[i] * 0.5f) << i;
    }
}

// Mix and output level ramp linearly over 30 ms, compare over 20 ms; the lanes run on
// underneath, so a switch back finds the sound where it would have been.
TEST (AudioOutput, ControlsRampAfterAChange)
{
    const size_t change = 8192, n = 20000;
    const auto in = testSignal (n);
    const auto wet = renderBusy (in, [] (Rig&) {});

    struct Case
    {
        const char* id;
        float kal::OutputStage::Controls::*control;
        float value;
        int ramp;
        std::function<double (double dry, double wet, double progress)> expected;
    };
    const double up = std::pow (10.0, 24.0 * 0.05), down = std::pow (10.0, -24.0 * 0.05);
    const Case cases[] = {
        { "mix", &kal::OutputStage::Controls::mix, 0.0f, 1440, [] (double d, double w, double p) { return d * p + w * (1.0 - p); } },
        { "compare", &kal::OutputStage::Controls::compare, 1.0f, 960, [] (double d, double w, double p) { return d * p + w * (1.0 - p); } },
        { "output", &kal::OutputStage::Controls::outputDb, 24.0f, 1440, [up] (double, double w, double p) { return w * (1.0 + (up - 1.0) * p); } },
        { "output", &kal::OutputStage::Controls::outputDb, -24.0f, 1440, [down] (double, double w, double p) { return w * (1.0 + (down - 1.0) * p); } },
    };
    for (const auto& c : cases)
    {
        const auto out = renderBusy (in, [] (Rig&) {}, [&c] (Rig& r) { r.controls.*c.control = c.value; }, change);
        SCOPED_TRACE (::testing::Message() << c.id << " to " << c.value);
        for (size_t i = 0; i < change; ++i)
            ASSERT_EQ (out.left[i], wet.left[i]) << i;
        for (size_t i = change; i < n; ++i)
        {
            const double progress = std::min ((double) (i - change + 1) / c.ramp, 1.0);
            const double e = c.expected (in.left[i], wet.left[i], progress);
            ASSERT_NEAR (out.left[i], e, 5e-5 * std::max (1.0, std::abs (e))) << "sample " << i; // float ramp steps
        }
    }
}

// The gain match holds the processed path at the loudness of the dry input, within +-24 dB,
// and freezes while the input is silent; mix 0 needs no match; switched off it reads 0 dB.
TEST (AudioOutput, GainMatchFollowsTheLoudnessRatio)
{
    struct Case
    {
        float wetFactor, mix;
        double expectedDb;
    };
    for (const Case c : { Case { 0.5f, 100.0f, 6.0206 }, Case { 0.01f, 100.0f, 24.0 }, Case { 100.0f, 100.0f, -24.0 },
                          Case { 1.0f, 100.0f, 0.0 }, Case { 0.01f, 0.0f, 0.0 } })
    {
        kal::OutputStage stage;
        const kal::OutputStage::Controls controls { c.mix, 0.0f, 1.0f, 0.0f };
        stage.prepare (kRate, controls);

        std::vector<float> dryL (512), dryR (512), wetL (512), wetR (512);
        float db = 0.0f;
        auto block = [&] (float amplitude, int index)
        {
            for (size_t i = 0; i < 512; ++i)
            {
                dryL[i] = amplitude * (float) std::sin (0.05 * (double) (i + 512 * (size_t) index));
                dryR[i] = 0.5f * dryL[i];
                wetL[i] = dryL[i] * c.wetFactor;
                wetR[i] = dryR[i] * c.wetFactor;
            }
            db = stage.process (dryL.data(), dryR.data(), wetL.data(), wetR.data(), 512, controls);
        };

        for (int b = 0; b < 100; ++b) // about 1 s
            block (0.5f, b);
        EXPECT_NEAR (db, c.expectedDb, 1e-3) << "wet x " << c.wetFactor << ", mix " << c.mix;
        const float factor = (float) std::pow (10.0, c.expectedDb / 20.0);
        EXPECT_NEAR (wetL[100], dryL[100] * (c.mix > 0.0f ? c.wetFactor : 1.0f) * factor, 1e-5);

        for (int b = 0; b < 300; ++b) // 3 s of silence
            block (0.0f, b);
        EXPECT_NEAR (db, c.expectedDb, 1e-3) << "silence freezes the match";
    }

    kal::OutputStage off;
    const kal::OutputStage::Controls noMatch { 100.0f, 0.0f, 0.0f, 0.0f };
    off.prepare (kRate, noMatch);
    std::vector<float> dry (512, 0.3f), wet (512, 0.003f);
    EXPECT_EQ (off.process (dry.data(), dry.data(), wet.data(), wet.data(), 512, noMatch), 0.0f);
    EXPECT_EQ (wet[511], 0.003f);
}

//==============================================================================
TEST (Smoother, RampsAndIgnoresRepeatedTargets)
{
    kal::Smoother linear (kal::Smoother::Kind::linear, 0.0f);
    linear.setRampLength (100);
    linear.reset (0.0f);
    linear.setTarget (1.0f);
    for (int i = 1; i <= 50; ++i)
        ASSERT_NEAR (linear.next(), (float) i / 100.0f, 1e-6f);

    // The same target again, give or take a rounding step, does not restart the ramp.
    linear.setTarget (std::nextafter (1.0f, 2.0f));
    linear.setTarget (1.0f);
    for (int i = 51; i < 100; ++i)
        ASSERT_NEAR (linear.next(), (float) i / 100.0f, 1e-6f);
    EXPECT_EQ (linear.next(), 1.0f) << "the last step lands on the target";
    EXPECT_EQ (linear.next(), 1.0f);
    EXPECT_FALSE (linear.isRamping());

    kal::Smoother multiplicative (kal::Smoother::Kind::multiplicative, 1.0f);
    multiplicative.setRampLength (4);
    multiplicative.reset (1.0f);
    multiplicative.setTarget (16.0f);
    for (const float expected : { 2.0f, 4.0f, 8.0f, 16.0f })
        EXPECT_NEAR (multiplicative.next(), expected, 1e-4f);

    kal::Smoother instant (kal::Smoother::Kind::linear, 0.0f);
    instant.setTarget (0.7f);
    EXPECT_EQ (instant.current(), 0.7f) << "no ramp length: the value is taken at once";
    EXPECT_EQ (instant.next(), 0.7f);
}
