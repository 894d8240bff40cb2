#pragma once

#include "CommandLine.h"
#include "PluginProcessor.h"

#include <ostream>

namespace render
{
// Puts the processor into the sound the options ask for: program, then state file, then
// every --set, then every --pattern. Throws a usage Failure (or a file Failure for a state
// file) on the first name or value the processor does not accept.
void applySound (MorphProcessor& processor, const Options& options);

// The parts of applySound, also used on their own by the demo.
void applyProgram (MorphProcessor& processor, const juce::String& programText);
void applyStateFile (MorphProcessor& processor, const juce::File& file);
void applySetting (MorphProcessor& processor, const Assignment& setting);
void applyPattern (MorphProcessor& processor, const Assignment& pattern);

// The programs, the parameters with their ranges and defaults, and the lanes.
void printCatalogue (MorphProcessor& processor, std::ostream& out);

// "Half-Time Glitch" -> "half-time-glitch".
juce::String fileNameSlug (const juce::String& name);
} // namespace render
