#pragma once

// The check made on every input of the saved-state fuzzers (the deterministic mutational test
// in the main suite and the optional libFuzzer target): restore the blob, then compare what the
// processor holds with what it held before.

#include "PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kalfuzz
{
// Everything a restore may change: every parameter (normalised and the raw value the audio
// thread reads), the twelve pattern words and the program number.
struct Snapshot
{
    std::vector<float> normalised, raw;
    std::array<uint32_t, kal::kNumLanes> pattern {};
    int program = 0;

    bool operator== (const Snapshot& other) const
    {
        // Compared bit for bit, so that a NaN never compares equal to itself and a change from
        // 0 to -0 still counts as a change.
        auto same = [] (const std::vector<float>& a, const std::vector<float>& b)
        {
            return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
        };
        return same (normalised, other.normalised) && same (raw, other.raw) && pattern == other.pattern
               && program == other.program;
    }
    bool operator!= (const Snapshot& other) const { return ! (*this == other); }
};

inline Snapshot snapshotOf (MorphProcessor& p)
{
    Snapshot s;
    for (auto* param : p.getParameters())
    {
        s.normalised.push_back (param->getValue());
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            if (auto* raw = p.apvts.getRawParameterValue (withID->paramID))
                s.raw.push_back (raw->load());
    }
    for (size_t lane = 0; lane < s.pattern.size(); ++lane)
        s.pattern[lane] = p.pattern[lane].load();
    s.program = p.getCurrentProgram();
    return s;
}

// The pattern words a document asks for: the first twelve comma-separated tokens of "pattern",
// each read as hexadecimal with anything that is not a hex digit skipped, low 32 bits kept.
inline std::array<uint32_t, kal::kNumLanes> patternOf (const juce::XmlElement& xml)
{
    std::array<uint32_t, kal::kNumLanes> words {};
    const auto text = xml.getStringAttribute ("pattern");
    size_t lane = 0;
    uint64_t value = 0;
    bool any = text.isNotEmpty();
    for (auto c : text)
    {
        if (lane >= words.size())
            break;
        if (c == ',')
        {
            words[lane++] = (uint32_t) value;
            value = 0;
            continue;
        }
        const int digit = juce::CharacterFunctions::getHexDigitValue (c);
        if (digit >= 0)
            value = (value << 4) | (uint64_t) digit;
    }
    if (any && lane < words.size())
        words[lane] = (uint32_t) value;
    return words;
}

// Every parameter finite and inside its range, both as the host sees it and as the audio
// thread reads it. Returns a description of the first one that is not, or nothing.
inline std::string rangeProblem (MorphProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            return "a parameter without a range";

        const auto& range = ranged->getNormalisableRange();
        const float normalised = ranged->getValue();
        const float plain = ranged->convertFrom0to1 (normalised);
        const auto* raw = p.apvts.getRawParameterValue (ranged->paramID);
        const float rawValue = raw != nullptr ? raw->load() : std::nanf ("");

        auto inRange = [&range] (float v) { return std::isfinite (v) && v >= range.start && v <= range.end; };
        if (! (normalised >= 0.0f && normalised <= 1.0f) || ! inRange (plain) || ! inRange (rawValue))
            return ranged->paramID.toStdString() + " out of range: normalised " + std::to_string (normalised)
                   + ", raw " + std::to_string (rawValue);
    }
    return {};
}

// Restores one blob and checks the outcome. A blob that changes anything must be one that the
// state reader accepts (long enough, the magic number, a positive length, text that parses
// with the right root tag ignoring case); a blob it refuses leaves everything exactly as it
// was. After any input every parameter is finite and in range, and an accepted document's
// program number and pattern words are the ones it carries.
struct Outcome
{
    std::string problem; // empty when the input was handled as it should be
    bool changed = false;
};

inline std::string checkAccepted (const Snapshot& after, const void* data, size_t size)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    if (xml == nullptr)
        return "a blob whose text does not parse changed the state";
    if (! xml->getTagName().equalsIgnoreCase ("TAVROKaleidomorphState"))
        return "a document with the root <" + xml->getTagName().toStdString() + "> changed the state";
    if (after.program != xml->getIntAttribute ("program", 0))
        return "program " + std::to_string (after.program) + " restored from \""
               + xml->getStringAttribute ("program").toStdString() + "\"";
    // Text with bytes beyond ASCII is decoded differently by JUCE's string iterators (JUCE 8 also
    // takes some invalid UTF-8 as valid and swallows the bytes after a broken lead byte, commas
    // included), so the words are compared only where the text is plain ASCII.
    const auto patternText = xml->getStringAttribute ("pattern");
    const auto* bytes = patternText.toRawUTF8();
    const bool readable = std::all_of (bytes, bytes + patternText.getNumBytesAsUTF8(),
                                       [] (char c) { return (unsigned char) c < 0x80; });
    if (readable && after.pattern != patternOf (*xml))
        return "pattern words differ from \"" + xml->getStringAttribute ("pattern").substring (0, 200).toStdString() + "\"";
    return {};
}

inline Outcome checkRestore (MorphProcessor& p, const void* data, size_t size)
{
    const auto before = snapshotOf (p);
    p.setStateInformation (data, (int) size);
    const auto after = snapshotOf (p);

    Outcome outcome;
    outcome.changed = after != before;
    outcome.problem = rangeProblem (p);
    // A change means the reader accepted the blob, so it has been parsed once already and
    // parsing it again for the check is safe.
    if (outcome.problem.empty() && outcome.changed)
        outcome.problem = checkAccepted (after, data, size);
    return outcome;
}
} // namespace kalfuzz
