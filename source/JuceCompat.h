#pragma once

// The one place that decides where JUCE 7 (Debian's 7.0.5) and JUCE 8 differ. Code elsewhere
// calls these helpers, or tests KAL_JUCE8, instead of reading JUCE's version itself.

#include <juce_graphics/juce_graphics.h>
#if JUCE_MODULE_AVAILABLE_juce_audio_formats
 #include <juce_audio_formats/juce_audio_formats.h>
#endif

#include <memory>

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

#if JUCE_MODULE_AVAILABLE_juce_audio_formats
// A writer of the format onto the stream, which it takes over when one is made (the stream is
// left as it was otherwise). JUCE 8 takes the settings as one options object; JUCE 7 has only
// the call with a raw stream pointer that JUCE 8 deprecates.
inline std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format, std::unique_ptr<juce::OutputStream>& stream,
                                                              double sampleRate, int numChannels, int bitsPerSample)
{
   #if KAL_JUCE8
    return format.createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                               .withSampleRate (sampleRate)
                                               .withNumChannels (numChannels)
                                               .withBitsPerSample (bitsPerSample));
   #else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release();
    return writer;
   #endif
}
#endif
} // namespace kal::compat
