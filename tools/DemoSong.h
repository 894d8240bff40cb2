#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
inline constexpr double kDemoSampleRate = 48000.0;
inline constexpr int kDemoBars = 4;

// The built-in demo: a loop of drums (kick, snare, hats) and a syncopated minor-ninth chord,
// kDemoBars bars of 4/4 at the given tempo, stereo, peaking at about -6 dBFS. Made in code from
// fixed seeds, so the same tempo and rate always give the same samples. Sounds that ring past
// the end of the loop wrap round to its start, so the loop repeats seamlessly.
juce::AudioBuffer<float> makeDemoLoop (double bpm, double sampleRate = kDemoSampleRate);

// Samples in kDemoBars bars at this tempo and rate.
int demoLoopLength (double bpm, double sampleRate = kDemoSampleRate);
} // namespace render
