#pragma once

#include "dsp/LaneTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace kal
{
//==============================================================================
// The parameter IDs: the keys of saved states, host automation and the renderer's --set.
// They never change; everything else refers to parameters through MorphParameters.
namespace paramID
{
    inline constexpr const char* steps = "steps";
    inline constexpr const char* rate = "rate";
    inline constexpr const char* swing = "swing";
    inline constexpr const char* chaos = "chaos";
    inline constexpr std::array<const char*, kNumLanes> laneA { "lane0_a", "lane1_a", "lane2_a", "lane3_a",
                                                                "lane4_a", "lane5_a", "lane6_a", "lane7_a",
                                                                "lane8_a", "lane9_a", "lane10_a", "lane11_a" };
    inline constexpr std::array<const char*, kNumLanes> laneB { "lane0_b", "lane1_b", "lane2_b", "lane3_b",
                                                                "lane4_b", "lane5_b", "lane6_b", "lane7_b",
                                                                "lane8_b", "lane9_b", "lane10_b", "lane11_b" };
    inline constexpr const char* mix = "mix";
    inline constexpr const char* output = "output";
    inline constexpr const char* gainMatch = "gain_match";
    inline constexpr const char* compare = "compare";
} // namespace paramID

//==============================================================================
// Typed references to the 32 parameters, grouped as the panel groups them. Building it adds
// the parameters to a layout in the order hosts see them; the references stay valid for as
// long as whoever takes the layout (the processor's parameter tree) keeps the parameters.
struct MorphParameters
{
    explicit MorphParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    struct Pattern
    {
        juce::AudioParameterInt& steps;
        juce::AudioParameterChoice& rate;
        juce::AudioParameterFloat& swing;
    };

    struct Random
    {
        juce::AudioParameterFloat& chaos;
    };

    // A lane's two knobs, plain values 0..100 (percent of the knob's travel).
    struct Lane
    {
        juce::AudioParameterFloat& a;
        juce::AudioParameterFloat& b;

        juce::AudioParameterFloat& knob (int k) const { return k == 0 ? a : b; }
    };

    struct Master
    {
        juce::AudioParameterFloat& mix;
        juce::AudioParameterFloat& output;
        juce::AudioParameterBool& gainMatch;
        juce::AudioParameterBool& compare;
    };

    // Declared in creation order.
    Pattern pattern;
    Random random;
    std::array<Lane, kNumLanes> lanes;
    Master master;
};

//==============================================================================
// Moves a parameter to a plain value as a user's move would: the host is told.
void setPlain (juce::RangedAudioParameter& parameter, float plainValue);

// The plain value a text names for one of the layout's parameters: the texts the parameter
// shows, case and spaces forgiven, and plain numbers in the unit it shows. Nothing for text
// that does not parse or lies out of range (out of range counts as the nearest end when the
// text carries the unit), and nothing for a parameter that is not one of the layout's.
std::optional<float> plainValueForText (const juce::RangedAudioParameter& parameter, const juce::String& text);
} // namespace kal
