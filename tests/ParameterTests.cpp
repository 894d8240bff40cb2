/*
 * Pins down what a host sees of the plug-in: the parameter list, value texts, identity, bus
 * layouts and the survival of stored steps. One table of expected rows drives both the layout
 * test, which walks it in step with the registered parameters, and the unit test, which derives
 * the expected LV2 units from its labels. The layout test builds its parameters on a bare
 * processor, while the tests of texts, buses and pattern storage each construct a full one. Values
 * are written in plain units and converted to JUCE's normalised 0 to 1 where a call needs that.
 */
#include "BareProcessor.h"
#include "TestHelpers.h"

#include <map>

using namespace kaltest;

namespace
{
// One expected parameter. The position of a row in the table is part of the expectation, because
// it is compared with the parameter at the same index.
struct ParamRow
{
    // The key under which the value tree state finds and saves the parameter, so a changed ID no
    // longer matches saved sessions.
    const char* id;
    const char* name;
    // Plain units, not normalised: a choice counts its entries from 0 (three for "rate", so 0 to
    // 2) and a switch uses 0 and 1.
    float min, max, def;
    const char* label;
};

// The host-visible layout: IDs, names, ranges, defaults and labels, in creation order.
const ParamRow kLayout[] = {
    { "steps", "Steps", 4, 32, 16, "" },
    { "rate", "Step Size", 0, 2, 1, "" },
    { "swing", "Swing", 0, 100, 0, "%" },
    { "chaos", "Chaos", 0, 100, 0, "%" },
    { "lane0_a", "Repeat Rate", 0, 100, 60, "" },
    { "lane0_b", "Repeat Fade", 0, 100, 20, "" },
    { "lane1_a", "Reverse Length", 0, 100, 0, "" },
    { "lane1_b", "Reverse Smooth", 0, 100, 30, "" },
    { "lane2_a", "Shuffle Range", 0, 100, 50, "" },
    { "lane2_b", "Shuffle Variation", 0, 100, 50, "" },
    { "lane3_a", "Tape Curve", 0, 100, 40, "" },
    { "lane3_b", "Tape Direction", 0, 100, 0, "" },
    { "lane4_a", "Pitch Semitones", 0, 100, 75, "" },
    { "lane4_b", "Pitch Glide", 0, 100, 0, "" },
    { "lane5_a", "Grain Size", 0, 100, 45, "" },
    { "lane5_b", "Grain Spray", 0, 100, 40, "" },
    { "lane6_a", "Filter Cutoff", 0, 100, 30, "" },
    { "lane6_b", "Filter Resonance", 0, 100, 40, "" },
    { "lane7_a", "Crush Bits", 0, 100, 60, "" },
    { "lane7_b", "Crush Rate", 0, 100, 40, "" },
    { "lane8_a", "Ring Freq", 0, 100, 50, "" },
    { "lane8_b", "Ring Mix", 0, 100, 60, "" },
    { "lane9_a", "Gate Length", 0, 100, 40, "" },
    { "lane9_b", "Gate Shape", 0, 100, 20, "" },
    { "lane10_a", "Echo Time", 0, 100, 50, "" },
    { "lane10_b", "Echo Feedback", 0, 100, 45, "" },
    { "lane11_a", "Pan Width", 0, 100, 80, "" },
    { "lane11_b", "Pan Pattern", 0, 100, 0, "" },
    { "mix", "Mix", 0, 100, 100, "%" },
    { "output", "Output", -24, 24, 0, "dB" },
    { "gain_match", "Gain Match", 0, 1, 0, "" },
    { "compare", "Compare (Dry)", 0, 1, 0, "" },
};

// Gives the text for a value without setting the parameter, so calls don't influence each other.
// The ID must exist, since the lookup gives null for an unknown one.
juce::String textAt (MorphProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    // getText expects a normalised value: 0 dB on the output range of -24 to 24 is passed as 0.5.
    return param->getText (param->convertTo0to1 (plainValue), 0);
}
} // namespace

TEST (ParameterLayout, IdsNamesRangesDefaultsAndLabelsInHostOrder)
{
    // A fresh layout, not the processor's: the processor loads a program at construction.
    kaltest::BareProcessor bare;
    // Constructing the tree registers the layout's parameters with the bare processor, which is
    // why they can be read from it below. Declared after the processor, the tree is also destroyed
    // before it.
    juce::AudioProcessorValueTreeState tree (bare, nullptr, "TAVROKaleidomorphState", MorphProcessor::createLayout());

    const auto& params = bare.getParameters();
    // Has to stop the test on a mismatch, because the loop uses the parameter count to index the
    // table.
    ASSERT_EQ (params.size(), (int) std::size (kLayout));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = kLayout[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr) << row.id;
        EXPECT_EQ (param->getParameterID(), row.id);
        // The argument is a maximum length, ample for these names, so the comparison sees them
        // uncut.
        EXPECT_EQ (param->getName (100), row.name) << row.id;
        EXPECT_EQ (param->getLabel(), row.label) << row.id;
        EXPECT_EQ (param->getVersionHint(), 1) << row.id;
        EXPECT_TRUE (param->isAutomatable()) << row.id;
        EXPECT_FALSE (param->isMetaParameter()) << row.id;

        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.max) << row.id;
        // The default is stored normalised and must be mapped back first: "steps" runs from 4 to
        // 32, so its default of 16 is held as about 0.4286. The tolerance absorbs the float
        // rounding of that round trip.
        EXPECT_NEAR (range.convertFrom0to1 (param->getDefaultValue()), row.def, 1.0e-4) << row.id;
        // The raw value is already in plain units, so it is compared without conversion.
        EXPECT_NEAR (tree.getRawParameterValue (row.id)->load(), row.def, 1.0e-4) << row.id;
    }

    // The range alone can't tell these types apart, as a float parameter could also run from 0 to
    // 1. The indices are table positions: 0 is steps, 1 is rate, 30 is gain_match and 31 is
    // compare.
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (params[0]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (params[1]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[30]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[31]), nullptr);

    // Float parameters move in steps of 0.1 on a linear scale.
    auto* swing = dynamic_cast<juce::AudioParameterFloat*> (params[2]);
    EXPECT_FLOAT_EQ (swing->range.interval, 0.1f);
    EXPECT_FLOAT_EQ (swing->range.skew, 1.0f);
    // 12.345 lies 123.45 intervals above 0, which rounds to 123 intervals, or 12.3.
    EXPECT_NEAR (swing->range.snapToLegalValue (12.345f), 12.3f, 1.0e-4);
}

// The LV2 description gets its units:unit from a list in the build (the LV2 wrapper writes none):
// exactly the parameters labelled % (units:pc) and dB (units:db).
TEST (ParameterLayout, Lv2UnitsAreThoseOfTheLabels)
{
    std::map<juce::String, juce::String> units;
    // Each comma-separated entry is split at its first equals sign, so "mix=pc" is stored as unit
    // pc under the ID mix.
    for (const auto& entry : juce::StringArray::fromTokens (KAL_LV2_UNITS, ",", ""))
        units[entry.upToFirstOccurrenceOf ("=", false, false)] = entry.fromFirstOccurrenceOf ("=", false, false);

    const std::map<juce::String, juce::String> unitOfLabel { { "%", "pc" }, { "dB", "db" } };
    std::map<juce::String, juce::String> labelled;
    // Rows with any other label are skipped, so a unit listed in the build for one of them makes
    // the two maps differ.
    for (const auto& row : kLayout)
        if (const auto unit = unitOfLabel.find (row.label); unit != unitOfLabel.end())
            labelled[row.id] = unit->second;

    EXPECT_EQ (units, labelled);
    // Swing, chaos and mix in %, and output in dB. The fixed count also fails if a label
    // disappears from the table and the build list together.
    EXPECT_EQ (units.size(), 4u);
}

// The processor is never prepared for playback here, so texts such as "48.0 kHz" are expected
// without a host having given a sample rate.
TEST (ParameterLayout, ValueTexts)
{
    MorphProcessor p;
    struct Row
    {
        const char* id;
        float value;
        const char* text;
    };
    // Several values sit in pairs one 0.1 step apart on either side of a switching point, such as
    // 3.3 and 3.4 or 49.9 and 50.0, so a slightly moved threshold changes a text.
    const Row rows[] = {
        { "swing", 12.5f, "12.5%" },    { "swing", 100.0f, "100%" },      { "mix", 0.0f, "0%" },
        { "output", -3.5f, "-3.5 dB" }, { "output", 0.0f, "0.0 dB" },     { "output", 24.0f, "24.0 dB" },
        // REPEAT
        { "lane0_a", 0.0f, "1/4" },     { "lane0_a", 60.0f, "1/32" },     { "lane0_a", 100.0f, "1/128" },
        { "lane0_b", 20.0f, "20%" },
        // REVERSE: 2^round(2x) steps, one step below x = 0.25
        { "lane1_a", 24.9f, "1 step" }, { "lane1_a", 25.0f, "2 steps" },  { "lane1_a", 100.0f, "4 steps" },
        { "lane1_b", 0.0f, "1 ms" },    { "lane1_b", 100.0f, "40 ms" },
        // SHUFFLE
        { "lane2_a", 0.0f, "1 step" },  { "lane2_a", 3.3f, "1 step" },    { "lane2_a", 3.4f, "2 steps" },
        { "lane2_a", 100.0f, "16 steps" },
        // TAPE
        { "lane3_a", 0.0f, "0.3x" },    { "lane3_a", 40.0f, "1.4x" },     { "lane3_a", 100.0f, "3.0x" },
        { "lane3_b", 49.9f, "Stop" },   { "lane3_b", 50.0f, "Start" },
        // PITCH
        { "lane4_a", 0.0f, "-24 st" },  { "lane4_a", 50.0f, "0 st" },     { "lane4_a", 75.0f, "+12 st" },
        { "lane4_a", 100.0f, "+24 st" }, { "lane4_b", 33.3f, "33%" },
        // GRAIN
        { "lane5_a", 0.0f, "10 ms" },   { "lane5_a", 100.0f, "250 ms" },
        // FILTER: an "Open" window around the middle, tested on the float fraction
        { "lane6_a", 0.0f, "LP 150" },  { "lane6_a", 48.0f, "LP 18.1k" }, { "lane6_a", 48.1f, "Open" },
        { "lane6_a", 50.0f, "Open" },   { "lane6_a", 52.0f, "Open" },     { "lane6_a", 52.1f, "HP 23" },
        { "lane6_a", 100.0f, "HP 6.0k" },
        // CRUSH
        { "lane7_a", 0.0f, "16 bit" },  { "lane7_a", 100.0f, "2 bit" },   { "lane7_b", 0.0f, "48.0 kHz" },
        { "lane7_b", 100.0f, "1.5 kHz" },
        // RING
        { "lane8_a", 0.0f, "30 Hz" },   { "lane8_a", 100.0f, "1920 Hz" },
        // GATE
        { "lane9_a", 0.0f, "5%" },      { "lane9_a", 100.0f, "100%" },    { "lane9_b", 0.0f, "0 ms" },
        { "lane9_b", 100.0f, "30 ms" },
        // ECHO
        { "lane10_a", 0.0f, "1/16" },   { "lane10_a", 50.0f, "1/8D" },    { "lane10_a", 100.0f, "1/2" },
        { "lane10_b", 100.0f, "90%" },
        // PAN
        { "lane11_a", 80.0f, "80%" },   { "lane11_b", 0.0f, "Alternate" }, { "lane11_b", 100.0f, "Random" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (textAt (p, row.id, row.value), row.text) << row.id << " at " << row.value;

    // These two read the values the constructor left in place, which the calls above have not
    // altered.
    EXPECT_EQ (p.apvts.getParameter ("steps")->getCurrentValueAsText(), "16");
    EXPECT_EQ (p.apvts.getParameter ("rate")->getCurrentValueAsText(), "1/16");
}

TEST (ProcessorShell, IdentityAndBusRule)
{
    MorphProcessor p;
    EXPECT_EQ (p.getName(), "TAVRO Kaleidomorph");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 6.0);
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    // The dry comparison switch is an ordinary parameter and is not reported to the host as its
    // bypass.
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Accepted are mono or stereo with the same layout on both sides, and mono into stereo.
    // Folding stereo down to mono, a disabled side and anything wider are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },         { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },       { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },  { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::quadraphonic(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // This only asks whether the layout would be accepted and doesn't apply it, so each case
        // is judged on the same unchanged processor. The single bus added on each side matches the
        // bus counts checked above.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// Shortening the pattern must not clear the steps it hides, so lengthening it again brings them
// back.
TEST (PatternStore, StepsBeyondThePatternLengthAreKept)
{
    MorphProcessor p;
    kal::setPlain (p.parameters.pattern.steps, 32);
    // Bit 31 is the last of 32 steps. It is stored directly in the lane's word, as the grid's
    // cells are, with bit 0 as the first step.
    p.pattern[3].store (p.pattern[3].load() | (1u << 31));
    // At 16 steps, bit 31 lies outside the pattern. Masking the word to the low 16 bits here would
    // leave 0 and fail the check below.
    kal::setPlain (p.parameters.pattern.steps, 16);
    kal::setPlain (p.parameters.pattern.steps, 32);
    // Compares the whole word, so it also requires that the program loaded at construction leaves
    // lane 3 unlit.
    EXPECT_EQ (p.pattern[3].load(), 1u << 31);
}
