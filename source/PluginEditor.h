#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Placeholder until the rack editor lands: JUCE's generic parameter editor.
class MorphEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit MorphEditor (MorphProcessor& p) : juce::GenericAudioProcessorEditor (p) {}
};
