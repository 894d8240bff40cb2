// Golden renders of the whole audio path (lane chain, step clock, output stage, meters and
// display values). Each scenario drives processBlock through a fixed schedule of blocks, host
// positions and parameter changes and hashes the exact bit patterns of everything the block
// produces.
//
// The expected hashes were recorded from the engine as it stood before its speed work, whose
// behaviour the other audio tests already check. They pin that output so that an optimisation
// that changes a single bit of any result fails here. A deliberate change of the sound needs
// new hashes: run the suite, check the new behaviour with the other tests, and copy the
// "actual" values printed by the failures.
//
// The hashes hold for x86-64 Linux with gcc in every build type, sanitizers included (the
// arithmetic is plain SSE2, with no contraction into fused multiply-adds). They also depend on
// the C library's sin, cos, pow and exp, which glibc picks by processor (an FMA variant on
// processors that have FMA): another library, processor family or compiler may round those
// differently, and the hashes then need recording afresh on that platform.

#include "AudioTests.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// 64-bit FNV-1a over the bytes of the values fed in.
struct Hash
{
    uint64_t value = 14695981039346656037ull;

    void bytes (const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
        {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }

    void add (float x) { bytes (&x, sizeof (x)); }
    void add (int32_t x) { bytes (&x, sizeof (x)); }
    void add (uint32_t x) { bytes (&x, sizeof (x)); }
};

// A host whose answers the scenario sets block by block.
using ScriptedHost = audiotest::TestPlayHead;

juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// What happens before block b, which starts at sample `done`: the host position and any
// parameter or pattern changes.
using BlockScript = std::function<void (int b, int64_t done, double rate, ScriptedHost&, MorphProcessor&)>;

// A host that plays from beat 0 at a fixed tempo, its position following the samples done.
BlockScript playingAt (double bpm)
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
float inputSample (int channel, int64_t n, double rate, bool spikes)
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

uint64_t render (const Scenario& sc)
{
    MorphProcessor proc;
    ScriptedHost host;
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

    const auto total = (int64_t) (sc.seconds * sc.rate);
    const int channels = std::max (sc.inputs, sc.outputs);
    int largest = 1;
    for (const int size : sc.blocks)
        largest = std::max (largest, size);
    juce::AudioBuffer<float> buffer (channels, largest);
    juce::MidiBuffer midi;

    Hash hash;
    int64_t done = 0;
    for (int b = 0; done < total; ++b)
    {
        const int n = (int) std::min<int64_t> (sc.blocks[(size_t) b % sc.blocks.size()], total - done);
        sc.script (b, done, sc.rate, host, proc);

        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, ch < sc.inputs ? inputSample (ch, done + i, sc.rate, sc.spikes) : 0.0f);

        proc.processBlock (buffer, midi);

        for (int ch = 0; ch < sc.outputs; ++ch)
            for (int i = 0; i < n; ++i)
                hash.add (buffer.getSample (ch, i));
        hash.add (proc.inputPeakDb.load());
        hash.add (proc.outputPeakDb.load());
        hash.add (proc.gainMatchDb.load());
        hash.add ((int32_t) proc.displayStep.load());
        hash.add (proc.displayMask.load());
        done += n;
    }
    return hash.value;
}

void lightLane (MorphProcessor& p, int lane)
{
    p.pattern[(size_t) lane].store (0xFFFFFFFFu);
}

void lightAllLanes (MorphProcessor& p)
{
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        lightLane (p, lane);
}

void wild (MorphProcessor& p)
{
    lightAllLanes (p);
    kal::setPlain (p.parameters.random.chaos, 100.0f);
    kal::setPlain (p.parameters.pattern.swing, 100.0f);
}

// A host that plays, jumps back and forth, stops, loses its position, changes tempo beyond
// both limits, counts in, and reports samples without beats.
void wanderingHost (int b, int64_t done, double rate, ScriptedHost& host, MorphProcessor&)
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
void movingControls (int b, int64_t done, double rate, ScriptedHost& host, MorphProcessor& p)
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

std::function<void (MorphProcessor&)> laneWithKnobs (int lane, float a, float b, float chaos)
{
    return [=] (MorphProcessor& p)
    {
        lightLane (p, lane);
        kal::setPlain (p.parameters.lanes[(size_t) lane].a, a);
        kal::setPlain (p.parameters.lanes[(size_t) lane].b, b);
        kal::setPlain (p.parameters.random.chaos, chaos);
    };
}

// Hashes recorded from the engine before its optimisation (see the top of this file). The
// scenarios where a tone lane is heard across a step start that changes its settings (chaos
// wobble, moving knobs) were recorded again once those lanes glided to new settings.
struct Recorded
{
    const char* name;
    uint64_t hash;
};

constexpr Recorded kRecorded[] = {
    { "NoLane", 0xe6c1da871c9b9d6bull },
    { "REPEATAloneDefaultKnobs", 0xf33146bd5c441c48ull },
    { "REPEATAloneLowA", 0x20dad8062d703ae9ull },
    { "REPEATAloneHighA", 0xacc432f8094615adull },
    { "REVERSEAloneDefaultKnobs", 0x8d90014482a5456bull },
    { "REVERSEAloneLowA", 0x741aecac385a492eull },
    { "REVERSEAloneHighA", 0xa013d8c29f15d644ull },
    { "SHUFFLEAloneDefaultKnobs", 0xa92771944bd19d77ull },
    { "SHUFFLEAloneLowA", 0xf91fd8aae955493cull },
    { "SHUFFLEAloneHighA", 0xc92349c99715583eull },
    { "TAPEAloneDefaultKnobs", 0xefa836aac3981352ull },
    { "TAPEAloneLowA", 0x312d96a319f81c1eull },
    { "TAPEAloneHighA", 0xd8d2b55731b7785full },
    { "PITCHAloneDefaultKnobs", 0x96983c77d0e53cb8ull },
    { "PITCHAloneLowA", 0x96b55aa0976653b4ull },
    { "PITCHAloneHighA", 0x92fa85dd8e7d86eaull },
    { "GRAINAloneDefaultKnobs", 0xe83067288b701f65ull },
    { "GRAINAloneLowA", 0x95848c7a5881e64dull },
    { "GRAINAloneHighA", 0x56663deddc7a72ebull },
    { "FILTERAloneDefaultKnobs", 0xa39a68f1efd50829ull },
    { "FILTERAloneLowA", 0xb47e8231e5d0d62cull },
    { "FILTERAloneHighA", 0x30f663c46e8982aeull },
    { "CRUSHAloneDefaultKnobs", 0x3392d2e9b895f63bull },
    { "CRUSHAloneLowA", 0xb5541b27a526f3f3ull },
    { "CRUSHAloneHighA", 0xb3c818f619bba4c1ull },
    { "RINGAloneDefaultKnobs", 0xc3ca588a19f32143ull },
    { "RINGAloneLowA", 0xd45f96055be89a8dull },
    { "RINGAloneHighA", 0x2e40e2e343c37d6ull },
    { "GATEAloneDefaultKnobs", 0x5659a6ebddf44326ull },
    { "GATEAloneLowA", 0x61591fc4b1afa8f4ull },
    { "GATEAloneHighA", 0x99ed53c47055219full },
    { "ECHOAloneDefaultKnobs", 0x9bed63640fc4cfdaull },
    { "ECHOAloneLowA", 0xfa16761e9ca13418ull },
    { "ECHOAloneHighA", 0x172b5a9cd2feb655ull },
    { "PANAloneDefaultKnobs", 0xa21e1b4ebd04cbe1ull },
    { "PANAloneLowA", 0x4d47e9d7ef71d76aull },
    { "PANAloneHighA", 0xf10028af9ef6a8e4ull },
    { "Program1", 0xef9614f55114806aull },
    { "Program2", 0xe8d942fe476fcb25ull },
    { "Program3", 0x35a333d44e22b9ccull },
    { "Program4", 0x13b409d3bbeaa4deull },
    { "Program5", 0xc5dd86b871cf0fd5ull },
    { "Program6", 0xf18b93d812ca19ecull },
    { "Program7", 0xc13d07c2ae7c66eaull },
    { "Program8", 0x3a15cce47da4c511ull },
    { "Program9", 0xe3e418b4fe95cbf1ull },
    { "Program10", 0x88bc4700cf95cc59ull },
    { "AllLanesChaosSwing", 0xaee36d15d8849bb2ull },
    { "AllLanesChaosSwingSmallBlocks", 0x80f9d9f1bb9f5977ull },
    { "AllLanesChaosSwing44k", 0xddcf8c456d2aa004ull },
    { "AllLanesChaosSwing96k", 0xd05d12c48717d920ull },
    { "AllLanesChaosSwing8k", 0xa3f89b3e255c030bull },
    { "Program10At44k", 0xb4a7bedd3ebdd06eull },
    { "Program5At96k", 0xf042606e1ca697afull },
    { "WanderingHostAllLanes", 0xad44532b63c06433ull },
    { "WanderingHostProgram", 0xd6538d3807974e46ull },
    { "WanderingHostNoLane", 0xd9d98ada456ba5cull },
    { "OddBlocksAllLanes", 0xf427feb8e0324c39ull },
    { "OddBlocksProgram", 0xeb6713e396c62738ull },
    { "MovingControls", 0x505f493eb72d17d5ull },
    { "MovingControlsAllLanes", 0xa3790e1760d6abfeull },
    { "MonoToStereo", 0xae6e39b5641777aull },
    { "MonoToMono", 0x8af86a3dfe19d758ull },
    { "NonFiniteInput", 0x62a6046bfed77db9ull },
};

std::optional<uint64_t> recordedHash (const std::string& name)
{
    for (const auto& row : kRecorded)
        if (name == row.name)
            return row.hash;
    return std::nullopt;
}

std::vector<Scenario> scenarios()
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

void PrintTo (const Scenario& sc, std::ostream* os)
{
    *os << sc.name;
}

class EngineGolden : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (EngineGolden, RenderMatchesRecordedHash)
{
    const Scenario& sc = GetParam();
    const auto expected = recordedHash (sc.name);
    const uint64_t actual = render (sc);
    ASSERT_TRUE (expected.has_value()) << "no recorded hash: { \"" << sc.name << "\", 0x" << std::hex << actual << "ull },";
    EXPECT_EQ (actual, *expected) << "actual: { \"" << sc.name << "\", 0x" << std::hex << actual << "ull },";
}

INSTANTIATE_TEST_SUITE_P (Scenarios, EngineGolden, ::testing::ValuesIn (scenarios()),
                          [] (const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

// The same scenario rendered twice gives the same hash: the renders depend on nothing but the
// scenario (no uninitialised state, no time, no randomly seeded generator).
TEST (EngineGoldenRig, RenderIsRepeatable)
{
    Scenario sc { "Twice", wild, wanderingHost, 48000.0, 1.5, { 256 }, 256 };
    EXPECT_EQ (render (sc), render (sc));
}
} // namespace
