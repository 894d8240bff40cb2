#pragma once

// Helpers for the drawing-kit tests: a software renderer that also records what it is asked to
// draw, a canvas that owns one, a tiny processor with a parameter tree, and mouse events.

#include "JuceCompat.h"
#include "UiKit.h"
#include "TavroArt.h"
#include "BareProcessor.h"
#include "MouseEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kittest
{
//==============================================================================
struct Call
{
    enum class Kind { image, mask, path, rect, glyph };

    Kind kind;
    juce::Colour colour;             // fill colour including the current opacity
    bool solid = true;               // false for gradient or image fills
    juce::Rectangle<float> bounds;   // what was covered, in the context's coordinates
    juce::AffineTransform transform; // images, masks and glyphs
    juce::Image image;               // images and masks
    int glyph = -1;
    juce::Font font = kal::compat::font (12.0f, juce::Font::plain);
};

// Renders into an image like the normal software renderer and keeps a log of the calls.
class Recorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit Recorder (const juce::Image& target)
        : juce::LowLevelGraphicsSoftwareRenderer (target), font (ui::uiFont (12.0f, false)) {}

    std::vector<Call> calls;
    juce::FillType fill;
    juce::Font font;

    std::vector<Call> only (Call::Kind kind) const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.kind == kind)
                out.push_back (c);
        return out;
    }

    void saveState() override
    {
        saved.push_back ({ fill, font });
        LowLevelGraphicsSoftwareRenderer::saveState();
    }

    void restoreState() override
    {
        if (! saved.empty())
        {
            fill = saved.back().fill;
            font = saved.back().font;
            saved.pop_back();
        }
        insideMask = false;
        LowLevelGraphicsSoftwareRenderer::restoreState();
    }

    void setFill (const juce::FillType& f) override
    {
        fill = f;
        LowLevelGraphicsSoftwareRenderer::setFill (f);
    }

    void setOpacity (float opacity) override
    {
        fill.setOpacity (opacity);
        LowLevelGraphicsSoftwareRenderer::setOpacity (opacity);
    }

    void setFont (const juce::Font& f) override
    {
        font = f;
        LowLevelGraphicsSoftwareRenderer::setFont (f);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        if (! insideMask)
            log (Call::Kind::rect, r.toFloat());
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        if (! insideMask)
            log (Call::Kind::rect, r);
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        log (Call::Kind::path, p.getBoundsTransformed (t));
        LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
    }

    void drawImage (const juce::Image& im, const juce::AffineTransform& t) override
    {
        auto c = log (Call::Kind::image, im.getBounds().toFloat().transformedBy (t));
        c.transform = t;
        c.image = im;
        calls.back() = c;
        LowLevelGraphicsSoftwareRenderer::drawImage (im, t);
    }

    // Graphics::drawImage with the fill-alpha flag clips to the image's alpha and fills the clip.
    void clipToImageAlpha (const juce::Image& im, const juce::AffineTransform& t) override
    {
        auto c = log (Call::Kind::mask, im.getBounds().toFloat().transformedBy (t));
        c.transform = t;
        c.image = im;
        calls.back() = c;
        insideMask = true;
        LowLevelGraphicsSoftwareRenderer::clipToImageAlpha (im, t);
    }

   #if ! KAL_JUCE8
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        auto c = log (Call::Kind::glyph, juce::Rectangle<float> (t.getTranslationX(), t.getTranslationY(), 0.0f, 0.0f));
        c.glyph = glyphNumber;
        c.transform = t;
        calls.back() = c;
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }
   #else
    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& t) override
    {
        // JUCE 8 passes a line's spaces as well, which draw nothing (JUCE 7 leaves them out):
        // what is recorded is the glyphs that draw.
        const auto spaces = kal::compat::glyphsOf (getFont(), " ");
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            if (spaces.contains (glyphs[i]))
                continue;
            const auto p = positions[i].transformedBy (t);
            auto c = log (Call::Kind::glyph, { p.x, p.y, 0.0f, 0.0f });
            c.glyph = glyphs[i];
            calls.back() = c;
        }
        LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, t);
    }
   #endif

private:
    struct Saved
    {
        juce::FillType fill;
        juce::Font font;
    };

    Call log (Call::Kind kind, juce::Rectangle<float> bounds)
    {
        Call c { kind, fill.colour, fill.isColour(), bounds, {}, {}, -1, font };
        calls.push_back (c);
        return c;
    }

    std::vector<Saved> saved;
    bool insideMask = false;
};

// An image, a recording renderer drawing into it and a Graphics on top.
struct Canvas
{
    Canvas (int width, int height)
        : image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType()),
          recorder (image),
          g (recorder) {}

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    juce::Image image;
    Recorder recorder;
    juce::Graphics g;
};

//==============================================================================
// A run of glyphs drawn one after another in the same colour: one drawText call.
struct TextRun
{
    juce::Colour colour;
    juce::Font font;
    juce::Array<int> glyphs;
    std::vector<juce::Point<float>> positions;
};

inline std::vector<TextRun> textRuns (const std::vector<Call>& calls)
{
    std::vector<TextRun> runs;
    bool previousWasGlyph = false;

    for (const auto& c : calls)
    {
        if (c.kind != Call::Kind::glyph)
        {
            previousWasGlyph = false;
            continue;
        }

        if (! previousWasGlyph || runs.back().colour != c.colour)
            runs.push_back ({ c.colour, c.font, {}, {} });

        runs.back().glyphs.add (c.glyph);
        runs.back().positions.push_back (c.bounds.getPosition());
        previousWasGlyph = true;
    }

    return runs;
}

inline juce::Array<int> glyphsOf (const juce::Font& font, const juce::String& text)
{
    return kal::compat::glyphsOf (font, text);
}

inline juce::Image art (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

// True when every pixel of `piece` equals the pixel of `source` at the same place offset by (sx, sy).
inline bool samePixels (const juce::Image& piece, const juce::Image& source, int sx, int sy)
{
    for (int y = 0; y < piece.getHeight(); ++y)
        for (int x = 0; x < piece.getWidth(); ++x)
            if (piece.getPixelAt (x, y) != source.getPixelAt (sx + x, sy + y))
                return false;
    return true;
}

//==============================================================================
// A processor with a small parameter tree: a float knob, a choice and nothing else.
class TinyProcessor : public kaltest::BareProcessor
{
public:
    TinyProcessor()
        : state (*this, nullptr, "TinyState", layout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                            juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 37.0f));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "rate", 1 }, "Rate",
                                                             juce::StringArray { "1/8", "1/16", "1/32" }, 1));
        return l;
    }

    juce::AudioProcessorValueTreeState state;
};

// Counts what a parameter tells its host: gestures and value changes.
struct HostLog : juce::AudioProcessorParameter::Listener
{
    explicit HostLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    int begins = 0, ends = 0;
};

//==============================================================================
using kaltest::mouseAt;

//==============================================================================
// The skin record the plug-in's editor installs: the rack plate's inks and accents.
inline ui::RackSkin rackSkin()
{
    ui::RackSkin s;
    s.rack = true;
    s.ink = juce::Colour (0xfffff0f0u);
    s.inkDim = juce::Colour (0xffd8a8aeu);
    s.nameInk = juce::Colour (0xffffd060u);
    s.gridTint = juce::Colour (0xffff4fd8u);
    s.pointerInk = juce::Colour (0xfff2ebdcu);
    return s;
}
} // namespace kittest
