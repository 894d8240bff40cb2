// The knob laws: each inverse undoes its forward law, and where a knob is read in two units
// (the engine's seconds, samples or fractions against the text's milliseconds or whole percent)
// the two agree within what the text shows, over the whole travel.

#include "dsp/KnobLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
namespace knob = kal::knob;

// The fractions a knob takes: every 0.1 step of its parameter, and points between the steps
// (chaos wobble moves a knob off the steps).
std::vector<float> travel()
{
    std::vector<float> xs;
    for (int k = 0; k <= 1000; ++k)
        xs.push_back (knob::fractionOf (0.1f * (float) k));
    for (int k = 0; k < 997; ++k)
        xs.push_back ((float) k / 997.0f + 0.0003f);
    return xs;
}
} // namespace

TEST (KnobLaws, ContinuousInversesUndoTheirLaws)
{
    struct Law
    {
        const char* name;
        std::function<double (float)> forward;
        std::function<double (double)> inverse;
        float from = 0.0f, to = 1.0f;
    };
    const Law laws[] = {
        { "reverse smooth ms", knob::reverse::smoothMs, knob::reverse::smoothFraction },
        { "tape curve", knob::tape::curve, knob::tape::curveFraction },
        { "grain size ms", knob::grain::sizeMs, knob::grain::sizeFraction },
        { "filter low-pass Hz", knob::filter::cutoffHz, knob::filter::lowPassFraction, 0.0f, 0.4999f },
        { "filter high-pass Hz", knob::filter::cutoffHz, knob::filter::highPassFraction, 0.5f, 1.0f },
        { "ring Hz", knob::ring::frequencyHz, knob::ring::frequencyFraction },
        { "gate shape ms", knob::gate::shapeMs, knob::gate::shapeFraction },
    };
    for (const auto& law : laws)
        for (const float x : travel())
        {
            if (x < law.from || x > law.to)
                continue;
            ASSERT_NEAR (law.inverse (law.forward (x)), (double) x, 1.0e-9) << law.name << " at " << x;
        }
}

TEST (KnobLaws, ChoicePositionsSelectTheirOwnChoice)
{
    for (int i = 0; i < knob::repeat::kRates; ++i)
        EXPECT_EQ (knob::repeat::rateIndex ((float) knob::repeat::rateFraction (i)), i);
    for (int i = 0; i < knob::echo::kTimes; ++i)
        EXPECT_EQ (knob::echo::timeIndex ((float) knob::echo::timeFraction (i)), i);
    for (int i = 0; i <= knob::reverse::kMaxLengthIndex; ++i)
        EXPECT_EQ (knob::reverse::lengthIndex ((float) knob::reverse::stepsFraction (i)), i);
    for (int n = 1; n <= knob::shuffle::kMaxRange; ++n)
        EXPECT_EQ (knob::shuffle::rangeSteps ((float) knob::shuffle::rangeFraction (n)), n);
    for (int st = -24; st <= 24; ++st)
        EXPECT_EQ (knob::pitch::semitones ((float) knob::pitch::semitonesFraction (st)), (float) st);
    for (int bits = knob::crush::kMinBits; bits <= knob::crush::kMaxBits; ++bits)
        EXPECT_EQ (knob::crush::bits ((float) knob::crush::bitsFraction (bits)), bits);
    for (int hold = 0; hold <= knob::crush::kMaxHold; ++hold)
        EXPECT_EQ (knob::crush::hold ((float) knob::crush::holdFraction (hold)), hold);
    for (const bool upper : { false, true })
        EXPECT_EQ (knob::upperHalf ((float) knob::switchFraction (upper)), upper);

    // The position a parameter step lands on still selects the choice after the 0.1 rounding.
    for (int st = -24; st <= 24; ++st)
    {
        const double position = std::round (knob::positionOf (knob::pitch::semitonesFraction (st)) * 10.0) / 10.0;
        EXPECT_EQ (knob::pitch::semitones (knob::fractionOf ((float) position)), (float) st) << st;
    }
}

TEST (KnobLaws, TheTwoUnitsOfAKnobAgreeWithinWhatTheTextShows)
{
    constexpr double sampleRate = 48000.0;
    struct Pair
    {
        const char* name;
        std::function<double (float)> engine; // in the text's unit
        std::function<double (float)> text;
        double resolution;                     // what the text shows apart
    };
    const Pair pairs[] = {
        { "reverse smooth", [] (float b) { return 1000.0 * knob::reverse::smoothSeconds (b); }, knob::reverse::smoothMs, 1.0e-9 },
        { "grain size", [] (float a) { return 1000.0 * knob::grain::sizeSeconds (a); }, knob::grain::sizeMs, 1.0e-9 },
        { "gate shape", [] (float b) { return 1000.0 * knob::gate::shapeSamples (b, sampleRate) / sampleRate; },
          knob::gate::shapeMs, 1.0e-9 },
        // Whole percent in the text, rounded from float arithmetic: within half a percent of the
        // engine's fraction, give or take the float's own rounding.
        { "gate open", [] (float a) { return 100.0 * knob::gate::openFraction (a); },
          [] (float a) { return (double) knob::gate::openPercent (a); }, 0.5 + 1.0e-4 },
        { "echo feedback", [] (float b) { return 100.0 * (double) knob::echo::feedback (b); },
          [] (float b) { return (double) knob::echo::feedbackPercent (b); }, 0.5 + 1.0e-4 },
        // The rate the text shows is the one the engine's sample hold gives at 48 kHz.
        { "crush rate", [] (float b) { return sampleRate / (knob::crush::hold (b) + 1); }, knob::crush::rateHz, 1.0e-9 },
    };
    for (const auto& pair : pairs)
        for (const float x : travel())
            ASSERT_NEAR (pair.engine (x), pair.text (x), pair.resolution + 1.0e-9) << pair.name << " at " << x;
}
