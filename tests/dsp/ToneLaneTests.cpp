// The tone lanes RING, CRUSH, FILTER, GATE, PAN and the ECHO lane, each lit on every step
// (unless said otherwise) and measured on a simple signal. At kBpm and 48 kHz a 1/16 step is
// exactly 4096 samples; by sample 5000 a lane's 4 ms envelope is open to within a few 1e-6
// (where the float one-pole stops moving).

#include "DspRig.h"

using namespace dsptest;

namespace
{
constexpr size_t kSettled = 5000;

float knob (float percent)
{
    return percent * 0.01f;
}

struct LaneSetup
{
    int lane;
    float a, b;
    uint32_t word = 0xFFFFFFFFu;
};

Stereo renderWith (std::initializer_list<LaneSetup> lanes, const Stereo& in, double bpm = kBpm, int block = 512)
{
    Rig rig;
    rig.transport.bpm = bpm;
    for (const auto& l : lanes)
    {
        rig.light (l.lane, l.word);
        rig.knobs (l.lane, l.a, l.b);
    }
    rig.prepare();
    return rig.render (in, block);
}

void expectFrom (const std::vector<float>& out, size_t from, const std::function<double (size_t)>& expected,
                 double tolerance, const std::string& what)
{
    int failures = 0;
    for (size_t i = from; i < out.size() && failures < 5; ++i)
        if (std::abs (out[i] - expected (i)) > tolerance)
        {
            ++failures;
            ADD_FAILURE() << what << ": sample " << i << " is " << out[i] << ", expected " << expected (i);
        }
}
} // namespace

//==============================================================================
// RING: y = x + (0.25 + 0.75 x Mix)(x s - x), s a sine at 30 x 2^(6 Freq) Hz whose phase runs
// from the moment the engine was prepared.
TEST (EngineToneLanes, RingModulates)
{
    struct Case
    {
        float a, b;
    };
    const auto in = constantSignal (20000, 0.5f, -0.25f);
    for (const Case c : { Case { 0.0f, 100.0f }, Case { 100.0f, 0.0f }, Case { 50.0f, 50.0f } })
    {
        const auto out = renderWith ({ { kal::ringLane, c.a, c.b } }, in);
        const double hz = 30.0 * std::pow (2.0, 6.0 * knob (c.a));
        const double depth = 0.25 + 0.75 * knob (c.b);
        auto expected = [&] (const std::vector<float>& x)
        {
            return [&, x] (size_t i)
            {
                const double phase = std::fmod ((double) (i + 1) * hz / kRate, 1.0);
                return x[i] + depth * (x[i] * std::sin (2.0 * kPi * phase) - x[i]);
            };
        };
        const std::string what = "Freq " + std::to_string (c.a) + " Mix " + std::to_string (c.b);
        expectFrom (out.left, kSettled, expected (in.left), 2e-5, what);
        expectFrom (out.right, kSettled, expected (in.right), 2e-5, what);
    }
}

// CRUSH holds every (H + 1)-th sample, H = round(31 x Rate^1.5), and rounds it to 1/q with
// q = 2^(15 - round(14 x Bits)).
TEST (EngineToneLanes, CrushHoldsAndQuantises)
{
    struct Case
    {
        float a, b;
        int hold;
        float levels;
    };
    const auto in = makeSignal (
        20000, [] (size_t i) { return 0.9f * (float) std::sin (0.0021 * (double) i); },
        [] (size_t i) { return 0.7f * (float) std::cos (0.0013 * (double) i); });
    for (const Case c : { Case { 100.0f, 0.0f, 0, 2.0f }, Case { 0.0f, 100.0f, 31, 32768.0f },
                          Case { 50.0f, 50.0f, 11, 256.0f }, Case { 75.0f, 20.0f, 3, 16.0f } /* 14 x 0.75 = 10.5 rounds up */ })
    {
        const auto out = renderWith ({ { kal::crushLane, c.a, c.b } }, in);
        const size_t period = (size_t) c.hold + 1;
        auto expected = [&] (const std::vector<float>& x)
        {
            return [&, x] (size_t i)
            {
                const float held = x[period * ((i + 1) / period) - 1];
                return (double) (std::round (held * c.levels) / c.levels);
            };
        };
        const std::string what = "Bits " + std::to_string (c.a) + " Rate " + std::to_string (c.b);
        expectFrom (out.left, kSettled, expected (in.left), 1e-5, what);
        expectFrom (out.right, kSettled, expected (in.right), 1e-5, what);
    }
}

// FILTER: a state-variable filter whose gain at its own cutoff is 1 / damping (0.5 with no
// resonance, 10 at full resonance); Cutoff 48 % to 52 % (exclusive) is no filter at all; the
// cutoff never goes above 0.45 x the sample rate.
TEST (EngineToneLanes, FilterResponse)
{
    struct Case
    {
        float a, b;
        double probeHz, gain, tolerance;
        double rate = kRate;
    };
    auto lowCutoff = [] (float a) { return 150.0 * std::pow (20000.0 / 150.0, knob (a) / 0.49); };
    auto highCutoff = [] (float a) { return 20.0 * std::pow (300.0, (knob (a) - 0.51) / 0.49); };
    const Case cases[] = {
        { 20.0f, 0.0f, lowCutoff (20.0f), 0.5, 0.01 },
        { 20.0f, 100.0f, lowCutoff (20.0f), 10.0, 0.2 },
        { 20.0f, 0.0f, 8.0 * lowCutoff (20.0f), 0.01, 0.01 }, // 12 dB per octave: below 0.02
        { 80.0f, 0.0f, highCutoff (80.0f), 0.5, 0.01 },
        { 80.0f, 100.0f, highCutoff (80.0f), 10.0, 0.2 },
        { 80.0f, 0.0f, highCutoff (80.0f) / 8.0, 0.01, 0.01 },
        { 47.0f, 0.0f, 16400.0, 0.5, 0.02 }, // "near 16.4 kHz"
        { 53.0f, 0.0f, 25.0, 0.5, 0.03 },    // "near 25 Hz"
        { 40.0f, 0.0f, 3600.0, 0.5, 0.01, 8000.0 }, // 8.1 kHz asked for, 0.45 x 8 kHz given
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.light (kal::filterLane);
        rig.knobs (kal::filterLane, c.a, c.b);
        rig.prepare (c.rate);
        const size_t n = (size_t) (1.5 * c.rate);
        const auto in = sineSignal (n, c.probeHz, c.rate, 0.05f);
        const auto out = rig.render (in);
        const auto from = (size_t) (0.5 * c.rate);
        const double measured = amplitudeAt (out.left, c.probeHz, from, n, c.rate) / amplitudeAt (in.left, c.probeHz, from, n, c.rate);
        EXPECT_NEAR (measured, c.gain, c.tolerance) << "Cutoff " << c.a << " Resonance " << c.b << " at " << c.probeHz << " Hz";
    }

    for (const float centre : { 48.5f, 50.0f, 51.5f })
    {
        const auto in = testSignal (20000);
        const auto out = renderWith ({ { kal::filterLane, centre, 100.0f } }, in);
        EXPECT_EQ (out.left, in.left) << "Cutoff " << centre;
        EXPECT_EQ (out.right, in.right) << "Cutoff " << centre;
    }
}

// GATE stays open for 5 % to 100 % of the step ("Length") and follows with a one-pole of
// 0.5 ms to 30 ms ("Shape").
TEST (EngineToneLanes, GateOpensForPartOfTheStep)
{
    const auto dc = constantSignal (6 * (size_t) kStep, 1.0f, 1.0f);

    // Length 100 %: open all the time, the input passes unchanged.
    EXPECT_EQ (renderWith ({ { kal::gateLane, 100.0f, 0.0f } }, dc).left, dc.left);

    struct Probe
    {
        float a, b;
        int t;
        double low, high; // bounds of the level at that point of steps 2..5
    };
    for (const Probe p : { Probe { 0.0f, 0.0f, 150, 0.99, 1.0 }, Probe { 0.0f, 0.0f, 1000, 0.0, 1e-5 },
                           Probe { 0.0f, 0.0f, 4095, 0.0, 1e-5 }, Probe { 50.0f, 0.0f, 2100, 0.999, 1.0 },
                           Probe { 50.0f, 0.0f, 2400, 0.0, 1e-3 } })
    {
        const auto out = renderWith ({ { kal::gateLane, p.a, p.b } }, dc);
        for (int s = 2; s < 6; ++s)
        {
            const float level = out.left[(size_t) (s * kStep + p.t)];
            EXPECT_GE (level, p.low) << "Length " << p.a << " Shape " << p.b << " t " << p.t;
            EXPECT_LE (level, p.high) << "Length " << p.a << " Shape " << p.b << " t " << p.t;
        }
    }

    // While closed the level falls by exp(-1 / tau) per sample, tau = (0.5 + 29.5 Shape) ms.
    for (const float shape : { 100.0f, 50.0f })
    {
        const auto out = renderWith ({ { kal::gateLane, 0.0f, shape } }, dc);
        const double tau = 48.0 * (0.5 + 29.5 * knob (shape));
        const size_t t1 = 3 * kStep + 1000, t2 = 3 * kStep + 1500;
        EXPECT_NEAR (out.left[t2] / out.left[t1], std::exp (-500.0 / tau), 1e-3) << "Shape " << shape;
    }
}

// PAN "Pattern" below 50 % sends even pattern positions left and odd ones right, also when the
// pattern length is odd; from 50 % the side is random.
TEST (EngineToneLanes, PanSides)
{
    for (const int steps : { 16, 5 })
    {
        Rig rig;
        rig.steps (steps);
        rig.light (kal::panLane);
        rig.knobs (kal::panLane, 100.0f, 0.0f);
        rig.prepare();
        for (int s = 0; s < 20; ++s)
        {
            rig.run (kStep, kStep);
            const int idx = rig.engine.stepIndex();
            EXPECT_EQ (idx, s % steps);
            EXPECT_EQ (rig.probe().panSide(), idx % 2 == 0 ? -1.0f : 1.0f) << "position " << idx;
        }
    }

    Rig rig;
    rig.light (kal::panLane);
    rig.knobs (kal::panLane, 100.0f, 100.0f);
    rig.prepare();
    int left = 0, alternations = 0;
    float previous = 0.0f;
    for (int s = 0; s < 64; ++s)
    {
        rig.run (kStep, kStep);
        const float side = rig.probe().panSide();
        left += side < 0.0f ? 1 : 0;
        alternations += side != previous ? 1 : 0;
        previous = side;
    }
    EXPECT_GT (left, 16);
    EXPECT_LT (left, 48);
    EXPECT_LT (alternations, 60) << "random sides, not strict alternation";
}

// PAN collapses the pair to mono and places it by an equal-power law, blending by |panPos|;
// "Width" 0 leaves the stereo image untouched.
TEST (EngineToneLanes, PanPlacesTheMonoSum)
{
    const auto in = testSignal (4 * (size_t) kStep);
    const auto untouched = renderWith ({ { kal::panLane, 0.0f, 0.0f } }, in);
    EXPECT_EQ (untouched.left, in.left);
    EXPECT_EQ (untouched.right, in.right);

    Rig rig;
    rig.light (kal::panLane);
    rig.knobs (kal::panLane, 100.0f, 0.0f);
    rig.prepare();
    const auto dc = constantSignal (kStep, 0.6f, 0.2f);
    for (int s = 0; s < 4; ++s)
    {
        const auto out = rig.render (dc, kStep);
        const double pos = rig.probe().panPosition();
        EXPECT_GT (std::abs (pos), 0.99) << "step " << s;
        EXPECT_EQ (pos < 0.0, s % 2 == 0) << "step " << s;

        const double theta = (pos + 1.0) * kPi / 4.0;
        const double a = std::abs (pos);
        const double mono = 0.4;
        EXPECT_NEAR (out.left.back(), (1.0 - a) * 0.6 + a * std::sqrt (2.0) * mono * std::cos (theta), 1e-5);
        EXPECT_NEAR (out.right.back(), (1.0 - a) * 0.2 + a * std::sqrt (2.0) * mono * std::sin (theta), 1e-5);
    }
}

//==============================================================================
// ECHO time: 1/16, 1/8, 1/8 dotted, 1/4 or 1/2 beat; at 30 BPM the longest, 4 s, still fits.
// With no feedback a lit step gives one repeat at 0.8, on its own side, D samples later.
TEST (EngineEcho, SingleRepeatAfterTheEchoTime)
{
    struct Case
    {
        float a;
        double bpm;
        size_t delay;
    };
    for (const Case c : { Case { 0.0f, kBpm, 4096 }, Case { 25.0f, kBpm, 8192 }, Case { 50.0f, kBpm, 12288 },
                          Case { 75.0f, kBpm, 16384 }, Case { 100.0f, kBpm, 32768 }, Case { 100.0f, 30.0, 192000 } })
    {
        const size_t at = 3000, n = at + c.delay + 2000;
        Stereo in (n);
        in.left[at] = 1.0f;
        const auto out = renderWith ({ { kal::echoLane, c.a, 0.0f, 0b1u } }, in, c.bpm, 4096);

        SCOPED_TRACE (::testing::Message() << "Time " << c.a << " at " << c.bpm << " BPM");
        EXPECT_NEAR (out.left[at + c.delay], 0.8, 1e-5);
        EXPECT_EQ (out.left[at], 1.0f);
        double elsewhere = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            if (i != at && i != at + c.delay)
                elsewhere = std::max (elsewhere, (double) std::abs (out.left[i]));
            elsewhere = std::max (elsewhere, (double) std::abs (out.right[i]));
        }
        EXPECT_LT (elsewhere, 1e-6);
    }
}

// At full feedback the repeats change sides and each carries 0.9 of the one before (the tone
// filter smears but keeps the sum); a centred signal stays centred.
TEST (EngineEcho, PingPongFeedback)
{
    const size_t at = 3000, d = 4096, n = at + 6 * d;
    Stereo in (n);
    in.left[at] = 1.0f;
    const auto out = renderWith ({ { kal::echoLane, 0.0f, 100.0f, 0b1u } }, in);

    auto sum = [&] (const std::vector<float>& x, size_t from)
    {
        double s = 0.0;
        for (size_t i = from; i < from + 2000; ++i)
            s += x[i];
        return s;
    };
    for (int repeat = 1; repeat <= 5; ++repeat)
    {
        const size_t from = at + (size_t) repeat * d;
        const bool onLeft = repeat % 2 == 1;
        const double expected = 0.8 * std::pow (0.9, repeat - 1);
        EXPECT_NEAR (sum (onLeft ? out.left : out.right, from), expected, 1e-4) << "repeat " << repeat;
        EXPECT_NEAR (sum (onLeft ? out.right : out.left, from), 0.0, 1e-6) << "repeat " << repeat;
    }
    EXPECT_NEAR (out.left[at + d], 0.8, 1e-5) << "the first repeat is not filtered";

    Stereo centred (n);
    centred.left[at] = centred.right[at] = 1.0f;
    const auto both = renderWith ({ { kal::echoLane, 0.0f, 100.0f, 0b1u } }, centred);
    EXPECT_EQ (both.left, both.right);
}
