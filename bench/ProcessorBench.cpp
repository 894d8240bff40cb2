// processBlock of a prepared processor at 48 kHz stereo, in blocks of 512 and 64 samples, for
// several lane settings. The "realtime" counter is seconds of audio processed per second of CPU.

#include "BenchMain.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

// A host playing at 120 BPM, its position advanced by the benchmark loop.
struct PlayingHost final : juce::AudioPlayHead
{
    // Position in quarter notes. It starts at 0 and runProcessor moves it on after each block, so
    // one block sees one fixed position.
    double ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
};

void lightAll (MorphProcessor& p, int lane)
{
    // Each bit is one step, so 32 set bits keep the lane lit on every step whatever step count the
    // program has.
    p.pattern[(size_t) lane].store (0xFFFFFFFFu);
}

void runProcessor (benchmark::State& state, const std::function<void (MorphProcessor&)>& setUp)
{
    const int blockSize = (int) state.range (0);
    MorphProcessor processor;
    PlayingHost host;
    // The processor keeps the bare pointer, so the host object has to stay alive for as long as
    // blocks are processed.
    processor.setPlayHead (&host);
    processor.setCurrentProgram (0); // all lanes off, default knobs
    // Runs after the reset to program 0, which would otherwise wipe the scenario's lanes, and
    // before prepareToPlay, so that preparation already sees the final settings.
    setUp (processor);
    processor.prepareToPlay (kRate, blockSize);

    // A second of a two-tone signal with a little movement, played round and round.
    const int sourceLength = (int) kRate;
    std::vector<float> source ((size_t) sourceLength);
    for (size_t i = 0; i < source.size(); ++i)
    {
        const double t = (double) i / kRate;
        // The amplitudes add up to at most 0.6, which keeps the input below full scale.
        source[i] = (float) (0.4 * std::sin (2.0 * 3.14159265358979 * 220.0 * t)
                             + 0.2 * std::sin (2.0 * 3.14159265358979 * 3300.0 * t) * std::sin (3.0 * t));
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    // 120 BPM is 2 beats a second: 512 samples advance the host by 512 * 2 / 48000 = 0.02133
    // beats, 64 samples by 0.00267.
    const double beatsPerBlock = blockSize * 2.0 / kRate;

    for (auto _ : state)
    {
        // Wraps before a copy could read past the source. With 512 samples, 93 blocks end at
        // 47616; the next would need 48128, so the last 384 samples are never played. Blocks of 64
        // fit exactly 750 times.
        if (position + blockSize > sourceLength)
            position = 0;
        // processBlock works in place, so the input is copied in afresh each time; otherwise a
        // block would process its own earlier output. The copies are part of the timed loop.
        buffer.copyFrom (0, 0, source.data() + position, blockSize);
        buffer.copyFrom (1, 0, source.data() + position, blockSize, 0.8f);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        host.ppq += beatsPerBlock;
        position += blockSize;
    }

    // The library multiplies this by the iteration count and divides by CPU time. A 512-sample
    // block holds 10.67 ms of audio, so spending 10.67 µs on it reads as 1000.
    state.counters["realtime"] = benchmark::Counter ((double) blockSize / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void registerScenario (const std::string& name, std::function<void (MorphProcessor&)> setUp)
{
    // The benchmark runs later, from runBenchmarks, so the lambda holds its own copy of setUp.
    // Each Arg arrives in runProcessor as state.range (0).
    benchmark::RegisterBenchmark (("processBlock/" + name).c_str(),
                                  [setUp] (benchmark::State& state) { runProcessor (state, setUp); })
        ->Arg (512)
        ->Arg (64)
        ->Unit (benchmark::kMicrosecond);
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that JUCE's message manager exists before any processor is built and until
    // the last one is gone.
    const juce::ScopedJuceInitialiser_GUI juce;

    registerScenario ("no lane", [] (MorphProcessor&) {});
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        registerScenario (std::string ("alone ") + kal::laneInfo (lane).name,
                          [lane] (MorphProcessor& p) { lightAll (p, lane); });
    registerScenario ("all lanes, chaos and swing 100%", [] (MorphProcessor& p)
    {
        for (int lane = 0; lane < kal::kNumLanes; ++lane)
            lightAll (p, lane);
        // Plain values are percentages here; the engine benchmark writes the same scenario as
        // chaos 1.0 and swing 0.33.
        kal::setPlain (p.parameters.random.chaos, 100.0f);
        kal::setPlain (p.parameters.pattern.swing, 100.0f);
    });
    // Picked by index, so the label fits only while entry 10 of the program list is the one it
    // names.
    registerScenario ("program Chaos Engine", [] (MorphProcessor& p) { p.setCurrentProgram (10); });

    return kalbench::runBenchmarks (argc, argv);
}
