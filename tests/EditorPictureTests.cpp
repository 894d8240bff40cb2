// The panel's picture, pixel for pixel: whole snapshots of a playing editor against recorded
// hashes, and the frames a window shows when only what a tick marked dirty is repainted against
// a whole repaint of the same moment.

#include "DirtyAreas.h"
#include "JuceCompat.h"
#include "PluginEditor.h"
#include "PluckedNotes.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 480;

// FNV-1a over the pixels, row by row, as 16 hex digits.
juce::String hashOf (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* row = pixels.getLinePointer (y);
        for (int i = 0; i < pixels.width * pixels.pixelStride; ++i)
            hash = (hash ^ row[i]) * 0x100000001b3ull;
    }
    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

// The first pixel where two pictures of the same size differ, for the failure message.
juce::String firstDifference (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return "(" + juce::String (x) + ", " + juce::String (y) + "): " + a.getPixelAt (x, y).toDisplayString (true)
                       + " vs " + b.getPixelAt (x, y).toDisplayString (true);
    return "none";
}

// A processor playing plucked notes at 120 BPM, and an editor on it whose timer is driven by hand.
struct PlayingEditor
{
    MorphProcessor processor;
    kaltest::TestPlayHead transport;
    std::unique_ptr<MorphEditor> editor;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    int64_t played = 0;

    explicit PlayingEditor (const std::function<void (MorphProcessor&)>& setUp)
    {
        processor.setPlayHead (&transport);
        processor.prepareToPlay (kSampleRate, kBlock);
        if (setUp)
            setUp (processor);
        play (1000.0);
        editor = std::make_unique<MorphEditor> (processor);
        editor->stopTimer();
        editor->setVisible (true); // repaint requests reach a parent only while it is visible
        editor->timerCallback();
    }

    void play (double milliseconds)
    {
        const auto blocks = (int) std::lround (milliseconds * kSampleRate / 1000.0 / kBlock);
        for (int b = 0; b < blocks; ++b, played += kBlock)
        {
            transport.playAt (played, kSampleRate);
            kaltest::writePluckedNotes (buffer, played, kSampleRate);
            processor.processBlock (buffer, midi);
        }
    }

    // The whole panel at a display scale (2: a high-density display).
    juce::Image snapshot (float scale = 1.0f) const
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    }

    // Collects the areas marked dirty from here on.
    void startCollecting()
    {
        collector = new kaltest::DirtyAreas();
        editor->setCachedComponentImage (collector); // owned by the editor until replaced
        collector->areas.clear();
    }

    juce::RectangleList<int> stopCollecting()
    {
        auto dirty = collector->areas;
        editor->setCachedComponentImage (nullptr);
        collector = nullptr;
        return dirty;
    }

    void playAndTick()
    {
        play (MorphEditor::timerPeriodMs);
        editor->timerCallback();
    }

    kaltest::DirtyAreas* collector = nullptr;
};

void lightEveryLaneWithFullChaos (MorphProcessor& p)
{
    for (auto& word : p.pattern)
        word.store (0x5a5au);
    kal::setPlain (p.parameters.random.chaos, 100.0f);
}

//==============================================================================
// Hashes of today's rendering on this platform's fonts. A change of look changes them on purpose
// only; painting less per tick must not. JUCE 8 lays text out with its own shaper, so its
// pictures have hashes of their own.
TEST (EditorPicture, TheSnapshotAndTheTickFramesLookAsRecorded)
{
    struct Case
    {
        const char* name;
        float scale;
        std::function<void (MorphProcessor&)> setUp;
        std::vector<const char*> frames; // the first right after opening, then one per tick
    };
    constexpr bool juce8 = KAL_JUCE8;
    const std::vector<Case> cases {
        { "Stutter Vox", 1.0f,
          {},
          juce8 ? std::vector<const char*> { "6b3dc172abe591ed", "bb7ac971599a7b78", "6b9f67c4834b367c", "6b9f67c4834b367c",
                                             "6b9f67c4834b367c", "d56274b23abba6c2", "d56274b23abba6c2", "d56274b23abba6c2",
                                             "771f04f4c1c38e26", "45e4891cef9a4f53", "45e4891cef9a4f53", "e5f4a3d7a55f0dff",
                                             "e5f4a3d7a55f0dff" }
                : std::vector<const char*> { "b08515159c75e62d", "d23df3e2023db89a", "7a5a68ee4655541a", "7a5a68ee4655541a",
                                             "7a5a68ee4655541a", "e4a92990259ea6b4", "e4a92990259ea6b4", "e4a92990259ea6b4",
                                             "550018b591dc9ebc", "db250b599f5affbc", "db250b599f5affbc", "61458bdaca07c4a4",
                                             "61458bdaca07c4a4" } },
        { "every lane lit, GATE selected", 1.0f,
          [] (MorphProcessor& p)
          {
              for (auto& word : p.pattern)
                  word.store (0x9f31u);
              p.selectedLane = 9;
          },
          // The program box reads "Stutter Vox *": the pattern is no longer the program's.
          juce8 ? std::vector<const char*> { "ca228283aed769f4", "abce2a1bb514e68b", "fe58130a04fbb76f", "fe58130a04fbb76f",
                                             "fe58130a04fbb76f", "bb5cd75a99462391", "bb5cd75a99462391", "bb5cd75a99462391",
                                             "2aa28e99395b6265" }
                : std::vector<const char*> { "09597cae06001bba", "c7f7e4f610a47b1a", "1372bdf77f8f65de", "1372bdf77f8f65de",
                                             "1372bdf77f8f65de", "c15238aa597d4c21", "c15238aa597d4c21", "c15238aa597d4c21",
                                             "8a43a545de3e7265" } },
        { "Stutter Vox on a display at twice the density", 2.0f, {},
          juce8 ? std::vector<const char*> { "7e03c9334c383c59", "28744c61948c72ad", "4a9ee1815a741b79", "4a9ee1815a741b79",
                                             "4a9ee1815a741b79", "d676b64a9fbe24fc" }
                : std::vector<const char*> { "835f8dbbc5e0105f", "a87ef724c7593c3c", "2eb9fd1908d43908", "2eb9fd1908d43908",
                                             "2eb9fd1908d43908", "e34861b2b83cedbe" } },
    };

    for (const auto& c : cases)
    {
        PlayingEditor panel (c.setUp);
        for (size_t frame = 0; frame < c.frames.size(); ++frame)
        {
            if (frame > 0)
                panel.playAndTick();
            EXPECT_EQ (hashOf (panel.snapshot (c.scale)), c.frames[frame]) << c.name << ", frame " << frame;
        }
    }
}

// A window keeps what it showed and repaints only the areas marked dirty; after every tick that
// must show exactly what a whole repaint shows.
TEST (EditorPicture, RepaintingOnlyTheDirtyAreasShowsWhatAWholeRepaintShows)
{
    struct Case
    {
        const char* name;
        std::function<void (MorphProcessor&)> setUp;
        std::function<void (MorphEditor&, int tick)> during;
    };
    const std::vector<Case> cases {
        { "Stutter Vox untouched", {}, {} },
        { "every lane lit, chaos 100 %", lightEveryLaneWithFullChaos, {} },
        { "the pattern edited, lanes chosen and programs loaded while playing",
          lightEveryLaneWithFullChaos,
          [] (MorphEditor& e, int tick)
          {
              auto& p = e.processor;
              switch (tick)
              {
                  case 2: p.pattern[3].store (p.pattern[3].load() ^ 0x00ffu); break;
                  case 4: e.selectLane (9); break;
                  case 6: p.randomize (kal::RandomizeMode::newPattern); break;
                  case 8: kal::setPlain (p.parameters.pattern.steps, 24.0f); break;
                  case 10: p.setCurrentProgram (2); break;
                  case 12: kal::setPlain (p.parameters.master.gainMatch, 1.0f); break;
                  case 14: p.restoreBackup(); break;
                  case 16: p.clearAll(); break;
                  default: break;
              }
          } },
    };

    for (const auto scale : { 1.0f, 2.0f })
    for (const auto& c : cases)
    {
        PlayingEditor panel (c.setUp);
        auto shown = panel.snapshot (scale);
        for (int tick = 0; tick < 20; ++tick)
        {
            panel.startCollecting();
            if (c.during)
                c.during (*panel.editor, tick);
            // Parameter listeners deliver asynchronously; let them before the tick looks.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            panel.playAndTick();
            const auto dirty = panel.stopCollecting();

            // As a window without an opaque background does: clear what is dirty (in display
            // pixels), then paint it.
            auto physical = dirty;
            physical.scaleAll (scale);
            for (const auto& area : physical)
                shown.clear (area.getIntersection (shown.getBounds()));
            {
                juce::Graphics g (shown);
                g.reduceClipRegion (physical);
                g.addTransform (juce::AffineTransform::scale (scale));
                panel.editor->paintEntireComponent (g, true);
            }

            const auto whole = panel.snapshot (scale);
            ASSERT_EQ (hashOf (shown), hashOf (whole))
                << [&] { juce::String t; for (auto r : dirty) t << r.toString() << "; "; return t; }() << c.name << ", tick " << tick << ", first difference at " << firstDifference (shown, whole);
        }
    }
}
} // namespace
