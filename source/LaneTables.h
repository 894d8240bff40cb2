#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The twelve effect lanes and the small tables that turn knob and choice positions into
// musical lengths. Shared by the processor, the engine and the editor.
namespace kal
{
inline constexpr int kNumLanes = 12;
inline constexpr int kMaxSteps = 32;

enum Lane : int
{
    repeatLane = 0,
    reverseLane,
    shuffleLane,
    tapeLane,
    pitchLane,
    grainLane,
    filterLane,
    crushLane,
    ringLane,
    gateLane,
    echoLane,
    panLane
};

struct LaneInfo
{
    const char* name;
    const char* aName;
    const char* bName;
    juce::Colour colour;
};

inline const LaneInfo& laneInfo (int lane)
{
    static const LaneInfo table[kNumLanes] = {
        { "REPEAT",  "Rate",      "Fade",      juce::Colour (0xFFFFA53Cu) },
        { "REVERSE", "Length",    "Smooth",    juce::Colour (0xFFFF7AB0u) },
        { "SHUFFLE", "Range",     "Variation", juce::Colour (0xFFC79BF2u) },
        { "TAPE",    "Curve",     "Direction", juce::Colour (0xFFD9B98Cu) },
        { "PITCH",   "Semitones", "Glide",     juce::Colour (0xFF8CBCFFu) },
        { "GRAIN",   "Size",      "Spray",     juce::Colour (0xFF6FD3F5u) },
        { "FILTER",  "Cutoff",    "Resonance", juce::Colour (0xFF7FDCA6u) },
        { "CRUSH",   "Bits",      "Rate",      juce::Colour (0xFFFF6B5Bu) },
        { "RING",    "Freq",      "Mix",       juce::Colour (0xFFD8E26Au) },
        { "GATE",    "Length",    "Shape",     juce::Colour (0xFFEEE2C9u) },
        { "ECHO",    "Time",      "Feedback",  juce::Colour (0xFFFFB347u) },
        { "PAN",     "Width",     "Pattern",   juce::Colour (0xFFA8ECF2u) },
    };
    return table[lane];
}

// Beats per step for the "rate" choices 1/8, 1/16, 1/32.
inline constexpr std::array<double, 3> kRateBeats { 0.5, 0.25, 0.125 };

// REPEAT slice lengths for the six positions of REPEAT knob A.
inline constexpr std::array<double, 6> kRepeatBeats { 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };
inline constexpr std::array<const char*, 6> kRepeatNames { "1/4", "1/8", "1/16", "1/32", "1/64", "1/128" };

// ECHO delay times for the five positions of ECHO knob A.
inline constexpr std::array<double, 5> kEchoBeats { 0.25, 0.5, 0.75, 1.0, 2.0 };
inline constexpr std::array<const char*, 5> kEchoNames { "1/16", "1/8", "1/8D", "1/4", "1/2" };
} // namespace kal
