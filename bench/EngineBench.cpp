// kal::Engine::process alone at 48 kHz stereo, in blocks of 512 and 64 samples, for the same lane
// settings as the processor benchmark, without the processor around it (parameters, transport,
// scratch buffers, output stage). The "realtime" counter is seconds of audio processed per
// second of CPU.

#include "BenchMain.h"
#include "dsp/Denormals.h"
#include "dsp/Engine.h"
#include "dsp/LaneTables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

// The "Init (clean)" program: no lane lit, the default knobs, 16 steps of 1/16, no swing or chaos.
kal::Engine::Settings cleanSettings()
{
    kal::Engine::Settings s;
    s.knobA = kal::kDefA;
    s.knobB = kal::kDefB;
    s.steps = 16;
    s.stepBeats = kal::kRateBeats[1];
    return s;
}

uint32_t wordOf (const char* row)
{
    uint32_t word = 0;
    for (int s = 0; row[s] != '\0'; ++s)
        if (row[s] == 'x')
            word |= 1u << s;
    return word;
}

// The "Chaos Engine" factory program.
void chaosEngine (kal::Engine::Settings& s)
{
    const char* off = "................";
    const char* rows[kal::kNumLanes] = { "......x.......xx", off, off, off, off, off, "xxxx........xxxx", off, off,
                                         "x.x.x.x.x.x.x.x.", off, off };
    for (size_t lane = 0; lane < kal::kNumLanes; ++lane)
        s.pattern[lane] = wordOf (rows[lane]);
    s.swing = 20.0f * 0.01f * 0.33f;
    s.chaos = 60.0f * 0.01f;
}

void runEngine (benchmark::State& state, const std::function<void (kal::Engine::Settings&)>& setUp)
{
    const int blockSize = static_cast<int> (state.range (0));
    kal::Engine engine;
    kal::Engine::Settings settings = cleanSettings();
    setUp (settings);
    engine.prepare (kRate);

    // A second of a two-tone signal with a little movement, played round and round.
    const int sourceLength = static_cast<int> (kRate);
    std::vector<float> source (static_cast<size_t> (sourceLength));
    for (size_t i = 0; i < source.size(); ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        source[i] = static_cast<float> (0.4 * std::sin (2.0 * 3.14159265358979 * 220.0 * t)
                                        + 0.2 * std::sin (2.0 * 3.14159265358979 * 3300.0 * t) * std::sin (3.0 * t));
    }

    // A host playing at 120 BPM from beat 0.
    kal::Transport transport { 120.0, true, 0.0 };
    const double beatsPerBlock = blockSize * 2.0 / kRate;
    std::vector<float> left (static_cast<size_t> (blockSize)), right (static_cast<size_t> (blockSize));
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > sourceLength)
            position = 0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = source[static_cast<size_t> (position) + i];
            right[i] = source[static_cast<size_t> (position) + i] * 0.8f;
        }
        {
            const kal::ScopedFlushDenormals flushed;
            engine.setSettings (settings);
            engine.process (left.data(), right.data(), blockSize, transport);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
        transport.beat += beatsPerBlock;
        position += blockSize;
    }

    state.counters["realtime"] = benchmark::Counter (static_cast<double> (blockSize) / kRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void registerScenario (const std::string& name, std::function<void (kal::Engine::Settings&)> setUp)
{
    benchmark::RegisterBenchmark (("process/" + name).c_str(),
                                  [setUp] (benchmark::State& state) { runEngine (state, setUp); })
        ->Arg (512)
        ->Arg (64)
        ->Unit (benchmark::kMicrosecond);
}
} // namespace

int main (int argc, char** argv)
{
    registerScenario ("no lane", [] (kal::Engine::Settings&) {});
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        registerScenario (std::string ("alone ") + kal::laneInfo (lane).name,
                          [lane] (kal::Engine::Settings& s) { s.pattern[static_cast<size_t> (lane)] = 0xFFFFFFFFu; });
    registerScenario ("all lanes, chaos and swing 100%", [] (kal::Engine::Settings& s)
    {
        s.pattern.fill (0xFFFFFFFFu);
        s.chaos = 1.0f;
        s.swing = 0.33f;
    });
    registerScenario ("program Chaos Engine", chaosEngine);

    return kalbench::runBenchmarks (argc, argv);
}
