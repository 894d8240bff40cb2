#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string_view>

namespace
{
//==============================================================================
// Per-lane constants private to the processor: which lanes randomize as runs, the base hit
// density of the scattered lanes, and the PITCH intervals a "new sounds" roll chooses from.
constexpr std::array<uint8_t, kal::kNumLanes> kRuns { 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1 };
constexpr std::array<float, kal::kNumLanes> kWeight { 0.16f, 0.07f, 0.10f, 0.00f, 0.06f, 0.05f,
                                                      0.00f, 0.00f, 0.00f, 0.22f, 0.07f, 0.00f };
constexpr std::array<float, 7> kSemitones { -12.0f, -7.0f, -5.0f, 5.0f, 7.0f, 12.0f, 24.0f };

struct FactoryProgram
{
    const char* name;
    const char* rows[kal::kNumLanes];
    int steps;
    int rate;
    float swing;
    float chaos;
    float knobA[kal::kNumLanes];
    float knobB[kal::kNumLanes];
};

constexpr const char* off = "................";

// clang-format off
constexpr FactoryProgram kPresets[] = {
    { "Init (clean)",
      { off, off, off, off, off, off, off, off, off, off, off, off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.30f, 0.60f, 0.50f, 0.40f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.40f, 0.40f, 0.60f, 0.20f, 0.45f, 0.00f } },
    { "Stutter Vox",
      { "............xxxx", off, off, off, off, off, "............xxxx", off, off, "......x.......x.", off, off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.66f, 0.60f, 0.50f, 0.30f, 0.50f, 0.80f },
      { 0.30f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.30f, 0.40f, 0.60f, 0.10f, 0.45f, 0.00f } },
    { "Tape Breakdown",
      { off, off, off, "..............xx", off, off, ".......xxxxxxxxx", off, off, off, "...............x", off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.60f, 0.75f, 0.45f, 0.25f, 0.60f, 0.50f, 0.40f, 0.60f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.35f, 0.40f, 0.60f, 0.20f, 0.55f, 0.00f } },
    { "Half-Time Glitch",
      { "...x.......x...x", "......x.......x.", "....x.......x...", off, off, off, off, off, off, off, off, off },
      16, 1, 15.0f, 0.0f,
      { 0.40f, 0.00f, 0.30f, 0.40f, 0.75f, 0.45f, 0.30f, 0.60f, 0.50f, 0.40f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 0.60f, 0.00f, 0.00f, 0.40f, 0.40f, 0.40f, 0.60f, 0.20f, 0.45f, 0.00f } },
    { "Robot Chop",
      { off, off, off, off, off, off, off, off, "xxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxx", off, off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.30f, 0.60f, 0.55f, 0.35f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.40f, 0.40f, 0.80f, 0.10f, 0.45f, 0.00f } },
    { "Lo-Fi Bounce",
      { off, off, off, off, off, off, off, "xxxxxxxxxxxxxxxx", off, "..x...x...x...x.", off, "xxxxxxxxxxxxxxxx" },
      16, 1, 20.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.30f, 0.65f, 0.50f, 0.50f, 0.50f, 0.70f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.40f, 0.50f, 0.60f, 0.30f, 0.45f, 0.00f } },
    { "Granular Haze",
      { off, off, off, off, off, "....xxxx....xxxx", "xxxxxxxxxxxxxxxx", off, off, off, "...x...x...x...x", off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.55f, 0.35f, 0.60f, 0.50f, 0.40f, 0.60f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.60f, 0.30f, 0.40f, 0.60f, 0.20f, 0.55f, 0.00f } },
    { "Pitch Riser",
      { "............xxxx", off, off, off, "........xxxxxxxx", off, "........xxxxxxxx", off, off, off, off, off },
      16, 1, 0.0f, 0.0f,
      { 0.80f, 0.00f, 0.50f, 0.40f, 1.00f, 0.45f, 0.70f, 0.60f, 0.50f, 0.40f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 1.00f, 0.40f, 0.30f, 0.40f, 0.60f, 0.20f, 0.45f, 0.00f } },
    { "Drum Mangler",
      { "...x..x....x.xxx", ".......x.......x", "..x.....x.....x.", off, off, off, off, "x...x...x...x...", off, off, off, off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.30f, 0.70f, 0.50f, 0.40f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 1.00f, 0.00f, 0.00f, 0.40f, 0.40f, 0.60f, 0.60f, 0.20f, 0.45f, 0.00f } },
    { "Vocal Throws",
      { off, off, off, off, off, off, "...x...x...x...x", off, off, off, "...x...x...x...x", "...x...x...x...x" },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.70f, 0.60f, 0.50f, 0.40f, 0.40f, 1.00f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.20f, 0.40f, 0.60f, 0.20f, 0.60f, 1.00f } },
    { "Chaos Engine",
      { "......x.......xx", off, off, off, off, off, "xxxx........xxxx", off, off, "x.x.x.x.x.x.x.x.", off, off },
      16, 1, 20.0f, 60.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.30f, 0.60f, 0.50f, 0.40f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.40f, 0.40f, 0.60f, 0.20f, 0.45f, 0.00f } },
};
// clang-format on

constexpr int kNumPrograms = (int) std::size (kPresets);

//==============================================================================
juce::String laneParamID (int lane, int knob)
{
    return "lane" + juce::String (lane) + (knob == 0 ? "_a" : "_b");
}

juce::String laneTitle (int lane)
{
    const juce::String name (kal::laneInfo (lane).name);
    return name.substring (0, 1) + name.substring (1).toLowerCase();
}

juce::String percentText (float value, int)
{
    return juce::String (value, 0) + "%";
}

juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

template <typename... Args>
juce::String formatted (const char* format, Args... args)
{
    char text[48];
    std::snprintf (text, sizeof (text), format, args...);
    return text;
}

juce::String percentOfTravel (float x)
{
    return formatted ("%d%%", (int) std::lroundf (x * 100.0f));
}

juce::String filterCutoffText (float xf)
{
    const double x = xf;
    if (std::abs (x - 0.5) < 0.02)
        return "Open";

    const bool lowPass = x < 0.5;
    const double f = lowPass ? 150.0 * std::pow (133.33333333333334, x / 0.49)
                             : 20.0 * std::pow (300.0, (x - 0.51) / 0.49);
    const char* prefix = lowPass ? "LP" : "HP";
    return f >= 1000.0 ? formatted ("%s %.1fk", prefix, f / 1000.0) : formatted ("%s %.0f", prefix, f);
}

juce::String knobAText (int lane, float x)
{
    const double xd = x;
    switch (lane)
    {
        case kal::repeatLane:
            return kal::kRepeatNames[(size_t) std::clamp (std::lroundf (5.0f * x), 0L, 5L)];
        case kal::reverseLane:
        {
            const long r = std::lroundf (2.0f * x);
            const int n = 1 << std::min (2L, std::max (0L, r));
            return formatted ("%d step%s", n, r <= 0 ? "" : "s");
        }
        case kal::shuffleLane:
        {
            const long n = std::lroundf (15.0f * x) + 1;
            return n == 1 ? juce::String ("1 step") : formatted ("%d steps", (int) n);
        }
        case kal::tapeLane:   return formatted ("%.1fx", 2.7 * xd + 0.3);
        case kal::pitchLane:
        {
            const float s = std::roundf (48.0f * x - 24.0f);
            return s == 0.0f ? juce::String ("0 st") : formatted ("%+d st", (int) s);
        }
        case kal::grainLane:  return formatted ("%.0f ms", 10.0 * std::pow (25.0, xd));
        case kal::filterLane: return filterCutoffText (x);
        case kal::crushLane:  return formatted ("%d bit", (int) (16 - std::lroundf (14.0f * x)));
        case kal::ringLane:   return formatted ("%.0f Hz", 30.0 * std::pow (2.0, 6.0 * xd));
        case kal::gateLane:   return formatted ("%d%%", (int) std::lroundf (95.0f * x + 5.0f));
        case kal::echoLane:
            return kal::kEchoNames[(size_t) std::clamp (std::lroundf (4.0f * x), 0L, 4L)];
        case kal::panLane:
        default:              return percentOfTravel (x);
    }
}

juce::String knobBText (int lane, float x)
{
    const double xd = x;
    switch (lane)
    {
        case kal::reverseLane: return formatted ("%.0f ms", 39.0 * xd + 1.0);
        case kal::tapeLane:    return x < 0.5f ? "Stop" : "Start";
        case kal::crushLane:
            return formatted ("%.1f kHz", 48000.0 / (double) (std::lround (std::pow (xd, 1.5) * 31.0) + 1) / 1000.0);
        case kal::gateLane:    return formatted ("%.0f ms", 29.5 * xd + 0.5);
        case kal::echoLane:    return formatted ("%d%%", (int) std::lroundf (90.0f * x));
        case kal::panLane:     return x < 0.5f ? "Alternate" : "Random";
        default:               return percentOfTravel (x);
    }
}

juce::String laneText (int lane, int knob, float value)
{
    const float x = value * 0.01f;
    return knob == 0 ? knobAText (lane, x) : knobBText (lane, x);
}

uint32_t rowToWord (const char* row)
{
    uint32_t word = 0;
    for (int s = 0; s < 16 && row[s] != '\0'; ++s)
        if (row[s] == 'x')
            word |= 1u << s;
    return word;
}

//==============================================================================
// Some documents make JUCE's XML reader crash or hang, so a crafted blob could take the host
// down. It steps past the end of its text on bytes that are not valid UTF-8, and on a character
// reference "&#x" that the text ends in; it overflows an int on a character reference of more
// digits than any character needs; it calls itself once per nesting level; it expands the
// entities a DOCTYPE declares without any limit (an entity that names itself recurses until the
// stack is gone); and inside an element, a processing instruction followed by text sends it round
// in a loop for ever. A saved state is UTF-8 with 33 elements, no DOCTYPE, no processing
// instruction after its header and only short, terminated character references, so anything else
// is refused before parsing. Every '<' that is not followed by '/', '!' or '?' counts as a
// possible element start, which bounds the depth.
constexpr int kMaxStateElements = 512;

// What may follow "&#": up to nine decimal or seven hexadecimal digits and a ';'.
bool isShortCharacterReference (std::string_view reference)
{
    const bool hex = ! reference.empty() && (reference[0] == 'x' || reference[0] == 'X');
    const auto digits = reference.substr (hex ? 1 : 0);
    const auto count = digits.find_first_not_of (hex ? "0123456789abcdefABCDEF" : "0123456789");
    return count != std::string_view::npos && count > 0 && count <= (hex ? 7u : 9u) && digits[count] == ';';
}

bool isSafeToParse (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // too short: the reader refuses it without parsing

    // The same text that AudioProcessor::getXmlFromBinary hands to the parser.
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto* text = bytes + 8;
    const auto size = length > 0 ? (size_t) std::min (sizeInBytes - 8, length) : size_t { 0 };
    const auto end = (size_t) (std::find (text, text + size, '\0') - text);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) end))
        return false;

    const std::string_view all (text, end);
    int elementStarts = 0;
    for (size_t i = 0; i < end; ++i)
    {
        if (text[i] == '&' && i + 1 < end && text[i + 1] == '#' && ! isShortCharacterReference (all.substr (i + 2)))
            return false;
        if (text[i] != '<')
            continue;
        const char next = i + 1 < end ? text[i + 1] : '\0';
        if (next == '!' && std::string_view (text + i, end - i).substr (0, 9) == "<!DOCTYPE")
            return false;
        if (next == '?' && elementStarts > 0)
            return false;
        if (next != '/' && next != '!' && next != '?' && ++elementStarts > kMaxStateElements)
            return false;
    }
    return true;
}

// Whether a saved parameter value reads as a finite number. JUCE's text-to-number reader
// overflows an int on an exponent of ten or more digits, so a text whose exponent has more
// digits than any double needs (its value is infinite or zero anyway) is not read at all.
bool isFiniteNumber (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        for (int e = text.indexOfAnyOf ("eE"); e >= 0; e = text.indexOfAnyOf ("eE", e + 1))
        {
            auto exponent = text.substring (e + 1);
            if (exponent.startsWithChar ('+') || exponent.startsWithChar ('-'))
                exponent = exponent.substring (1);
            if (exponent.trimCharactersAtStart ("0").initialSectionContainingOnly ("0123456789").length() > 6)
                return false;
        }
    }
    return std::isfinite ((double) value);
}
} // namespace

//==============================================================================
MorphProcessor::MorphProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "TAVROKaleidomorphState", createLayout())
{
    rng.setSeedRandomly();

    for (auto& word : pattern)
        word.store (0);

    setCurrentProgram (1);
}

juce::AudioProcessorValueTreeState::ParameterLayout MorphProcessor::createLayout()
{
    using juce::AudioParameterFloatAttributes;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::NormalisableRange<float> percentRange (0.0f, 100.0f, 0.1f, 1.0f);

    auto percent = [&] (const char* id, const char* name, float def)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, percentRange, def,
            AudioParameterFloatAttributes().withLabel ("%").withStringFromValueFunction (percentText));
    };

    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "steps", 1 }, "Steps", 4, 32, 16));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "rate", 1 }, "Step Size",
                                                              juce::StringArray { "1/8", "1/16", "1/32" }, 1));
    layout.add (percent ("swing", "Swing", 0.0f));
    layout.add (percent ("chaos", "Chaos", 0.0f));

    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        const auto& info = kal::laneInfo (lane);
        for (int knob = 0; knob < 2; ++knob)
        {
            const float def = 100.0f * (knob == 0 ? kal::kDefA : kal::kDefB)[(size_t) lane];
            auto text = [lane, knob] (float value, int) { return laneText (lane, knob, value); };
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID { laneParamID (lane, knob), 1 },
                laneTitle (lane) + " " + (knob == 0 ? info.aName : info.bName), percentRange, def,
                AudioParameterFloatAttributes().withStringFromValueFunction (text)));
        }
    }

    layout.add (percent ("mix", "Mix", 100.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "output", 1 }, "Output", juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f,
        AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (decibelText)));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "gain_match", 1 }, "Gain Match", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "compare", 1 }, "Compare (Dry)", false));
    return layout;
}

juce::AudioProcessorEditor* MorphProcessor::createEditor()
{
    return new MorphEditor (*this);
}

bool MorphProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (in == out)
        return true;
    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void MorphProcessor::setPlainValue (const juce::String& paramID, float plainValue)
{
    if (auto* param = apvts.getParameter (paramID))
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

float MorphProcessor::rawValue (const juce::String& paramID) const
{
    if (auto* value = apvts.getRawParameterValue (paramID))
        return value->load();
    return 0.0f;
}

//==============================================================================
int MorphProcessor::getNumPrograms()
{
    return kNumPrograms;
}

int MorphProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void MorphProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= kNumPrograms)
        return;

    currentProgram.store (index);
    const auto& program = kPresets[index];

    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        pattern[(size_t) lane].store (rowToWord (program.rows[lane]));
        setPlainValue (laneParamID (lane, 0), 100.0f * program.knobA[lane]);
        setPlainValue (laneParamID (lane, 1), 100.0f * program.knobB[lane]);
    }

    setPlainValue ("steps", (float) program.steps);
    setPlainValue ("rate", (float) program.rate);
    setPlainValue ("swing", program.swing);
    setPlainValue ("chaos", program.chaos);

    hasBackup.store (false);

    // A host may load the program from inside its own parameter callback, where JUCE's VST3
    // wrapper holds back the parameter notifications above; saying that the program changed
    // makes it tell the host to read every value again.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String MorphProcessor::getProgramName (int index)
{
    if (index < 0 || index >= kNumPrograms)
        return {};
    return kPresets[index].name;
}

//==============================================================================
juce::String MorphProcessor::patternText() const
{
    juce::StringArray words;
    for (const auto& word : pattern)
        words.add (juce::String::toHexString ((juce::int64) word.load()));
    return words.joinIntoString (",");
}

void MorphProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty ("pattern", patternText(), nullptr);
    state.setProperty ("program", currentProgram.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorphProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    // A value that is not a finite number would reach the parameter as NaN or infinity;
    // such a value counts as missing, so the parameter returns to its default.
    for (auto child : tree)
        if (child.hasProperty ("value") && ! isFiniteNumber (child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

    // The parameter tree only sets the parameters it finds a child for: one without a child
    // would keep its old value, and the next save would leave that value out. An empty child
    // sends it back to its default.
    for (auto* param : getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            if (! tree.getChildWithProperty ("id", withID->paramID).isValid())
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", withID->paramID } }), nullptr);

    apvts.replaceState (tree);

    juce::StringArray tokens;
    tokens.addTokens (xml->getStringAttribute ("pattern"), ",", "");
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        const auto word = lane < tokens.size() ? (uint32_t) (uint64_t) tokens[lane].getHexValue64() : 0u;
        pattern[(size_t) lane].store (word);
    }

    currentProgram.store (xml->getIntAttribute ("program", 0));
}

//==============================================================================
void MorphProcessor::backup()
{
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        backupPattern[(size_t) lane] = pattern[(size_t) lane].load();
        backupA[(size_t) lane] = rawValue (laneParamID (lane, 0));
        backupB[(size_t) lane] = rawValue (laneParamID (lane, 1));
    }
    hasBackup.store (true);
}

void MorphProcessor::restoreBackup()
{
    if (! hasBackup.load())
        return;

    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        pattern[(size_t) lane].store (backupPattern[(size_t) lane]);
        setPlainValue (laneParamID (lane, 0), backupA[(size_t) lane]);
        setPlainValue (laneParamID (lane, 1), backupB[(size_t) lane]);
    }
    hasBackup.store (false);
}

void MorphProcessor::clearAll()
{
    backup();
    for (auto& word : pattern)
        word.store (0);
}

void MorphProcessor::clearLane (int lane)
{
    if (lane >= 0 && lane < kal::kNumLanes)
        pattern[(size_t) lane].store (0);
}

void MorphProcessor::randomizeLane (int lane)
{
    if (lane < 0 || lane >= kal::kNumLanes)
        return;

    const int n = (int) rawValue ("steps");
    uint32_t word = 0;
    auto light = [&word] (int s) { word |= 1u << s; };

    if (lane == kal::tapeLane)
    {
        if (rng.nextFloat() < 0.8f)
        {
            light (n - 1);
            if (rng.nextFloat() < 0.5f)
                light (n - 2);
        }
    }
    else if (kRuns[(size_t) lane] == 1)
    {
        auto lightRun = [&]
        {
            const int length = 2 + rng.nextInt (std::max (2, n / 2) - 1);
            const int start = rng.nextInt (std::max (0, n - length) + 1);
            for (int s = start; s < std::min (start + length, n); ++s)
                light (s);
        };

        const bool secondRun = rng.nextFloat() < 0.4f;
        lightRun();
        if (secondRun)
            lightRun();
    }
    else
    {
        const float w = kWeight[(size_t) lane];
        for (int s = 1; s < n; ++s)
        {
            const float p = ((float) s / (float) n > 0.5f ? 1.5f : 0.6f) * w * (s % 2 == 1 ? 1.3f : 0.9f);
            if (p > rng.nextFloat())
                light (s);
        }
        if (word == 0)
            light (n - 1 - rng.nextInt (std::max (1, n / 2)));
    }

    pattern[(size_t) lane].store (word);
}

void MorphProcessor::randomize (int mode)
{
    backup();

    if (mode % 2 == 0)
    {
        for (auto& word : pattern)
            word.store (0);

        std::array<int, kal::kNumLanes> lanes {};
        std::iota (lanes.begin(), lanes.end(), 0);
        std::mt19937 order ((uint32_t) rng.nextInt());
        std::shuffle (lanes.begin(), lanes.end(), order);

        const int count = 3 + rng.nextInt (4);
        for (int i = 0; i < count; ++i)
            randomizeLane (lanes[(size_t) i]);
    }

    if (mode == 1 || mode == 2)
    {
        auto r = [this] { return rng.nextFloat(); };
        auto range = [&r] (float lo, float hi) { return lo + (hi - lo) * r(); };
        auto pick = [this] (std::initializer_list<float> options)
        {
            return options.begin()[rng.nextInt ((int) options.size())];
        };

        const float semitones = kSemitones[(size_t) rng.nextInt ((int) kSemitones.size())];

        std::array<float, kal::kNumLanes> a {}, b {};
        a[kal::repeatLane] = pick ({ 0.4f, 0.6f, 0.8f, 1.0f });
        a[kal::reverseLane] = pick ({ 0.0f, 0.5f, 1.0f });
        a[kal::shuffleLane] = range (0.1f, 1.0f);
        a[kal::tapeLane] = range (0.2f, 0.9f);
        a[kal::pitchLane] = (semitones + 24.0f) / 48.0f;
        a[kal::grainLane] = range (0.2f, 0.85f);
        a[kal::filterLane] = r() < 0.5f ? range (0.15f, 0.42f) : range (0.58f, 0.85f);
        a[kal::crushLane] = range (0.35f, 0.85f);
        a[kal::ringLane] = range (0.25f, 0.85f);
        a[kal::gateLane] = range (0.15f, 0.8f);
        a[kal::echoLane] = pick ({ 0.25f, 0.5f, 0.75f });
        a[kal::panLane] = range (0.5f, 1.0f);

        b[kal::repeatLane] = range (0.0f, 0.6f);
        b[kal::reverseLane] = range (0.1f, 0.6f);
        b[kal::shuffleLane] = r();
        b[kal::tapeLane] = r() < 0.7f ? 0.0f : 1.0f;
        b[kal::pitchLane] = r();
        b[kal::grainLane] = range (0.0f, 0.9f);
        b[kal::filterLane] = range (0.1f, 0.7f);
        b[kal::crushLane] = range (0.2f, 0.8f);
        b[kal::ringLane] = range (0.3f, 1.0f);
        b[kal::gateLane] = range (0.0f, 0.5f);
        b[kal::echoLane] = range (0.2f, 0.7f);
        b[kal::panLane] = r() < 0.5f ? 0.0f : 1.0f;

        for (int lane = 0; lane < kal::kNumLanes; ++lane)
        {
            setPlainValue (laneParamID (lane, 0), 100.0f * a[(size_t) lane]);
            setPlainValue (laneParamID (lane, 1), 100.0f * b[(size_t) lane]);
        }
    }
}

//==============================================================================
// Audio path
namespace
{
// Beat positions beyond this are no real song position; a host reporting one is ignored.
constexpr double kMaxHostBeat = 1.0e12;

float loadValue (const std::atomic<float>* value)
{
    return value != nullptr ? value->load() : 0.0f;
}

// NaN and infinity (all exponent bits set) become 0; done on the bits so that the copy vectorises.
float finiteOrSilence (float sample)
{
    int32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    bits &= (bits & 0x7FFFFFFF) < 0x7F800000 ? -1 : 0;
    std::memcpy (&sample, &bits, sizeof (sample));
    return sample;
}

// The largest absolute sample of the first numChannels channels, in dB; samples that are not
// finite numbers count as silence. Non-negative floats order as their bit patterns do, so the
// search runs on integers.
float peakDb (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (numChannels <= 0 || buffer.hasBeenCleared())
        return -100.0f;

    constexpr int32_t infinityBits = 0x7F800000;
    int32_t peakBits = 0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            int32_t bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            bits &= 0x7FFFFFFF;
            peakBits = std::max (peakBits, bits < infinityBits ? bits : 0);
        }
    }
    float peak;
    std::memcpy (&peak, &peakBits, sizeof (peak));
    return kal::decibels (peak);
}
} // namespace

MorphProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
    : steps (state.getRawParameterValue ("steps")),
      rate (state.getRawParameterValue ("rate")),
      swing (state.getRawParameterValue ("swing")),
      chaos (state.getRawParameterValue ("chaos")),
      mix (state.getRawParameterValue ("mix")),
      output (state.getRawParameterValue ("output")),
      gainMatch (state.getRawParameterValue ("gain_match")),
      compare (state.getRawParameterValue ("compare"))
{
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        knobA[(size_t) lane] = state.getRawParameterValue (laneParamID (lane, 0));
        knobB[(size_t) lane] = state.getRawParameterValue (laneParamID (lane, 1));
    }
}

void MorphProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate);

    const int size = std::max (0, maximumExpectedSamplesPerBlock);
    dryBuffer.setSize (2, size, false, false, true);
    wetBuffer.setSize (2, size, false, false, true);

    outputStage.prepare (sampleRate, outputControls());
    prepared = true;
}

void MorphProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    if (numSamples <= 0 || numInputs <= 0)
        return;

    // Before prepareToPlay nothing is allocated: the input passes through as it is.
    if (! prepared)
        return;

    if (dryBuffer.getNumSamples() < numSamples)
    {
        dryBuffer.setSize (2, numSamples, false, false, true);
        wetBuffer.setSize (2, numSamples, false, false, true);
    }

    const kal::Transport transport = followHostTransport();
    copyInput (buffer, numInputs, numSamples);
    inputPeakDb.store (peakDb (buffer, numInputs, numSamples));

    engine.setSettings (makeSettings());
    engine.process (wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1), numSamples, transport);
    displayStep.store (engine.stepIndex());
    displayMask.store (engine.stepMask());

    gainMatchDb.store (outputStage.process (dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1),
                                            wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1),
                                            numSamples, outputControls()));

    writeHostBuffer (buffer, numSamples);
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    outputPeakDb.store (peakDb (buffer, numOutputs, numSamples));
}

double MorphProcessor::getTailLengthSeconds() const
{
    return 6.0;
}

// The host's tempo and, while it plays, its beat position. A value that is not a finite
// number, or a tempo of 0 or less, counts as not reported. A host that reports a sample
// position and a tempo but no beat (JUCE's LV2 wrapper) gets the beat derived from those;
// a block without any position runs on from where the engine is, at the last reported tempo.
kal::Transport MorphProcessor::followHostTransport()
{
    kal::Transport transport;
    transport.bpm = lastHostBpm;

    auto* head = getPlayHead();
    if (head == nullptr)
        return transport;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return transport;

    const auto bpm = position->getBpm();
    const bool tempoReported = bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0;
    transport.bpm = tempoReported ? *bpm : 120.0;
    if (tempoReported)
        lastHostBpm = *bpm;

    if (! position->getIsPlaying())
        return transport;

    const auto ppq = position->getPpqPosition();
    const auto samples = position->getTimeInSamples();
    double beat = -1.0;
    if (ppq.hasValue() && std::isfinite (*ppq))
        beat = *ppq;
    else if (tempoReported && samples.hasValue())
        beat = (double) *samples / engine.sampleRate() * (*bpm / 60.0);

    // A position before 0 is a count-in (or none at all): the engine keeps its own count.
    if (beat >= 0.0 && beat < kMaxHostBeat)
    {
        transport.hasBeat = true;
        transport.beat = beat;
    }
    return transport;
}

kal::Engine::Settings MorphProcessor::makeSettings() const
{
    kal::Engine::Settings s;
    for (size_t lane = 0; lane < (size_t) kal::kNumLanes; ++lane)
    {
        s.pattern[lane] = pattern[lane].load();
        s.knobA[lane] = loadValue (params.knobA[lane]) * 0.01f;
        s.knobB[lane] = loadValue (params.knobB[lane]) * 0.01f;
    }
    s.steps = (int32_t) loadValue (params.steps);
    s.stepBeats = kal::kRateBeats[(size_t) std::clamp ((int) loadValue (params.rate), 0, 2)];
    s.swing = loadValue (params.swing) * 0.01f * 0.33f;
    s.chaos = loadValue (params.chaos) * 0.01f;
    return s;
}

kal::OutputStage::Controls MorphProcessor::outputControls() const
{
    return { loadValue (params.mix), loadValue (params.output), loadValue (params.gainMatch),
             loadValue (params.compare) };
}

// Both scratch buffers get the input: left = channel 0, right = channel 1, or channel 0 again
// for a mono input.
void MorphProcessor::copyInput (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples)
{
    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (numInputs > 1 ? 1 : 0);
    float* dryL = dryBuffer.getWritePointer (0);
    float* dryR = dryBuffer.getWritePointer (1);
    float* wetL = wetBuffer.getWritePointer (0);
    float* wetR = wetBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        dryL[i] = finiteOrSilence (inL[i]);
        dryR[i] = finiteOrSilence (inR[i]);
    }
    std::copy_n (dryL, numSamples, wetL);
    std::copy_n (dryR, numSamples, wetR);
}

// Stereo to the first two outputs and silence on any further ones; a single output gets the
// mono sum, halved.
void MorphProcessor::writeHostBuffer (juce::AudioBuffer<float>& buffer, int numSamples) const
{
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const float* wetL = wetBuffer.getReadPointer (0);
    const float* wetR = wetBuffer.getReadPointer (1);

    if (numOutputs >= 2)
    {
        buffer.copyFrom (0, 0, wetL, numSamples);
        buffer.copyFrom (1, 0, wetR, numSamples);
        for (int ch = 2; ch < numOutputs; ++ch)
            buffer.clear (ch, 0, numSamples);
    }
    else if (numOutputs == 1)
    {
        float* out = buffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (wetL[i] + wetR[i]) * 0.5f;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorphProcessor();
}
