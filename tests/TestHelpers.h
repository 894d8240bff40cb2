#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <set>
#include <vector>

namespace kaltest
{
// A parameter's plain value as the audio thread reads it (the parameter tree's raw value).
inline float plain (MorphProcessor& p, const juce::RangedAudioParameter& param)
{
    auto* value = p.apvts.getRawParameterValue (param.getParameterID());
    EXPECT_NE (value, nullptr) << param.getParameterID();
    return value != nullptr ? value->load() : 0.0f;
}

inline std::array<uint32_t, 12> words (const MorphProcessor& p)
{
    std::array<uint32_t, 12> w {};
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = p.pattern[i].load();
    return w;
}

// The 24 lane knobs' plain values, knob A before knob B, lane by lane.
inline std::array<float, 24> laneKnobs (MorphProcessor& p)
{
    std::array<float, 24> knobs {};
    for (int lane = 0; lane < 12; ++lane)
    {
        knobs[(size_t) (2 * lane)] = plain (p, p.parameters.lanes[(size_t) lane].a);
        knobs[(size_t) (2 * lane + 1)] = plain (p, p.parameters.lanes[(size_t) lane].b);
    }
    return knobs;
}

// Every parameter's plain value, in layout order.
inline std::vector<float> allValues (MorphProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

inline juce::MemoryBlock stateOf (MorphProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace kaltest
