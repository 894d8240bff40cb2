#include "SoundSetup.h"

#include "Failure.h"

#include <cmath>
#include <cstdio>

namespace render
{
namespace
{
constexpr juce::int64 kMaxStateFileBytes = 16 * 1024 * 1024;

std::optional<int> wholeNumber (const juce::String& text)
{
    const auto value = parseNumber (text);
    if (! value || *value != std::floor (*value) || std::abs (*value) > 1.0e9)
        return std::nullopt;
    return (int) *value;
}

juce::String programRange (MorphProcessor& processor)
{
    return "0.." + juce::String (processor.getNumPrograms() - 1);
}

juce::String laneNames()
{
    juce::StringArray names;
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        names.add (kal::laneInfo (lane).name);
    return names.joinIntoString (", ");
}

int laneIndex (const juce::String& text)
{
    if (const auto index = wholeNumber (text))
    {
        if (*index >= 0 && *index < kal::kNumLanes)
            return *index;
    }
    else
    {
        for (int lane = 0; lane < kal::kNumLanes; ++lane)
            if (text.equalsIgnoreCase (kal::laneInfo (lane).name))
                return lane;
    }
    usageError ("unknown lane " + quoted (text) + " (lanes are 0.." + juce::String (kal::kNumLanes - 1)
                + " or " + laneNames() + ")");
}

uint32_t patternWord (const juce::String& row, const char* laneName)
{
    if (row.length() > kal::kMaxSteps)
        usageError ("pattern row " + quoted (row) + " for " + laneName + " has " + juce::String (row.length())
                    + " steps, at most " + juce::String (kal::kMaxSteps));

    uint32_t word = 0;
    for (int step = 0; step < row.length(); ++step)
    {
        const auto c = row[step];
        if (c == 'x')
            word |= 1u << step;
        else if (c != '.')
            usageError ("malformed pattern row " + quoted (row) + " for " + laneName
                        + ": use 'x' for a lit step and '.' for an unlit one");
    }
    return word;
}

float boolValue (const juce::String& id, const juce::String& text)
{
    const auto lower = text.toLowerCase();
    if (lower == "on" || lower == "true")
        return 1.0f;
    if (lower == "off" || lower == "false")
        return 0.0f;

    const auto value = parseNumber (text);
    if (! value)
        usageError ("value " + quoted (text) + " for " + quoted (id) + " is not a number (use 0 or 1, off or on)");
    if (*value != 0.0 && *value != 1.0)
        usageError ("value " + quoted (text) + " for " + quoted (id) + " is outside 0..1 (use 0 or 1, off or on)");
    return (float) *value;
}

float choiceValue (const juce::AudioParameterChoice& param, const juce::String& id, const juce::String& text)
{
    const int byName = param.choices.indexOf (text);
    if (byName >= 0)
        return (float) byName;

    const auto choices = " (" + param.choices.joinIntoString (", ") + ")";
    const auto value = parseNumber (text);
    if (! value)
        usageError ("value " + quoted (text) + " for " + quoted (id) + " is not a number or a choice" + choices);
    if (*value < 0.0 || *value > param.choices.size() - 1)
        usageError ("value " + quoted (text) + " for " + quoted (id) + " is outside 0.."
                    + juce::String (param.choices.size() - 1) + choices);
    if (*value != std::floor (*value))
        usageError ("value " + quoted (text) + " for " + quoted (id) + " is not a whole number" + choices);
    return (float) *value;
}

float rangedValue (const juce::RangedAudioParameter& param, const juce::String& id, const juce::String& text)
{
    const auto value = parseNumber (text);
    if (! value)
        usageError ("value " + quoted (text) + " for " + quoted (id) + " is not a number");

    const auto& range = param.getNormalisableRange();
    if (*value < range.start || *value > range.end)
        usageError ("value " + quoted (text) + " for " + quoted (id) + " is outside " + plainNumber (range.start)
                    + ".." + plainNumber (range.end));
    if (dynamic_cast<const juce::AudioParameterInt*> (&param) != nullptr && *value != std::floor (*value))
        usageError ("value " + quoted (text) + " for " + quoted (id) + " is not a whole number");
    return (float) *value;
}

float plainValueFor (juce::RangedAudioParameter& param, const juce::String& id, const juce::String& text)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
        return boolValue (id, text);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
        return choiceValue (*choice, id, text);
    return rangedValue (param, id, text);
}

float plainDefault (juce::RangedAudioParameter& param)
{
    return param.convertFrom0to1 (param.getDefaultValue());
}

juce::String describeRange (juce::RangedAudioParameter& param)
{
    const auto def = plainDefault (param);
    if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
        return "0..1 (off/on), default " + juce::String (def > 0.5f ? "1 (on)" : "0 (off)");

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
    {
        juce::StringArray items;
        for (int i = 0; i < choice->choices.size(); ++i)
            items.add (juce::String (i) + " = " + choice->choices[i]);
        const int index = juce::roundToInt (def);
        return "0.." + juce::String (choice->choices.size() - 1) + " (" + items.joinIntoString (", ") + "), default "
               + juce::String (index) + " (" + choice->choices[index] + ")";
    }

    const auto& range = param.getNormalisableRange();
    const auto label = param.getLabel();
    const auto unit = label.isEmpty() ? juce::String() : (label == "%" ? "%" : " " + label);
    const auto kind = dynamic_cast<juce::AudioParameterInt*> (&param) != nullptr ? " (whole numbers)" : juce::String();
    return plainNumber (range.start) + ".." + plainNumber (range.end) + unit + kind + ", default "
           + plainNumber (def) + unit;
}

juce::String padded (const juce::String& text, int width)
{
    return text + juce::String::repeatedString (" ", juce::jmax (1, width - text.length()));
}
} // namespace

void applyProgram (MorphProcessor& processor, const juce::String& programText)
{
    int index = -1;
    if (const auto number = wholeNumber (programText))
    {
        index = *number;
    }
    else
    {
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            if (processor.getProgramName (i) == programText)
                index = i;
    }

    if (index < 0 || index >= processor.getNumPrograms())
        usageError ("unknown program " + quoted (programText) + " (programs are " + programRange (processor)
                    + " or their exact names, see --list)");

    processor.setCurrentProgram (index);
}

void applyStateFile (MorphProcessor& processor, const juce::File& file)
{
    const auto name = quoted (file.getFullPathName());
    if (file.isDirectory())
        fileError ("state file " + name + " is a folder");
    if (! file.existsAsFile())
        fileError ("state file " + name + " does not exist");
    if (file.getSize() > kMaxStateFileBytes)
        fileError ("state file " + name + " is too large to be a state (" + juce::String (file.getSize()) + " bytes)");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        fileError ("cannot read state file " + name);

    // The processor ignores a state it cannot use; the renderer refuses it instead, so that a
    // wrong file does not silently render the wrong sound.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.apvts.state.getType().toString()))
        fileError ("state file " + name + " was rejected: it is not a TAVRO Kaleidomorph state");

    processor.setStateInformation (data.getData(), (int) data.getSize());
}

void applySetting (MorphProcessor& processor, const Assignment& setting)
{
    auto* param = processor.apvts.getParameter (setting.key);
    if (param == nullptr)
        usageError ("unknown parameter ID " + quoted (setting.key) + " (see --list)");

    const float plain = plainValueFor (*param, setting.key, setting.value);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

void applyPattern (MorphProcessor& processor, const Assignment& pattern)
{
    const int lane = laneIndex (pattern.key);
    const auto word = patternWord (pattern.value, kal::laneInfo (lane).name);
    processor.pattern[(size_t) lane].store (word);
}

void applySound (MorphProcessor& processor, const Options& options)
{
    if (options.program.isNotEmpty())
        applyProgram (processor, options.program);
    if (options.stateFile.isNotEmpty())
        applyStateFile (processor, juce::File::getCurrentWorkingDirectory().getChildFile (options.stateFile));
    for (const auto& setting : options.settings)
        applySetting (processor, setting);
    for (const auto& pattern : options.patterns)
        applyPattern (processor, pattern);
}

void printCatalogue (MorphProcessor& processor, std::ostream& out)
{
    out << "Programs (--program NUMBER or NAME; a new instance starts on 1):\n";
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        out << "  " << padded (juce::String (i), 4) << processor.getProgramName (i) << "\n";

    out << "\nParameters (--set ID=VALUE, plain values in the parameter's units):\n";
    for (auto* base : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (base))
            out << "  " << padded (param->getParameterID(), 12) << padded (param->getName (64), 20)
                << describeRange (*param) << "\n";

    out << "\nLanes (--pattern LANE=ROW, LANE by name or index, ROW of 'x' and '.', up to "
        << kal::kMaxSteps << " steps):\n";
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        const auto& info = kal::laneInfo (lane);
        const auto& knobs = processor.parameters.lanes[(size_t) lane];
        out << "  " << padded (juce::String (lane), 4) << padded (info.name, 9) << "knob A " << info.aName << " ("
            << knobs.a.getParameterID() << "), knob B " << info.bName << " (" << knobs.b.getParameterID() << ")\n";
    }
}

juce::String fileNameSlug (const juce::String& name)
{
    juce::String slug;
    bool pendingDash = false;
    for (auto c : name.toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c))
        {
            if (pendingDash && slug.isNotEmpty())
                slug << '-';
            slug << juce::String::charToString (c);
            pendingDash = false;
        }
        else
        {
            pendingDash = true;
        }
    }
    return slug;
}
} // namespace render
