// The editor's painting on the software renderer: one full paint of the panel, and the repaint
// that one refresh tick causes (the areas it marks dirty: the columns and dots of the step grid
// that changed, a meter that lights another segment) while the processor plays. A tick has to
// stay well inside a frame; "px" is the area repainted per tick.

#include "BenchMain.h"
#include "PluginEditor.h"
#include "../tests/DirtyAreas.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

// A processor playing its start-up program on a plucked tone, and an editor on it whose timer is
// driven by hand.
struct PlayingPanel
{
    MorphProcessor processor;
    std::unique_ptr<MorphEditor> editor;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    juce::Image canvas { juce::Image::ARGB, MorphEditor::panelWidth, MorphEditor::panelHeight, true };
    double phase = 0.0;
    long long samplesPlayed = 0;

    PlayingPanel()
    {
        processor.prepareToPlay (kSampleRate, kBlock);
        play (kSampleRate); // one second, so that steps run and the meters have something to show
        editor = std::make_unique<MorphEditor> (processor);
        editor->stopTimer();
        editor->timerCallback();
    }

    void play (double samples)
    {
        for (double done = 0.0; done < samples; done += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const auto t = (double) ((samplesPlayed + i) % 12000) / kSampleRate; // a pluck every 250 ms
                const auto v = (float) (0.5 * std::exp (-t * 18.0) * std::sin (phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / kSampleRate;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            samplesPlayed += kBlock;
            processor.processBlock (buffer, midi);
        }
    }

    void paint (const juce::RectangleList<int>& dirty)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (dirty);
        editor->paintEntireComponent (g, true);
    }
};

void fullPaint (benchmark::State& state)
{
    PlayingPanel panel;
    const juce::RectangleList<int> whole (panel.editor->getLocalBounds());
    for (auto _ : state)
    {
        panel.paint (whole);
        benchmark::DoNotOptimize (panel.canvas.getPixelAt (600, 300));
    }
}

// Per iteration: 33 ms of audio (not timed), then the tick and the paint of what it marked dirty.
void timerTickPaint (benchmark::State& state)
{
    PlayingPanel panel;
    auto& e = *panel.editor;
    e.setVisible (true); // repaint requests reach the panel only while it is visible
    auto* dirty = new kaltest::DirtyAreas();
    e.setCachedComponentImage (dirty); // owned by the editor
    double pixels = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        panel.play (kSampleRate * MorphEditor::timerPeriodMs / 1000.0);
        dirty->areas.clear();
        state.ResumeTiming();

        e.timerCallback();
        panel.paint (dirty->areas);
        benchmark::DoNotOptimize (panel.canvas.getPixelAt (600, 300));

        state.PauseTiming();
        for (const auto& area : dirty->areas)
            pixels += (double) area.getWidth() * (double) area.getHeight();
        state.ResumeTiming();
    }
    state.counters["px"] = benchmark::Counter (pixels, benchmark::Counter::kAvgIterations);
}

BENCHMARK (fullPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (timerTickPaint)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return kalbench::runBenchmarks (argc, argv);
}
