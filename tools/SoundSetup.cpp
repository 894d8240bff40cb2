/*
 * Turns the sound options of a command line into calls on the processor, prints the catalogue
 * those options choose from, and makes file name slugs. applySound runs the apply functions in a
 * fixed order on one processor, so a later step works on what an earlier one left. Helpers in the
 * unnamed namespace turn text into an index, a lane or a bit word, and report bad input through
 * usageError or fileError, which throw. Nothing is rolled back: steps done before a failure stay
 * in the processor.
 */
#include "SoundSetup.h"

#include "Failure.h"
#include "SettingTexts.h"

#include <cmath>
#include <cstdio>

namespace render
{
namespace
{
// 16,777,216 bytes; a file of exactly this size still passes. The limit also keeps the size within
// an int, which the casts in applyStateFile need.
constexpr juce::int64 kMaxStateFileBytes = 16 * 1024 * 1024;

// Empty for text that is no number and also for a number with a fraction, so callers then try the
// text as a name. "3" gives 3, "2.5" gives nothing. The 1.0e9 bound keeps the cast within the
// range of int.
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

// A whole number is only ever taken as an index: one out of range goes straight to the error and
// is not compared with the names.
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

// The first character goes to bit 0, so "x..x" gives 1 + 8 = 9, and an empty row gives 0, with no
// step lit. The length is checked first because a shift must stay below 32, so kMaxSteps must not
// exceed 32.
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

// At least one space is added even when the text fills the width, so columns may shift but never
// run together.
juce::String padded (const juce::String& text, int width)
{
    return text + juce::String::repeatedString (" ", juce::jmax (1, width - text.length()));
}

// "  lane6_a    Filter Cutoff     LP 150 .. HP 6.0k, default LP 3.0k", the default on a line
// of its own where the whole would not fit a terminal 80 columns wide.
juce::String parameterLine (const juce::RangedAudioParameter& param)
{
    constexpr int kColumns = 80;
    const auto head = "  " + padded (param.getParameterID(), 11) + padded (param.getName (64), 18);
    const auto range = shownRange (param);
    const auto byDefault = "default " + shownDefault (param);

    const auto line = head + range + ", " + byDefault;
    if (line.length() <= kColumns)
        return line + "\n";
    // Indents by the real length of head, not a fixed column, so the default lines up under the
    // range even after a long name.
    return head + range + ",\n" + juce::String::repeatedString (" ", head.length()) + byDefault + "\n";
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
        // Names must match in case too. The loop does not stop at a match, so of two equal names
        // the later index is used.
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            if (processor.getProgramName (i) == programText)
                index = i;
    }

    // Catches both a name that matched nothing, still -1, and a number outside the list.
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
    // Checked before loading, so an oversized file is never read into memory.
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

    // The parsed XML served only as a check; the processor is given the original binary data.
    processor.setStateInformation (data.getData(), (int) data.getSize());
}

void applySetting (MorphProcessor& processor, const Assignment& setting)
{
    auto* param = processor.apvts.getParameter (setting.key);
    if (param == nullptr)
    {
        const auto likely = likelyParameterID (processor, setting.key);
        const auto hint = likely.isEmpty() ? juce::String() : "did you mean " + quoted (likely) + "? ";
        usageError ("unknown parameter ID " + quoted (setting.key) + " (" + hint + "see --list)");
    }

    // The text is converted before setPlain is called, so a rejected value leaves the parameter as
    // it was.
    kal::setPlain (*param, plainValueForSetting (processor, *param, setting.value));
}

void applyPattern (MorphProcessor& processor, const Assignment& pattern)
{
    // Lane and row are both parsed before the store, so a bad row leaves the lane's pattern
    // unchanged.
    const int lane = laneIndex (pattern.key);
    const auto word = patternWord (pattern.value, kal::laneInfo (lane).name);
    processor.pattern[(size_t) lane].store (word);
}

void applySound (MorphProcessor& processor, const Options& options)
{
    if (options.program.isNotEmpty())
        applyProgram (processor, options.program);
    // A relative path is resolved against the working directory; an absolute one is used as it is.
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

    out << "\nParameters (--set ID=VALUE, VALUE as the editor shows it, e.g. lane4_a=+7st,\n"
           "mix=50%, \"lane6_a=HP 500\"; case and spaces do not matter. A plain number is a\n"
           "lane knob's position 0..100, a choice's index, a switch's 0 or 1, and otherwise\n"
           "counts in the unit shown):\n";
    // Parameters that are not ranged are left out, since parameterLine needs a range and a default
    // to show.
    for (auto* base : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (base))
            out << parameterLine (*param);

    out << "\nLanes (--pattern LANE=ROW; LANE by name or index, ROW of 'x' and '.', up to "
        << kal::kMaxSteps << "):\n";
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        const auto& info = kal::laneInfo (lane);
        const auto& knobs = processor.parameters.lanes[(size_t) lane];
        out << "  " << padded (juce::String (lane), 4) << padded (info.name, 9) << "knob A " << info.aName << " ("
            << knobs.a.getParameterID() << "), knob B " << info.bName << " (" << knobs.b.getParameterID() << ")\n";
    }
}

// A dash is only noted when a separator is met and written before the next letter or digit. Runs
// therefore collapse to one dash and none stands at either end: " A -- b!" gives "a-b". A name
// without letters or digits gives an empty slug.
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
