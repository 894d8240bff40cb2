/*
 * Creates the plug-in's parameters, each paired with a function that parses its own display text.
 * The add... helpers build a parameter, give it to the layout and return a reference, and the
 * MorphParameters constructor calls them in the order hosts will see. Text typed by a user goes
 * through the parameter's reader to a plain value, then through its range to the 0..1 value that
 * hosts use. setPlain and plainValueForText are the way in for code that works with plain values.
 */
#include "Parameters.h"

#include "ValueTexts.h"

#include <functional>
#include <utility>

namespace kal
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using TextReader = std::function<std::optional<float> (const juce::String&)>;

// What every parameter of the layout has besides JUCE's own: the way back from its texts.
class ReadsItsTexts
{
public:
    virtual ~ReadsItsTexts() = default;
    // Empty when the text does not read, so a caller can tell a failure from a real value of 0.
    virtual std::optional<float> plainValueFor (const juce::String& text) const = 0;
};

// A JUCE parameter that reads back what it shows. A text that does not read (from a host's
// text entry or a knob's value box) leaves the value where it is instead of sending it to an end.
template <typename Base>
class Readable final : public Base,
                       public ReadsItsTexts
{
public:
    // The reader comes first and is kept here; the other arguments go on unchanged to the
    // constructor of the JUCE base class.
    template <typename... Args>
    explicit Readable (TextReader readerToUse, Args&&... args)
        : Base (std::forward<Args> (args)...), reader (std::move (readerToUse))
    {
    }

    std::optional<float> plainValueFor (const juce::String& text) const override { return reader (text); }

    // JUCE expects a normalised value from this call, so the plain one goes through the
    // parameter's range: a swing text read as 50 returns 0.5.
    float getValueForText (const juce::String& text) const override
    {
        const auto plain = reader (text);
        // JUCE's concrete parameter classes override getValue() as a private member, so the call
        // has to go through the common base, where it is accessible.
        const juce::RangedAudioParameter& self = *this;
        return plain ? self.convertTo0to1 (*plain) : self.getValue();
    }

private:
    TextReader reader;
};

// The layout takes ownership of the new parameter. The returned reference stays valid because
// moving the unique_ptr leaves the object itself where it is on the heap.
template <typename Param, typename... Args>
Param& add (Layout& layout, TextReader reader, Args&&... args)
{
    auto param = std::make_unique<Readable<Param>> (std::move (reader), std::forward<Args> (args)...);
    // Taken before the move below, which leaves param empty.
    auto& ref = *param;
    layout.add (std::move (param));
    return ref;
}

// Adapts a reader of whole numbers or switches to the float form that the parameters store; a bool
// becomes 0 or 1. Number is named at the call because it cannot be deduced from a lambda.
template <typename Number>
TextReader plainOf (std::function<std::optional<Number> (const juce::String&)> read)
{
    return [read = std::move (read)] (const juce::String& text) -> std::optional<float>
    {
        // The test that follows asks whether a value was read, not whether it is nonzero, so a
        // text for 0 or "off" still counts.
        const auto value = read (text);
        return value ? std::optional<float> ((float) *value) : std::nullopt;
    };
}

// Steps of 0.1 with a skew of 1, so knob travel and value are proportional.
const juce::NormalisableRange<float> kPercentRange (0.0f, 100.0f, 0.1f, 1.0f);
const juce::NormalisableRange<float> kOutputRange (-24.0f, 24.0f, 0.1f, 1.0f);
constexpr int kMinSteps = 4;

// The reader gets the same limits as the parameter; change them together, or texts and knob would
// disagree about the valid lengths.
juce::AudioParameterInt& addSteps (Layout& layout)
{
    return add<juce::AudioParameterInt> (
        layout, plainOf<int> ([] (const juce::String& t) { return text::stepsFromText (t, kMinSteps, kMaxSteps); }),
        juce::ParameterID { paramID::steps, 1 }, "Steps", kMinSteps, kMaxSteps, 16);
}

// The default index 1 stands for 0.25 beats per step in kRateBeats. The choices must keep the
// order of that table.
juce::AudioParameterChoice& addRate (Layout& layout)
{
    const juce::StringArray choices (kRateNames.data(), (int) kRateNames.size());
    // The lambda copies the choices, since it goes on being called after this function's local
    // array is gone.
    return add<juce::AudioParameterChoice> (
        layout, plainOf<int> ([choices] (const juce::String& t) { return text::choiceFromText (choices, t); }),
        juce::ParameterID { paramID::rate, 1 }, "Step Size", choices, 1);
}

juce::AudioParameterFloat& addPercent (Layout& layout, const char* id, const char* name, float def)
{
    return add<juce::AudioParameterFloat> (
        layout, text::percentFromText, juce::ParameterID { id, 1 }, name, kPercentRange, def,
        juce::AudioParameterFloatAttributes().withLabel ("%").withStringFromValueFunction (text::percent));
}

// Turns the capitals of the lane table into a host-friendly name: "REPEAT" becomes "Repeat", and
// with its knob A the parameter is called "Repeat Rate".
juce::String laneTitle (int lane)
{
    const juce::String name (laneInfo (lane).name);
    return name.substring (0, 1) + name.substring (1).toLowerCase();
}

// Knob 0 is A and any other number is B. The default tables hold fractions, while the parameter
// runs from 0 to 100, so 0.60 becomes a default of 60.
juce::AudioParameterFloat& addLaneKnob (Layout& layout, int lane, int knob)
{
    const auto& info = laneInfo (lane);
    const auto index = (size_t) lane;
    const float def = 100.0f * (knob == 0 ? kDefA : kDefB)[index];
    // Both lambdas hold the lane and knob numbers by value, as the parameter keeps them for its
    // whole life.
    auto shown = [lane, knob] (float value, int) { return text::laneKnob (lane, knob, value); };
    auto read = [lane, knob] (const juce::String& t) { return text::laneKnobFromText (lane, knob, t); };
    return add<juce::AudioParameterFloat> (
        layout, read, juce::ParameterID { (knob == 0 ? paramID::laneA : paramID::laneB)[index], 1 },
        laneTitle (lane) + " " + (knob == 0 ? info.aName : info.bName), kPercentRange, def,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (shown));
}

// A Lane consists of references, which cannot be bound later, so the whole array has to be built
// in one expression; the index pack expands to one entry for each lane.
template <size_t... lane>
std::array<MorphParameters::Lane, kNumLanes> addLanes (Layout& layout, std::index_sequence<lane...>)
{
    // A braced list is evaluated in order: lane by lane, knob A before knob B.
    return { { MorphParameters::Lane { addLaneKnob (layout, (int) lane, 0), addLaneKnob (layout, (int) lane, 1) }... } };
}

juce::AudioParameterFloat& addOutput (Layout& layout)
{
    return add<juce::AudioParameterFloat> (
        layout, [] (const juce::String& t) { return text::decibelsFromText (t, kOutputRange.start, kOutputRange.end); },
        juce::ParameterID { paramID::output, 1 }, "Output", kOutputRange, 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (text::decibels));
}

juce::AudioParameterBool& addSwitch (Layout& layout, const char* id, const char* name)
{
    return add<juce::AudioParameterBool> (layout, plainOf<bool> (text::switchFromText), juce::ParameterID { id, 1 },
                                          name, false);
}
} // namespace

//==============================================================================
MorphParameters::MorphParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
    : pattern { addSteps (layout), addRate (layout), addPercent (layout, paramID::swing, "Swing", 0.0f) },
      random { addPercent (layout, paramID::chaos, "Chaos", 0.0f) },
      lanes (addLanes (layout, std::make_index_sequence<kNumLanes>())),
      master { addPercent (layout, paramID::mix, "Mix", 100.0f), addOutput (layout),
               addSwitch (layout, paramID::gainMatch, "Gain Match"), addSwitch (layout, paramID::compare, "Compare (Dry)") }
{
}

// The range limits and snaps the plain value before it is normalised. For the output parameter, 0
// dB lies halfway between -24 and 24 and is sent as 0.5.
void setPlain (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

std::optional<float> plainValueForText (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // ReadsItsTexts is no relative of the JUCE parameter classes; the two meet only in Readable.
    // Crossing from one to the other therefore takes a dynamic_cast, which gives null for a
    // foreign parameter.
    if (const auto* readable = dynamic_cast<const ReadsItsTexts*> (&parameter))
        return readable->plainValueFor (text);
    return std::nullopt;
}
} // namespace kal
