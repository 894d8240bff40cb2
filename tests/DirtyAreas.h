#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kaltest
{
// Stands in for a top-level component's image cache to collect the areas marked dirty in it and
// its children. The top-level component paints itself whatever its cache (only a child paints
// through its cache), so painting it is unchanged by the collector. Install it with
// setCachedComponentImage; the component owns it from then on.
struct DirtyAreas final : juce::CachedComponentImage
{
    juce::RectangleList<int> areas;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}
};
} // namespace kaltest
