#pragma once

#include <array>

// The twelve effect lanes and the small tables that turn knob and choice positions into
// musical lengths. Shared by the engine, the processor, the editor and the tools; plain C++,
// so the DSP library builds without JUCE. The lanes' colours belong to the editor
// (ui::laneColour).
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
};

// The lane's name and its two knobs' names; lane is 0..11.
inline const LaneInfo& laneInfo (int lane)
{
    static constexpr LaneInfo table[kNumLanes] = {
        { "REPEAT",  "Rate",      "Fade" },
        { "REVERSE", "Length",    "Smooth" },
        { "SHUFFLE", "Range",     "Variation" },
        { "TAPE",    "Curve",     "Direction" },
        { "PITCH",   "Semitones", "Glide" },
        { "GRAIN",   "Size",      "Spray" },
        { "FILTER",  "Cutoff",    "Resonance" },
        { "CRUSH",   "Bits",      "Rate" },
        { "RING",    "Freq",      "Mix" },
        { "GATE",    "Length",    "Shape" },
        { "ECHO",    "Time",      "Feedback" },
        { "PAN",     "Width",     "Pattern" },
    };
    return table[lane];
}

// Default knob positions as fractions 0..1: the parameters' defaults and the "Init (clean)" program.
inline constexpr std::array<float, kNumLanes> kDefA { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f,
                                                      0.30f, 0.60f, 0.50f, 0.40f, 0.50f, 0.80f };
inline constexpr std::array<float, kNumLanes> kDefB { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f,
                                                      0.40f, 0.40f, 0.60f, 0.20f, 0.45f, 0.00f };

// The tempo range the step clock follows, in BPM; a host's tempo outside it is taken as its
// nearest end.
inline constexpr double kMinTempo = 30.0;
inline constexpr double kMaxTempo = 300.0;

// Beats per step for the "rate" choices 1/8, 1/16, 1/32.
inline constexpr std::array<double, 3> kRateBeats { 0.5, 0.25, 0.125 };
inline constexpr std::array<const char*, 3> kRateNames { "1/8", "1/16", "1/32" };

// REPEAT slice lengths for the six positions of REPEAT knob A.
inline constexpr std::array<double, 6> kRepeatBeats { 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };
inline constexpr std::array<const char*, 6> kRepeatNames { "1/4", "1/8", "1/16", "1/32", "1/64", "1/128" };

// ECHO delay times for the five positions of ECHO knob A.
inline constexpr std::array<double, 5> kEchoBeats { 0.25, 0.5, 0.75, 1.0, 2.0 };
inline constexpr std::array<const char*, 5> kEchoNames { "1/16", "1/8", "1/8D", "1/4", "1/2" };
} // namespace kal
