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
    // What each knob does for this lane, as the editor's tooltips say it.
    const char* aTip;
    const char* bTip;
};

// The lane's name, its two knobs' names and what they do; lane is 0..11.
inline const LaneInfo& laneInfo (int lane)
{
    static constexpr LaneInfo table[kNumLanes] = {
        { "REPEAT",  "Rate",      "Fade",
          "Length of the slice that repeats: 1/4 down to 1/128",
          "How much quieter each repeat gets" },
        { "REVERSE", "Length",    "Smooth",
          "Plays the last 1, 2 or 4 steps backwards",
          "Fade at the edges of the reversed audio: 1 to 40 ms" },
        { "SHUFFLE", "Range",     "Variation",
          "How far back a step may jump: 1 to 16 steps",
          "Chance of a new jump each time round; at 0 a step repeats its jump" },
        { "TAPE",    "Curve",     "Direction",
          "How the speed changes over the step: evenly at 0, late and steep at 100 %",
          "Below 50 %: tape stop, slowing to a halt; from 50 %: tape start, speeding up from standstill" },
        { "PITCH",   "Semitones", "Glide",
          "Pitch of the step: -24 to +24 semitones",
          "Time to slide to the new pitch, as a share of the step" },
        { "GRAIN",   "Size",      "Spray",
          "Grain length: 10 to 250 ms",
          "How far back at random each grain starts: up to 1 s" },
        { "FILTER",  "Cutoff",    "Resonance",
          "Below 50 %: low-pass from 150 Hz to 20 kHz; from 50 %: high-pass from 20 Hz to 6 kHz",
          "Emphasis at the cutoff frequency" },
        { "CRUSH",   "Bits",      "Rate",
          "Fewer bits as it turns up: more grit",
          "Holds each sample longer: a lower sample rate" },
        { "RING",    "Freq",      "Mix",
          "Ring modulator frequency: 30 Hz to 1.9 kHz",
          "How much of the sound is ring-modulated: 25 to 100 %" },
        { "GATE",    "Length",    "Shape",
          "How long the gate stays open: 5 to 100 % of the step",
          "Softness of the gate's edges: 0.5 to 30 ms" },
        { "ECHO",    "Time",      "Feedback",
          "Delay time: 1/16 to 1/2",
          "Repeats: one at 0, more and longer towards 100 %, bouncing between the sides" },
        { "PAN",     "Width",     "Pattern",
          "How far to the side the step is panned",
          "Below 50 %: alternately left and right; from 50 %: a random side each step" },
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
