#pragma once

// The one place that decides where JUCE 7 (Debian's 7.0.5) and JUCE 8 differ. Code elsewhere
// calls these helpers, or tests KAL_JUCE8, instead of reading JUCE's version itself.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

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

// The VST3 parameter ID JUCE's wrapper gives a parameter (its ID's hash, with the top bit clear as
// for Studio One, the wrapper's default). JUCE 8 names the rule; JUCE 7 applies it inline.
inline uint32_t vst3ParameterId (const juce::String& parameterId)
{
   #if KAL_JUCE8
    return juce::VST3ClientExtensions::convertJuceParameterId (parameterId, true);
   #else
    return static_cast<uint32_t> (parameterId.hashCode()) & 0x7fffffffu;
   #endif
}
} // namespace kal::compat

// JUCE 8's wrappers ask the processor for its VST3 extensions; JUCE 7's look for them with a
// dynamic_cast. Put in the class of a processor that derives from juce::VST3ClientExtensions.
#if KAL_JUCE8
 #define KAL_VST3_CLIENT_EXTENSIONS \
    juce::VST3ClientExtensions* getVST3ClientExtensions() override { return this; }
#else
 #define KAL_VST3_CLIENT_EXTENSIONS
#endif
