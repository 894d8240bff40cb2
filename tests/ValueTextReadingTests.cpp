// Reading value texts back: what a host's text entry and the knobs' value boxes turn a typed
// text into. Every parameter reads the texts it shows; text that does not read leaves the
// value where it was.

#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "UiKitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
using Select = std::function<juce::RangedAudioParameter& (kal::MorphParameters&)>;

Select lane (int index, int knob)
{
    return [=] (kal::MorphParameters& p) -> juce::RangedAudioParameter& { return p.lanes[(size_t) index].knob (knob); };
}

const Select steps = [] (kal::MorphParameters& p) -> juce::RangedAudioParameter& { return p.pattern.steps; };
const Select rate = [] (kal::MorphParameters& p) -> juce::RangedAudioParameter& { return p.pattern.rate; };
const Select swing = [] (kal::MorphParameters& p) -> juce::RangedAudioParameter& { return p.pattern.swing; };
const Select output = [] (kal::MorphParameters& p) -> juce::RangedAudioParameter& { return p.master.output; };
const Select gainMatch = [] (kal::MorphParameters& p) -> juce::RangedAudioParameter& { return p.master.gainMatch; };

float plainOf (const juce::RangedAudioParameter& param, float normalised)
{
    return param.convertFrom0to1 (normalised);
}

// Where the value stands before each text is read: away from the lower end (and a switch on),
// so that a text that wrongly reads as 0 or as the lowest choice shows.
float startingPlain (const juce::RangedAudioParameter& param)
{
    const auto& range = param.getNormalisableRange();
    return range.snapToLegalValue (range.start + 0.63f * (range.end - range.start));
}
} // namespace

TEST (ValueTextReading, EachParameterReadsItsTextsAndLeavesTheValueOnFailure)
{
    struct Case
    {
        Select param;
        const char* text;
        std::optional<float> plain; // nothing: the value stays where it was
        float tolerance = 0.0f;
    };
    const std::optional<float> unchanged;
    const Case cases[] = {
        // Pattern length: whole numbers; the unit makes an out-of-range number its nearest end.
        { steps, "16", 16.0f }, { steps, " 24 ", 24.0f }, { steps, "16 steps", 16.0f }, { steps, "40 steps", 32.0f },
        { steps, "40", unchanged }, { steps, "banana", unchanged }, { steps, "3 apples", unchanged }, { steps, "", unchanged },
        // Step size: the choice texts.
        { rate, "1/32", 2.0f }, { rate, "1 / 8", 0.0f }, { rate, "1/64", unchanged }, { rate, "16", unchanged },
        // Percent.
        { swing, "50 %", 50.0f }, { swing, "12.5%", 12.5f }, { swing, "50", 50.0f }, { swing, "150%", 100.0f },
        { swing, "-5%", 0.0f }, { swing, "150", unchanged }, { swing, "50 dB", unchanged }, { swing, "%", unchanged },
        // Output in dB.
        { output, "-3 dB", -3.0f }, { output, "-3dB", -3.0f }, { output, "+6", 6.0f }, { output, "-40 dB", -24.0f },
        { output, "-40", unchanged }, { output, "3 apples", unchanged },
        // Switches.
        { gainMatch, "On", 1.0f }, { gainMatch, "off", 0.0f }, { gainMatch, "yes", 1.0f }, { gainMatch, "banana", unchanged },
        // REPEAT: slice names.
        { lane (0, 0), "1/16", 40.0f }, { lane (0, 0), "1/128", 100.0f }, { lane (0, 0), "1/3", unchanged },
        { lane (0, 1), "20%", 20.0f }, { lane (0, 1), "20", 20.0f }, { lane (0, 1), "120%", 100.0f },
        { lane (0, 1), "120", unchanged },
        // REVERSE: 1, 2 or 4 steps; edge fade in ms.
        { lane (1, 0), "2 steps", 50.0f }, { lane (1, 0), "1 step", 0.0f }, { lane (1, 0), "4", 100.0f },
        { lane (1, 0), "9 steps", 100.0f }, { lane (1, 0), "9", unchanged },
        { lane (1, 1), "20 ms", 48.7f }, { lane (1, 1), "1ms", 0.0f }, { lane (1, 1), "20 Hz", unchanged },
        // SHUFFLE.
        { lane (2, 0), "1 step", 0.0f }, { lane (2, 0), "8 steps", 46.7f }, { lane (2, 0), "16 steps", 100.0f },
        // TAPE: curve and direction.
        { lane (3, 0), "1.4x", 40.7f }, { lane (3, 0), "3.0x", 100.0f }, { lane (3, 0), "9x", 100.0f },
        { lane (3, 0), "9", unchanged }, { lane (3, 1), "Start", 100.0f }, { lane (3, 1), "stop", 0.0f },
        { lane (3, 1), "go", unchanged },
        // PITCH: whole semitones.
        { lane (4, 0), "+7 st", 64.6f }, { lane (4, 0), "+7st", 64.6f }, { lane (4, 0), "-12", 25.0f },
        { lane (4, 0), "0 st", 50.0f }, { lane (4, 0), "+30 st", 100.0f }, { lane (4, 0), "+30", unchanged },
        // GRAIN: ms on an exponential scale, seconds too.
        { lane (5, 0), "100 ms", 71.5f }, { lane (5, 0), "0.1 s", 71.5f }, { lane (5, 0), "5 ms", 0.0f },
        { lane (5, 0), "5", unchanged },
        // FILTER: "Open", or a low- or high-pass corner; the prefix is the unit.
        { lane (6, 0), "HP 500", 78.7f }, { lane (6, 0), "hp500", 78.7f }, { lane (6, 0), "LP 2k", 25.9f },
        { lane (6, 0), "lp 2000 Hz", 25.9f }, { lane (6, 0), "Open", 50.0f }, { lane (6, 0), "HP 50k", 100.0f },
        { lane (6, 0), "LP 20k", 48.0f }, { lane (6, 0), "HP 10", 52.1f }, { lane (6, 0), "LP 0", 0.0f },
        { lane (6, 0), "500", unchanged }, { lane (6, 0), "BP 500", unchanged }, { lane (6, 0), "HP", unchanged },
        // CRUSH: bits and the held sample rate.
        { lane (7, 0), "8 bit", 57.1f }, { lane (7, 0), "1 bit", 100.0f }, { lane (7, 1), "24.0 kHz", 10.1f },
        { lane (7, 1), "24000 Hz", 10.1f }, { lane (7, 1), "48k", 0.0f }, { lane (7, 1), "1.5 kHz", 100.0f },
        { lane (7, 1), "100 kHz", 0.0f }, { lane (7, 1), "100", unchanged },
        // RING.
        { lane (8, 0), "120 Hz", 33.3f }, { lane (8, 0), "1.92k", 100.0f }, { lane (8, 0), "5000", unchanged },
        // GATE: open share and edge time.
        { lane (9, 0), "50%", 47.4f }, { lane (9, 0), "2%", 0.0f }, { lane (9, 1), "15 ms", 49.2f },
        { lane (9, 1), "0 ms", 0.0f }, { lane (9, 1), "0", 0.0f },
        // ECHO: note values and feedback.
        { lane (10, 0), "1/8D", 50.0f }, { lane (10, 0), "1/8d", 50.0f }, { lane (10, 0), "1/4", 75.0f },
        { lane (10, 0), "1/3", unchanged }, { lane (10, 1), "45%", 50.0f }, { lane (10, 1), "95", unchanged },
        // PAN.
        { lane (11, 0), "80 %", 80.0f }, { lane (11, 1), "Random", 100.0f }, { lane (11, 1), "alternate", 0.0f },
        { lane (11, 1), "left", unchanged },
    };

    MorphProcessor p;
    for (const auto& c : cases)
    {
        auto& param = c.param (p.parameters);
        SCOPED_TRACE (::testing::Message() << param.getParameterID() << " \"" << c.text << "\"");
        const float before = startingPlain (param);
        kal::setPlain (param, before);

        // A host's text entry.
        const float read = plainOf (param, param.getValueForText (c.text));
        EXPECT_NEAR (read, c.plain.value_or (before), 0.051f);

        // The plain function the renderer uses.
        const auto plain = kal::plainValueForText (param, c.text);
        ASSERT_EQ (plain.has_value(), c.plain.has_value());
        if (plain)
        {
            EXPECT_NEAR (param.getNormalisableRange().snapToLegalValue (*plain), *c.plain, 0.051f);
        }

        EXPECT_FLOAT_EQ (kaltest::plain (p, param), before) << "reading a text changes no value by itself";
    }
}

// Every text a parameter shows, at every step of its range, reads back to a value that shows
// the same text.
TEST (ValueTextReading, EveryShownTextReadsBackToItself)
{
    MorphProcessor p;
    for (auto* base : p.getParameters())
    {
        auto& param = *dynamic_cast<juce::RangedAudioParameter*> (base);
        const auto& range = param.getNormalisableRange();
        const float step = range.interval > 0.0f ? range.interval : 1.0f;
        const int count = (int) std::lround ((range.end - range.start) / step);
        int mismatches = 0;
        for (int i = 0; i <= count && mismatches < 5; ++i)
        {
            const auto text = param.getText (range.convertTo0to1 (range.start + (float) i * step), 0);
            const auto back = param.getText (param.getValueForText (text), 0);
            if (back != text)
                ++mismatches;
            EXPECT_EQ (back, text) << param.getParameterID() << " at step " << i;
        }
    }
}

TEST (ValueTextReading, OnlyTheLayoutsParametersHaveAReader)
{
    juce::AudioParameterFloat foreign (juce::ParameterID { "swing", 1 }, "Swing", 0.0f, 100.0f, 0.0f);
    EXPECT_FALSE (kal::plainValueForText (foreign, "50%").has_value());
}

// The knobs' value boxes go through the parameter's text reading: a typed text moves the
// parameter (the host is told), a text that does not read leaves it and shows its text again.
TEST (ValueTextReading, KnobValueBoxTakesTypedTexts)
{
    MorphProcessor p;
    auto& cutoff = p.parameters.lanes[kal::filterLane].a;
    kal::setPlain (cutoff, 30.0f);

    ui::Knob knob (cutoff, "Cutoff", juce::Colours::green, false);
    knob.setBounds (0, 0, 127, 104);
    juce::Label* box = nullptr;
    for (auto* child : knob.slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);

    kittest::HostLog host (cutoff);
    box->setText ("hp500", juce::sendNotificationSync);
    EXPECT_NEAR (cutoff.get(), 78.7f, 0.051f);
    EXPECT_EQ (box->getText(), cutoff.getCurrentValueAsText());
    EXPECT_FALSE (host.values.empty()) << "the host hears of a typed value";

    box->setText ("banana", juce::sendNotificationSync);
    EXPECT_NEAR (cutoff.get(), 78.7f, 0.051f);
    EXPECT_EQ (box->getText(), cutoff.getCurrentValueAsText());
}
