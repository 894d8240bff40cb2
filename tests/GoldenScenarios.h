#pragma once

// The golden scenarios: fixed schedules of blocks, host positions and parameter changes that
// drive processBlock through the whole audio path, with a deterministic input. The golden tests
// hash what they render; the formula tests hold the fast and the exact engine side by side on
// them.

#include "AudioTests.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace golden
{
inline constexpr double kPi = 3.14159265358979323846;

// A host whose answers the scenario sets block by block.
using ScriptedHost = audiotest::TestPlayHead;

inline juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// What happens before block b, which starts at sample `done`: the host position and any
// parameter or pattern changes.
using BlockScript = std::function<void (int b, int64_t done, double rate, ScriptedHost&, MorphProcessor&)>;

// A host that plays from beat 0 at a fixed tempo, its position following the samples done.
inline BlockScript playingAt (double bpm)
{
    return [bpm] (int, int64_t done, double rate, ScriptedHost& host, MorphProcessor&)
    {
        host.playing = true;
        host.bpm = bpm;
        host.ppq = (double) done / rate * bpm / 60.0;
    };
}

struct Scenario
{
    std::string name;
    std::function<void (MorphProcessor&)> setUp = {};
    BlockScript script = playingAt (120.0);
    double rate = 48000.0;
    double seconds = 4.0;
    std::vector<int> blocks { 512 }; // block sizes, used round and round
    int preparedBlock = 512;
    int inputs = 2, outputs = 2;
    bool spikes = false; // scatter non-finite samples through the input
};

// A deterministic input: two tones, a noise burst that comes and goes, and silent gaps.
inline float inputSample (int channel, int64_t n, double rate, bool spikes)
{
    if (spikes && n % 9973 == 17)
    {
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        return bad[(n / 9973) % 3];
    }

    const double t = (double) n / rate;
    if (std::fmod (t, 1.7) > 1.45)
        return 0.0f; // a gap of silence every 1.7 s

    uint32_t s = (uint32_t) n * 2654435761u + (uint32_t) channel * 40503u;
    s ^= s >> 15;
    s *= 2246822519u;
    s ^= s >> 13;
    const double noise = ((double) (s >> 8) / 16777216.0 - 0.5) * (std::fmod (t, 0.6) < 0.2 ? 0.5 : 0.02);
    const double tone = 0.45 * std::sin (2.0 * kPi * (channel == 0 ? 220.0 : 331.0) * t)
                        + 0.2 * std::sin (2.0 * kPi * 2750.0 * t) * std::sin (2.3 * t);
    return (float) (tone + noise);
}

// A scenario rendered block by block through processBlock. prepared (when given) runs after
// prepareToPlay, before the first block. Two runs of one scenario can go side by side.
class ScenarioRun
{
public:
    explicit ScenarioRun (const Scenario& scenario, const std::function<void (MorphProcessor&)>& prepared = {})
        : sc (scenario), total ((int64_t) (sc.seconds * sc.rate)), channels (std::max (sc.inputs, sc.outputs))
    {
        host.bpm = 120.0;
        proc.setPlayHead (&host);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet (sc.inputs));
        layout.outputBuses.add (channelSet (sc.outputs));
        EXPECT_TRUE (proc.setBusesLayout (layout)) << sc.name;
        proc.setRateAndBufferSizeDetails (sc.rate, sc.preparedBlock);

        proc.setCurrentProgram (0);
        for (auto& word : proc.pattern)
            word.store (0);
        if (sc.setUp)
            sc.setUp (proc);
        proc.prepareToPlay (sc.rate, sc.preparedBlock);
        if (prepared)
            prepared (proc);

        int largest = 1;
        for (const int size : sc.blocks)
            largest = std::max (largest, size);
        buffer.setSize (channels, largest);
    }

    // Processes the next block; false once the scenario is over.
    bool next()
    {
        if (done >= total)
            return false;
        const int n = (int) std::min<int64_t> (sc.blocks[(size_t) block % sc.blocks.size()], total - done);
        sc.script (block, done, sc.rate, host, proc);

        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, ch < sc.inputs ? inputSample (ch, done + i, sc.rate, sc.spikes) : 0.0f);

        proc.processBlock (buffer, midi);
        done += n;
        ++block;
        return true;
    }

    // The processor, and the block just processed (its first sc.outputs channels are the output).
    const MorphProcessor& processor() const { return proc; }
    const juce::AudioBuffer<float>& output() const { return buffer; }
    // The first sample of the block just processed.
    int64_t blockStart() const { return done - buffer.getNumSamples(); }

private:
    const Scenario& sc;
    const int64_t total;
    const int channels;
    MorphProcessor proc;
    ScriptedHost host;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int64_t done = 0;
    int block = 0;
};

inline void lightLane (MorphProcessor& p, int lane)
{
    p.pattern[(size_t) lane].store (0xFFFFFFFFu);
}

inline void lightAllLanes (MorphProcessor& p)
{
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        lightLane (p, lane);
}

inline void wild (MorphProcessor& p)
{
    lightAllLanes (p);
    kal::setPlain (p.parameters.random.chaos, 100.0f);
    kal::setPlain (p.parameters.pattern.swing, 100.0f);
}

// A host that plays, jumps back and forth, stops, loses its position, changes tempo beyond
// both limits, counts in, and reports samples without beats.
inline void wanderingHost (int b, int64_t done, double rate, ScriptedHost& host, MorphProcessor&)
{
    const double seconds = (double) done / rate;
    host.hasPosition = true;
    host.timeInSamples.reset();
    host.playing = true;
    host.bpm = 120.0;
    host.ppq = seconds * 2.0;

    if (b >= 30 && b < 45)
        host.ppq = seconds * 2.0 - 3.0; // jumped back three beats
    else if (b >= 45 && b < 60)
        host.ppq = seconds * 2.0 + 7.3; // jumped forward
    else if (b >= 60 && b < 80)
        host.playing = false; // stopped: the engine runs on its own count
    else if (b >= 80 && b < 95)
    {
        host.hasPosition = false;
    }
    else if (b >= 95 && b < 110)
    {
        host.bpm = 400.0; // limited to 300
        host.ppq = seconds * 6.0;
    }
    else if (b >= 110 && b < 125)
    {
        host.bpm = 10.0; // limited to 30
        host.ppq = seconds * 0.5;
    }
    else if (b >= 125 && b < 135)
        host.ppq = -1.0 + 0.01 * (b - 125); // a count-in
    else if (b >= 135 && b < 150)
    {
        host.ppq.reset(); // samples and tempo only
        host.bpm = 97.0;
        host.timeInSamples = done;
    }
    else if (b >= 150)
        host.bpm = 73.5 + (b % 7) * 11.0; // a tempo that moves every block
}

// Parameter changes between blocks: knobs, steps, rate, swing, mix, output, gain match, compare.
inline void movingControls (int b, int64_t done, double rate, ScriptedHost& host, MorphProcessor& p)
{
    playingAt (133.0) (b, done, rate, host, p);
    if (b % 9 == 0)
    {
        const int lane = (b / 9) % kal::kNumLanes;
        kal::setPlain (p.parameters.lanes[(size_t) lane].a, (float) ((b * 37) % 101));
        kal::setPlain (p.parameters.lanes[(size_t) lane].b, (float) ((b * 53) % 101));
    }
    if (b == 20)
        kal::setPlain (p.parameters.pattern.steps, 7.0f);
    if (b == 40)
        kal::setPlain (p.parameters.pattern.rate, 2.0f);
    if (b == 55)
        kal::setPlain (p.parameters.pattern.swing, 60.0f);
    if (b == 70)
        kal::setPlain (p.parameters.pattern.rate, 0.0f);
    if (b == 30)
        kal::setPlain (p.parameters.master.mix, 50.0f);
    if (b == 50)
        kal::setPlain (p.parameters.master.output, -6.0f);
    if (b == 60)
        kal::setPlain (p.parameters.master.gainMatch, 1.0f);
    if (b == 90)
        kal::setPlain (p.parameters.master.compare, 1.0f);
    if (b == 110)
        kal::setPlain (p.parameters.master.compare, 0.0f);
    if (b == 130)
        kal::setPlain (p.parameters.master.output, -100.0f);
    if (b == 140)
        kal::setPlain (p.parameters.master.output, 12.0f);
    if (b == 100)
        p.pattern[3].store (0x0F0F0F0Fu);
}

inline std::function<void (MorphProcessor&)> laneWithKnobs (int lane, float a, float b, float chaos)
{
    return [=] (MorphProcessor& p)
    {
        lightLane (p, lane);
        kal::setPlain (p.parameters.lanes[(size_t) lane].a, a);
        kal::setPlain (p.parameters.lanes[(size_t) lane].b, b);
        kal::setPlain (p.parameters.random.chaos, chaos);
    };
}

inline std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    const auto add = [&list] (Scenario s) { list.push_back (std::move (s)); };

    add ({ "NoLane" }); // program 0, as every scenario starts

    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        const std::string name = kal::laneInfo (lane).name;
        add ({ name + "AloneDefaultKnobs", [lane] (MorphProcessor& p) { lightLane (p, lane); } });
        // Low A with high B, then the reverse, with some wobble: both filter modes, both tape
        // directions, both pan side rules, pitch down and up, long and short glides.
        add ({ name + "AloneLowA", laneWithKnobs (lane, 20.0f, 80.0f, 30.0f) });
        add ({ name + "AloneHighA", laneWithKnobs (lane, 80.0f, 20.0f, 30.0f) });
    }

    // Program 0 (every lane off, default knobs) is the "NoLane" render.
    for (int program = 1; program < 11; ++program)
        add ({ "Program" + std::to_string (program),
               [program] (MorphProcessor& p) { p.setCurrentProgram (program); } });

    add ({ "AllLanesChaosSwing", wild });
    add ({ "AllLanesChaosSwingSmallBlocks", wild, playingAt (120.0), 48000.0, 2.0, { 64 }, 64 });
    add ({ "AllLanesChaosSwing44k", wild, playingAt (120.0), 44100.0 });
    add ({ "AllLanesChaosSwing96k", wild, playingAt (120.0), 96000.0 });
    add ({ "AllLanesChaosSwing8k", wild, playingAt (120.0), 8000.0, 3.0 });
    add ({ "Program10At44k", [] (MorphProcessor& p) { p.setCurrentProgram (10); }, playingAt (120.0), 44100.0 });
    add ({ "Program5At96k", [] (MorphProcessor& p) { p.setCurrentProgram (5); }, playingAt (120.0), 96000.0 });

    add ({ "WanderingHostAllLanes", wild, wanderingHost, 48000.0, 4.0, { 256 }, 256 });
    add ({ "WanderingHostProgram", [] (MorphProcessor& p) { p.setCurrentProgram (7); }, wanderingHost, 44100.0,
           4.0, { 256 }, 256 });
    add ({ "WanderingHostNoLane", {}, wanderingHost, 48000.0, 4.0, { 256 }, 256 });

    // Odd block sizes, empty blocks, and blocks larger than announced.
    add ({ "OddBlocksAllLanes", wild, playingAt (140.0), 48000.0, 3.0, { 1, 7, 0, 333, 2, 1023, 17, 1500, 64 }, 256 });
    add ({ "OddBlocksProgram", [] (MorphProcessor& p) { p.setCurrentProgram (3); }, playingAt (95.0), 44100.0,
           3.0, { 129, 3, 0, 777, 5, 31 }, 128 });

    add ({ "MovingControls", [] (MorphProcessor& p) { p.setCurrentProgram (9); }, movingControls, 48000.0, 4.0,
           { 480 }, 480 });
    add ({ "MovingControlsAllLanes", wild, movingControls, 96000.0, 3.0, { 300 }, 512 });

    Scenario mono { "MonoToStereo", wild };
    mono.inputs = 1;
    add (mono);
    Scenario monoOut { "MonoToMono", [] (MorphProcessor& p) { p.setCurrentProgram (2); } };
    monoOut.inputs = monoOut.outputs = 1;
    add (monoOut);
    Scenario spikes { "NonFiniteInput", wild };
    spikes.spikes = true;
    add (spikes);

    return list;
}

inline void PrintTo (const Scenario& sc, std::ostream* os)
{
    *os << sc.name;
}

} // namespace golden
