#pragma once

// The one place that decides where JUCE 7 (Debian's 7.0.5) and JUCE 8 differ. Code elsewhere
// calls these helpers, or tests KAL_JUCE8, instead of reading JUCE's version itself.

#include <juce_graphics/juce_graphics.h>

#define KAL_JUCE8 (JUCE_MAJOR_VERSION >= 8)

namespace kal::compat
{
// JUCE 8 builds fonts from FontOptions; JUCE 7 has no FontOptions.
inline juce::Font font (float height, int styleFlags)
{
   #if KAL_JUCE8
    return juce::Font (juce::FontOptions (height, styleFlags));
   #else
    return juce::Font (height, styleFlags);
   #endif
}

// The glyphs a line of text is drawn with, in order. JUCE 8 lays text out with its shaper and
// has no Font::getGlyphPositions; JUCE 7's laid-out glyphs do not show their glyph numbers.
inline juce::Array<int> glyphsOf (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> glyphs;
   #if KAL_JUCE8
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    for (const auto& glyph : arrangement)
        glyphs.add (glyph.getGlyphIndex());
   #else
    juce::Array<float> offsets;
    font.getGlyphPositions (text, glyphs, offsets);
   #endif
    return glyphs;
}
} // namespace kal::compat
