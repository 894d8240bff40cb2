// Golden value texts: every parameter's text at every step of its range and at a few thousand
// positions between the steps, hashed. The texts are what hosts show and what saved automation
// is read against, so a change to any knob law or its formatting must show up here.
//
// The expected hashes were recorded from the texts as they stood when the knob laws moved into
// one header; the table tests in ParameterTests say why each text is what it is. A deliberate
// change of a text needs a new hash: check the new texts with those tests, then copy the
// "actual" value printed by the failure.

#include "BareProcessor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
struct TextHash
{
    uint64_t value = 14695981039346656037ull;

    void add (const juce::String& text)
    {
        for (const auto* p = text.toRawUTF8(); *p != '\0'; ++p)
        {
            value ^= (unsigned char) *p;
            value *= 1099511628211ull;
        }
        value ^= 0xffu; // separator, so "1" + "23" differs from "12" + "3"
        value *= 1099511628211ull;
    }
};

// The texts of one parameter: at every 0.1 of its plain range (every whole value for the
// integer and choice parameters), then at 4000 positions drawn from a fixed generator.
uint64_t hashTexts (juce::RangedAudioParameter& param)
{
    TextHash hash;
    const auto& range = param.getNormalisableRange();
    const float step = range.interval > 0.0f ? range.interval : 1.0f;
    const int count = (int) std::lround ((range.end - range.start) / step);
    for (int i = 0; i <= count; ++i)
        hash.add (param.getText (range.convertTo0to1 (range.start + (float) i * step), 0));

    uint32_t seed = 20261218u;
    for (int i = 0; i < 4000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        hash.add (param.getText ((float) (seed >> 8) * (1.0f / 16777216.0f), 0));
    }
    return hash.value;
}
} // namespace

TEST (ValueTextGolden, EveryParameterAtEveryStepAndBetween)
{
    struct Expected
    {
        const char* id;
        uint64_t hash;
    };
    const Expected expected[] = {
        { "steps", 0xc538d005eed1815cull }, { "rate", 0xa05e7fbb4103a957ull }, { "swing", 0xcf872674afea08ffull },
        { "chaos", 0xcf872674afea08ffull }, { "lane0_a", 0xb9879372bda59debull }, { "lane0_b", 0x311ad629d8781898ull },
        { "lane1_a", 0xfcfaf2c692c19b43ull }, { "lane1_b", 0xca9e578f994d76bull }, { "lane2_a", 0xc660bb5a3e57c1deull },
        { "lane2_b", 0x311ad629d8781898ull }, { "lane3_a", 0xf639212bd94c7ea2ull }, { "lane3_b", 0xe4b0401aa1ae8de4ull },
        { "lane4_a", 0x1ea1494df3aef94eull }, { "lane4_b", 0x311ad629d8781898ull }, { "lane5_a", 0xde2becc37c14a2f1ull },
        { "lane5_b", 0x311ad629d8781898ull }, { "lane6_a", 0xceab895571a0696full }, { "lane6_b", 0x311ad629d8781898ull },
        { "lane7_a", 0x7f8ed2e9b6887878ull }, { "lane7_b", 0xeff5f3cb851c61d8ull }, { "lane8_a", 0x84e2ba9a6ea1bfd1ull },
        { "lane8_b", 0x311ad629d8781898ull }, { "lane9_a", 0xe3ac87393e671f6bull }, { "lane9_b", 0xf9497c6fce6ae9a6ull },
        { "lane10_a", 0xe851c15426eb2281ull }, { "lane10_b", 0xa1ced953d0f2dbb6ull }, { "lane11_a", 0x311ad629d8781898ull },
        { "lane11_b", 0x948a2e47549cc234ull }, { "mix", 0xcf872674afea08ffull }, { "output", 0xee79920594ec1340ull },
        { "gain_match", 0x30c0411cfcad8281ull }, { "compare", 0x30c0411cfcad8281ull },
    };

    kaltest::BareProcessor bare;
    juce::AudioProcessorValueTreeState tree (bare, nullptr, "TAVROKaleidomorphState", MorphProcessor::createLayout());
    ASSERT_EQ (bare.getParameters().size(), (int) std::size (expected));

    for (const auto& row : expected)
    {
        auto* param = tree.getParameter (row.id);
        ASSERT_NE (param, nullptr) << row.id;
        const auto actual = hashTexts (*param);
        EXPECT_EQ (actual, row.hash) << row.id << ": actual 0x" << std::hex << actual << "ull";
    }
}
