#include "SettingTexts.h"

#include "CommandLine.h"
#include "Failure.h"

#include <cmath>
#include <optional>

namespace render
{
namespace
{
// More texts than this and a parameter is described by its two ends.
constexpr int kMostTextsListed = 6;

juce::String textAt (const juce::RangedAudioParameter& param, float plain)
{
    return param.getText (param.convertTo0to1 (plain), 64);
}

// Every text the parameter shows, in the order of its travel, when there are only a few.
std::optional<juce::StringArray> everyText (const juce::RangedAudioParameter& param)
{
    const auto& range = param.getNormalisableRange();
    if (range.interval <= 0.0f)
        return std::nullopt;

    juce::StringArray texts;
    const long lastPosition = std::lround ((range.end - range.start) / range.interval);
    for (long position = 0; position <= lastPosition; ++position)
    {
        texts.addIfNotAlreadyThere (textAt (param, range.start + (float) position * range.interval));
        if (texts.size() > kMostTextsListed)
            return std::nullopt;
    }
    return texts;
}

// "1/8, 1/16 or 1/32".
juce::String alternatives (const juce::StringArray& texts)
{
    if (texts.size() < 2)
        return texts.joinIntoString ("");
    juce::StringArray allButLast (texts);
    allButLast.remove (texts.size() - 1);
    return allButLast.joinIntoString (", ") + " or " + texts[texts.size() - 1];
}

// What a plain number means for a parameter on the command line. Saved scripts set lane knobs
// by their position, choices by index and switches by 0 or 1, so those meanings stay.
enum class PlainNumber
{
    knobPosition,
    choiceIndex,
    switchState,
    wholeNumber,
    shownUnit
};

bool isLaneKnob (MorphProcessor& processor, const juce::RangedAudioParameter& param)
{
    for (const auto& lane : processor.parameters.lanes)
        if (&param == &lane.a || &param == &lane.b)
            return true;
    return false;
}

PlainNumber plainNumberOf (MorphProcessor& processor, const juce::RangedAudioParameter& param)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
        return PlainNumber::switchState;
    if (dynamic_cast<const juce::AudioParameterChoice*> (&param) != nullptr)
        return PlainNumber::choiceIndex;
    if (dynamic_cast<const juce::AudioParameterInt*> (&param) != nullptr)
        return PlainNumber::wholeNumber;
    return isLaneKnob (processor, param) ? PlainNumber::knobPosition : PlainNumber::shownUnit;
}

juce::String rangeOfNumbers (const juce::RangedAudioParameter& param)
{
    const auto& range = param.getNormalisableRange();
    return plainNumber (range.start) + ".." + plainNumber (range.end);
}

// "Pitch Semitones takes -24 st .. +24 st, or the knob's position 0..100".
juce::String whatItTakes (PlainNumber kind, const juce::RangedAudioParameter& param)
{
    const auto shown = param.getName (64) + " takes " + shownRange (param);
    switch (kind)
    {
        case PlainNumber::knobPosition: return shown + ", or the knob's position " + rangeOfNumbers (param);
        case PlainNumber::choiceIndex:  return shown + ", or its index " + rangeOfNumbers (param);
        case PlainNumber::switchState:  return shown + ", or 0 or 1";
        case PlainNumber::wholeNumber:  return shown;
        case PlainNumber::shownUnit:    break;
    }
    const auto unit = param.getLabel();
    return unit.isEmpty() ? shown : shown + " (a plain number counts in " + unit + ")";
}

bool takesFractions (PlainNumber kind)
{
    return kind == PlainNumber::knobPosition || kind == PlainNumber::shownUnit;
}

float checkedNumber (PlainNumber kind, const juce::RangedAudioParameter& param, const juce::String& text, double number)
{
    const auto value = "value " + quoted (text) + " for " + quoted (param.getParameterID());
    const auto& range = param.getNormalisableRange();
    if (number < range.start || number > range.end)
        usageError (value + " is outside " + rangeOfNumbers (param) + "; " + whatItTakes (kind, param));
    if (! takesFractions (kind) && number != std::floor (number))
        usageError (value + " is not a whole number; " + whatItTakes (kind, param));
    return (float) number;
}

// A value as it may arrive from a script or a copied text: with its quotes kept ('"HP 500"',
// quoted twice), or with the minus sign of typeset text (U+2212) for a hyphen. No text a
// parameter shows holds a quote, so one matching pair around the whole is taken off.
juce::String plainTyping (const juce::String& text)
{
    const auto typed = text.trim().replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-");
    const auto first = typed[0];
    if (typed.length() >= 2 && (first == '"' || first == '\'') && typed.getLastCharacter() == first)
        return typed.substring (1, typed.length() - 1);
    return typed;
}

// Lower case with no spaces, underscores or dashes: how IDs and names are compared for a hint.
juce::String squeezed (const juce::String& text)
{
    return text.toLowerCase().removeCharacters (" _-\t");
}
} // namespace

juce::String shownRange (const juce::RangedAudioParameter& param)
{
    if (const auto texts = everyText (param))
        return alternatives (*texts);
    const auto& range = param.getNormalisableRange();
    return textAt (param, range.start) + " .. " + textAt (param, range.end);
}

juce::String shownDefault (const juce::RangedAudioParameter& param)
{
    return param.getText (param.getDefaultValue(), 64);
}

float plainValueForSetting (MorphProcessor& processor, const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto kind = plainNumberOf (processor, param);
    const auto value = plainTyping (text);
    if (const auto number = parseNumber (value))
        return checkedNumber (kind, param, text, *number);
    if (const auto plain = kal::plainValueForText (param, value))
        return *plain;
    usageError ("value " + quoted (text) + " for " + quoted (param.getParameterID()) + " cannot be read; "
                + whatItTakes (kind, param));
}

juce::String likelyParameterID (MorphProcessor& processor, const juce::String& typed)
{
    const auto wanted = squeezed (typed);
    if (wanted.isEmpty())
        return {};

    for (auto* base : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (base))
            if (squeezed (param->getParameterID()) == wanted || squeezed (param->getName (64)) == wanted)
                return param->getParameterID();

    // A lane by its name and the knob's letter: "pitch_a".
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        const auto& knobs = processor.parameters.lanes[(size_t) lane];
        const auto name = squeezed (kal::laneInfo (lane).name);
        if (wanted == name + "a")
            return knobs.a.getParameterID();
        if (wanted == name + "b")
            return knobs.b.getParameterID();
    }
    return {};
}
} // namespace render
