// What the open editor costs the message thread: the real editor in a real desktop window, on a
// processor that a thread feeds in real time as an audio device would, for a while per case
// (10 s, or KAL_BENCH_SECONDS). Reports the message thread's CPU time as a percentage of one core
// ("msg_cpu_pct") and the area the editor asked to repaint per refresh tick ("px_per_tick").
// Needs a display with a window manager (for the minimised case): bench/run-on-display.sh.

#include "BenchMain.h"
#include "PluginEditor.h"
#include "../tests/PluckedNotes.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/resource.h>

// JUCE's own wait for the next message or window event, which an application's dispatch loop
// blocks in. runDispatchLoopUntil() polls instead, waking every millisecond, which would cost the
// message thread more than the editor does.
namespace juce
{
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
#endif
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#if JUCE_MAJOR_VERSION >= 8
} // namespace detail
using detail::dispatchNextMessageOnSystemQueue;
#endif
} // namespace juce

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 480;

double seconds()
{
    if (const auto* text = std::getenv ("KAL_BENCH_SECONDS"))
        return std::max (0.5, std::atof (text));
    return 10.0;
}

double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// A host transport at 120 BPM that the audio thread advances.
struct RollingTransport final : juce::AudioPlayHead
{
    std::atomic<int64_t> sample { 0 };

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto at = sample.load();
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeInSamples (at);
        info.setPpqPosition ((double) at * 2.0 / kSampleRate);
        info.setIsPlaying (true);
        return info;
    }
};

// Plays plucked notes through the processor in 10 ms blocks, each when its time has come.
class AudioDevice
{
public:
    explicit AudioDevice (MorphProcessor& p) : processor (p)
    {
        processor.setPlayHead (&transport);
        processor.prepareToPlay (kSampleRate, kBlock);
        thread = std::thread ([this] { run(); });
    }

    ~AudioDevice()
    {
        running = false;
        thread.join();
        processor.setPlayHead (nullptr);
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        auto due = std::chrono::steady_clock::now();
        for (int64_t played = 0; running; played += kBlock)
        {
            kaltest::writePluckedNotes (buffer, played, kSampleRate);
            transport.sample = played;
            processor.processBlock (buffer, midi);
            due += std::chrono::microseconds (1'000'000LL * kBlock / (int64_t) kSampleRate);
            std::this_thread::sleep_until (due);
        }
    }

    MorphProcessor& processor;
    RollingTransport transport;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Runs the message loop as an application does, for a while. The editor's refresh timer wakes it
// at least every timer period, so it ends on time.
void dispatchMessagesFor (double secondsToRun)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * secondsToRun;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// Stands in for the window's image cache only to add up the areas asked to be repainted; the
// peer paints the top-level component itself, so painting is unchanged.
struct RepaintedArea final : juce::CachedComponentImage
{
    double pixels = 0.0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        pixels += (double) area.getWidth() * (double) area.getHeight();
        return true;
    }
    void releaseResources() override {}
};

enum class Shown { open, hidden, minimised, closed };

void runWindow (benchmark::State& state, const std::function<void (MorphProcessor&)>& setUp, Shown shown)
{
    MorphProcessor processor;
    if (setUp)
        setUp (processor);
    AudioDevice device (processor);

    auto editor = std::make_unique<MorphEditor> (processor);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton
                          | juce::ComponentPeer::windowHasMinimiseButton);
    editor->setVisible (true);
    auto* area = new RepaintedArea(); // deleted with the editor
    editor->setCachedComponentImage (area); // the editor owns it

    // Let the window map and paint once before measuring.
    dispatchMessagesFor (1.5);
    if (shown == Shown::hidden)
        editor->setVisible (false);
    if (shown == Shown::minimised)
        if (auto* peer = editor->getPeer())
            peer->setMinimised (true);
    if (shown == Shown::closed)
        editor.reset();
    dispatchMessagesFor (0.5);
    if (shown == Shown::minimised && (editor->getPeer() == nullptr || ! editor->getPeer()->isMinimised()))
        state.SkipWithError ("the window did not minimise (no window manager?)");

    const auto duration = seconds();
    for (auto _ : state)
    {
        if (editor != nullptr)
            area->pixels = 0.0;
        const auto cpuBefore = threadCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        dispatchMessagesFor (duration);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        const auto cpu = threadCpuSeconds() - cpuBefore;
        state.SetIterationTime (wall);
        state.counters["msg_cpu_pct"] = 100.0 * cpu / wall;
        state.counters["px_per_tick"] = editor != nullptr ? area->pixels / (wall * 1000.0 / MorphEditor::timerPeriodMs) : 0.0;
    }
    editor.reset();
}

void lightEveryLaneWithFullChaos (MorphProcessor& p)
{
    for (auto& word : p.pattern)
        word.store (0xffffu);
    kal::setPlain (p.parameters.random.chaos, 100.0f);
}

void stutterVoxUntouched (benchmark::State& state) { runWindow (state, {}, Shown::open); }
void allLitChaosPlaying (benchmark::State& state) { runWindow (state, lightEveryLaneWithFullChaos, Shown::open); }
void hidden (benchmark::State& state) { runWindow (state, lightEveryLaneWithFullChaos, Shown::hidden); }
void minimised (benchmark::State& state) { runWindow (state, lightEveryLaneWithFullChaos, Shown::minimised); }
// For reference: what the playing processor costs the message thread with no editor at all.
void closed (benchmark::State& state) { runWindow (state, lightEveryLaneWithFullChaos, Shown::closed); }

// For reference: what any hidden JUCE window of the editor's size costs by itself (JUCE's X11
// window wakes the message thread at the display's refresh rate, 100 Hz on a virtual display).
void emptyWindowHidden (benchmark::State& state)
{
    juce::Component window;
    window.setBounds (40, 40, MorphEditor::panelWidth, MorphEditor::panelHeight);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    dispatchMessagesFor (1.5);
    window.setVisible (false);
    dispatchMessagesFor (0.5);
    for (auto _ : state)
    {
        const auto cpuBefore = threadCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        dispatchMessagesFor (seconds());
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        state.SetIterationTime (wall);
        state.counters["msg_cpu_pct"] = 100.0 * (threadCpuSeconds() - cpuBefore) / wall;
    }
}

BENCHMARK (stutterVoxUntouched)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (allLitChaosPlaying)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (hidden)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (minimised)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (closed)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (emptyWindowHidden)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return kalbench::runBenchmarks (argc, argv);
}
