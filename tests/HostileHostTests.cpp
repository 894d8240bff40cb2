// Hosts that behave badly: odd sample rates and block sizes, blocks larger than announced,
// transports that report nonsense, lifecycles out of order, layouts that change between
// prepares, and input that is not a number. Whatever the host does, the output stays finite
// and the display values stay in their ranges; host values that are not finite numbers count
// as not reported.

#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;
// NaN fails every ordered comparison, so a plain range check such as `x < min || x > max` lets it
// through. That is why these values get rows of their own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using kaltest::positionOf;

// Everything working at once: every lane lit on random steps, random knobs, chaos and swing at
// 100 %, the echo at full feedback, the filter at full resonance and gain matching on.
void makeBusy (MorphProcessor& p, uint32_t seed)
{
    // Two generators start from the one seed, the local one for the steps and the processor's own
    // for its rolls. Two processors made busy with the same seed therefore start out alike, and
    // Twin depends on that.
    std::mt19937 rng (seed);
    p.rng.setSeed ((juce::int64) seed);
    p.randomize (kal::RandomizeMode::newSounds);
    // The OR of two draws lights each bit with a chance of three in four, so the steps are dense
    // but not solid. It also makes the order in which the two calls are evaluated irrelevant.
    for (auto& word : p.pattern)
        word.store ((uint32_t) rng() | (uint32_t) rng());
    // The fixed settings come after the roll, so that whatever randomize does to a knob cannot
    // replace them.
    kal::setPlain (p.parameters.pattern.steps, 16);
    kal::setPlain (p.parameters.random.chaos, 100);
    kal::setPlain (p.parameters.pattern.swing, 100);
    // Lanes are addressed by index: 10 is the echo, whose b knob is feedback, and 6 is the filter,
    // whose b knob is resonance.
    kal::setPlain (p.parameters.lanes[10].b, 100);
    kal::setPlain (p.parameters.lanes[6].b, 100);
    kal::setPlain (p.parameters.master.gainMatch, 1);
}

// The first thing wrong with a block's output or with the display values after it.
std::string blockProblem (MorphProcessor& p, const juce::AudioBuffer<float>& buffer)
{
    // An empty string means no problem, and callers test for that. Samples are checked first, so a
    // bad sample is reported even when it has also upset a meter. A buffer of no samples goes
    // straight on to the display values.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return "sample " + std::to_string (i) + " of channel " + std::to_string (ch) + " is not finite";

    // A step of -1 is accepted as the reading before the step clock has started; WildTransports is
    // stricter and wants 0 or more after its run. With 16 steps the highest legal value is 15.
    const int step = p.displayStep.load();
    const int steps = (int) p.apvts.getRawParameterValue (p.parameters.pattern.steps.getParameterID())->load();
    if (step < -1 || step >= steps)
        return "display step " + std::to_string (step) + " with " + std::to_string (steps) + " steps";
    // The mask has one bit per lane, so any bit at or above kNumLanes names a lane that does not
    // exist. With 12 lanes the largest legal mask is 4095.
    if (p.displayMask.load() >= (1u << kal::kNumLanes))
        return "display mask " + std::to_string (p.displayMask.load());

    // Silence has to read as a finite floor of -100 dB or higher, not as minus infinity. There is
    // no upper limit here, so a loud but finite output passes.
    for (const float db : { p.inputPeakDb.load(), p.outputPeakDb.load() })
        if (! std::isfinite (db) || db < -100.0f)
            return "peak meter reads " + std::to_string (db);
    // The range is 24 dB either way with 0.01 dB to spare for rounding at the limits. The finite
    // test is needed as well, because NaN fails both comparisons.
    const float match = p.gainMatchDb.load();
    if (! std::isfinite (match) || match < -24.01f || match > 24.01f)
        return "gain match reads " + std::to_string (match);
    return {};
}

// A host: one processor, a scripted play head, a test signal and a block-size schedule.
struct Host
{
    MorphProcessor p;
    kaltest::TestPlayHead head; // answers from its script, block by block
    juce::MidiBuffer midi;
    // Set by prepare; the test tones, the rolling transport and the length of a run are all worked
    // out from it.
    double rate = 48000.0;
    // Samples processed since the host was made. Neither prepare nor a second run resets it, so
    // the signal and the transport carry on from where they were.
    int64_t done = 0;
    int blocks = 0;

    explicit Host (uint32_t busySeed = 1)
    {
        head.hasPosition = false; // until a script says otherwise
        p.setPlayHead (&head);
        makeBusy (p, busySeed);
    }

    void prepare (double sampleRate, int announcedBlock)
    {
        // The host's own rate changes together with the processor's, otherwise the tones and the
        // PPQ would still be computed for the previous rate.
        rate = sampleRate;
        // prepareToPlay does not store the rate and block size in the base class, so this call
        // comes first to make getSampleRate and getBlockSize right while preparing.
        p.setRateAndBufferSizeDetails (sampleRate, announcedBlock);
        p.prepareToPlay (sampleRate, announcedBlock);
    }

    // A playing transport at the given tempo whose PPQ follows the samples processed.
    void rollAt (double bpm)
    {
        // The script ignores its argument and reads `done` and `rate` when it is asked, so it may
        // be installed before prepare and follows later rate changes. At 120 BPM and 48 kHz, 24000
        // samples done give 24000 * 120 / (60 * 48000) = 1 beat. It captures `this`, so the host
        // must stay where it is while the script is in use.
        head.script = [this, bpm] (int64_t)
        {
            return juce::Optional<PositionInfo> (positionOf (bpm, (double) done * bpm / (60.0 * rate), true, done));
        };
    }

    // A pure function of channel and sample index, so the signal does not depend on how it is cut
    // into blocks. The left and right tones differ in pitch and level, and channels beyond the
    // second repeat the right one.
    float input (int channel, int64_t sample) const
    {
        const double t = (double) sample / rate;
        return (float) (channel == 0 ? 0.7 * std::sin (2.0 * 3.14159265 * 220.0 * t)
                                     : 0.5 * std::sin (2.0 * 3.14159265 * 331.0 * t + 0.4));
    }

    // Runs about `seconds` of the test signal (at least three blocks) in blocks from `nextSize`,
    // with buffers of `channels` channels, and returns the first problem found.
    std::string run (double seconds, const std::function<int()>& nextSize, int channels = 2)
    {
        // The end is counted from the current position, so a further run adds its own length. At 8
        // kHz a quarter of a second is 2000 samples, which one block of 16384 would pass at once;
        // the minimum of three blocks keeps such a case from ending after one.
        const auto end = done + (int64_t) (seconds * rate);
        juce::AudioBuffer<float> buffer;
        for (int count = 0; done < end || count < 3; ++count)
        {
            // A size of 0 is allowed but does not advance `done`, so a schedule has to return
            // larger sizes too, or the loop would not end.
            const int n = nextSize();
            // The last argument lets the buffer keep its memory when the size changes. Old
            // contents may remain, which does no harm as the loop below writes every sample.
            buffer.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, input (ch, done + i));

            p.processBlock (buffer, midi);
            // Advanced only after the block, because during processBlock the play head script
            // reads `done` as the position of the block's first sample.
            done += n;
            ++blocks;
            if (auto problem = blockProblem (p, buffer); ! problem.empty())
                return "block " + std::to_string (blocks) + " (" + std::to_string (n) + " samples): " + problem;
        }
        return {};
    }
};

std::function<int()> fixedBlocks (int n)
{
    return [n] { return n; };
}

std::function<int()> randomBlocks (std::vector<int> sizes, uint32_t seed)
{
    // A std::function copies what it holds. Through the shared pointer the copies draw from one
    // generator and continue one sequence instead of each starting it again.
    auto rng = std::make_shared<std::mt19937> (seed);
    // The list must not be empty, because its size is the divisor. Repeating an entry raises its
    // odds: { 0, 0, 1, 512 } gives an empty block about half the time.
    return [sizes, rng] { return sizes[(*rng)() % sizes.size()]; };
}

std::function<int()> randomBlocksIn (int lo, int hi, uint32_t seed)
{
    auto rng = std::make_shared<std::mt19937> (seed);
    // Both ends are included: 33 and 16384 give a span of 16352 and sizes from 33 to 16384. `hi`
    // must not be below `lo`.
    return [lo, hi, rng] { return lo + (int) ((*rng)() % (uint32_t) (hi - lo + 1)); };
}

//==============================================================================
// Two processors, one given the hostile host values and one the values they stand for, play the
// same input in the same blocks; their outputs and display values must be identical.
struct Twin
{
    // Both are built from seed 7, so they share knobs, steps and random state, and a difference in
    // the output can only come from what the host tells them.
    Host hostile, sane;

    Twin() : hostile (7), sane (7)
    {
        hostile.prepare (48000.0, 512);
        sane.prepare (48000.0, 512);
    }

    // Returns the first block whose output differs, or nothing.
    std::string compare (double seconds, const std::function<float (int64_t)>& hostileInput = {},
                         const std::function<float (int64_t)>& saneInput = {})
    {
        // The seed is fixed, so each comparison cuts the input into the same blocks, and none is
        // larger than the 512 samples announced.
        auto sizes = randomBlocks ({ 1, 17, 64, 333, 512 }, 99);
        juce::AudioBuffer<float> a, b;
        const auto total = (int64_t) (seconds * 48000.0);
        for (int64_t done = 0; done < total;)
        {
            const int n = sizes();
            a.setSize (2, n, false, false, true);
            b.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = hostile.input (ch, done + i);
                    // An empty std::function tests false, which selects the host's own tone. A
                    // function that is given sees only the sample index, so both channels get the
                    // same signal.
                    a.setSample (ch, i, hostileInput ? hostileInput (done + i) : x);
                    b.setSample (ch, i, saneInput ? saneInput (done + i) : x);
                }
            // Both positions are set before either processor runs, unlike in Host::run, since
            // scripts may read the position of either host and must see the start of this block.
            hostile.done = sane.done = done;
            hostile.p.processBlock (a, hostile.midi);
            sane.p.processBlock (b, sane.midi);

            // Only the hostile side is checked for range and finiteness; the comparisons below
            // then hold the other side to the same samples and the same four display values.
            if (auto problem = blockProblem (hostile.p, a); ! problem.empty())
                return "at sample " + std::to_string (done) + ": " + problem;
            // Compared byte by byte, with no tolerance: even 0.0 against -0.0 counts as a
            // difference. NaN has already been caught by the check above.
            for (int ch = 0; ch < 2; ++ch)
                if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n) != 0)
                    return "outputs differ in the block at sample " + std::to_string (done);
            if (hostile.p.displayStep.load() != sane.p.displayStep.load()
                || hostile.p.displayMask.load() != sane.p.displayMask.load()
                || hostile.p.inputPeakDb.load() != sane.p.inputPeakDb.load()
                || hostile.p.outputPeakDb.load() != sane.p.outputPeakDb.load())
                return "display values differ after the block at sample " + std::to_string (done);
            done += n;
        }
        return {};
    }
};
} // namespace

//==============================================================================
TEST (HostileHost, EverySampleRateAndBlockSchedule)
{
    const double rates[] { 8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000 };
    // Each entry holds a factory and not a schedule, so every rate gets a fresh generator and the
    // same sequence of sizes, whichever cases ran before. In the last row the smallest block is 33
    // against 32 announced, so every block is too large.
    const struct
    {
        const char* name;
        int announced;
        std::function<std::function<int()>()> sizes;
    } schedules[] = {
        { "1", 1, [] { return fixedBlocks (1); } },
        { "2", 2, [] { return fixedBlocks (2); } },
        { "3", 3, [] { return fixedBlocks (3); } },
        { "17", 17, [] { return fixedBlocks (17); } },
        { "64", 64, [] { return fixedBlocks (64); } },
        { "511", 511, [] { return fixedBlocks (511); } },
        { "4096", 4096, [] { return fixedBlocks (4096); } },
        { "16384", 16384, [] { return fixedBlocks (16384); } },
        { "varying every block", 16384, [] { return randomBlocks ({ 1, 2, 3, 17, 64, 511, 4096, 16384 }, 5); } },
        { "larger than announced", 32, [] { return randomBlocksIn (33, 16384, 6); } },
    };

    int cases = 0;
    for (const double rate : rates)
        for (const auto& schedule : schedules)
        {
            // A new host for each case keeps echo tails, meters and the clock of one case out of
            // the next.
            Host host (3);
            host.prepare (rate, schedule.announced);
            host.rollAt (128.0);
            const auto problem = host.run (0.25, schedule.sizes());
            EXPECT_EQ (problem, "") << rate << " Hz, blocks " << schedule.name;
            ++cases;
        }
    std::printf ("hostile host: %d rate and block-size cases\n", cases);
}

// A tempo or PPQ that is not a finite number, a tempo of 0 or less and a count-in position are
// taken as not reported; a huge tempo is the fastest one. Each row plays exactly as its twin.
TEST (HostileHost, TransportValuesThatAreNotNumbersCountAsMissing)
{
    using Script = std::function<juce::Optional<PositionInfo> (int64_t)>;
    // A moving PPQ at 100 BPM, as a playing host would report it.
    auto ppqAt = [] (const Twin& twin) { return (double) twin.sane.done * 100.0 / (60.0 * 48000.0); };

    // Each row pairs a hostile script with the one it must equal, where empty braces mean the
    // value is not reported. The row of tempo 1e9 expects exactly what 300 BPM gives. The moving
    // PPQ is one beat per 28800 samples: 28800 * 100 / (60 * 48000) = 1.
    const struct
    {
        const char* name;
        // The scripts are made by functions of the twin because some read its sample position, and
        // the twin does not exist yet when the table is built.
        std::function<Script (Twin&)> hostile, sane;
    } cases[] = {
        { "tempo NaN", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (kNaN, {}, false)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf ({}, {}, false)); }; } },
        { "tempo +inf", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (kInf, {}, false)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf ({}, {}, false)); }; } },
        { "tempo -inf", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (-kInf, {}, false)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf ({}, {}, false)); }; } },
        { "tempo 0", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (0.0, {}, false)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf ({}, {}, false)); }; } },
        { "tempo -140", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (-140.0, {}, false)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf ({}, {}, false)); }; } },
        { "tempo 1e9", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (1.0e9, {}, false)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (300.0, {}, false)); }; } },
        { "no position at all", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo>(); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf ({}, {}, false)); }; } },
        { "playing, PPQ NaN", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (100.0, kNaN, true)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (100.0, {}, true)); }; } },
        { "playing, PPQ +inf", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (100.0, kInf, true)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (100.0, {}, true)); }; } },
        { "playing, PPQ -inf", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (100.0, -kInf, true)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (100.0, {}, true)); }; } },
        { "playing, a count-in PPQ", [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (100.0, -4.0, true)); }; },
          [] (Twin&) { return [] (int64_t) { return juce::Optional<PositionInfo> (positionOf (100.0, {}, true)); }; } },
        { "playing, tempo NaN with a moving PPQ",
          [ppqAt] (Twin& t) { return [&t, ppqAt] (int64_t) { return juce::Optional<PositionInfo> (positionOf (kNaN, ppqAt (t), true)); }; },
          [ppqAt] (Twin& t) { return [&t, ppqAt] (int64_t) { return juce::Optional<PositionInfo> (positionOf ({}, ppqAt (t), true)); }; } },
        { "playing, tempo NaN with a sample position and no PPQ",
          [] (Twin& t) { return [&t] (int64_t) { return juce::Optional<PositionInfo> (positionOf (kNaN, {}, true, t.sane.done)); }; },
          [] (Twin& t) { return [&t] (int64_t) { return juce::Optional<PositionInfo> (positionOf ({}, {}, true, t.sane.done)); }; } },
    };

    for (const auto& c : cases)
    {
        // A fresh twin per row, since both sides must start from equal state. It has to exist
        // before the scripts, which may keep a reference to it.
        Twin twin;
        twin.hostile.head.script = c.hostile (twin);
        twin.sane.head.script = c.sane (twin);
        EXPECT_EQ (twin.compare (1.5), "") << c.name;
    }
}

// Transports that are finite but wild; nothing to compare with, but the output stays finite,
// the display values stay in range and the step clock keeps running.
TEST (HostileHost, WildTransports)
{
    using Script = std::function<juce::Optional<PositionInfo> (int64_t)>;
    auto withPosition = [] (std::function<PositionInfo (int64_t)> f) -> Script
    {
        return [f] (int64_t block) { return juce::Optional<PositionInfo> (f (block)); };
    };
    auto rng = std::make_shared<std::mt19937> (11);
    // The jumps are drawn while the processor runs, one per call of the script, from a seeded
    // generator that all copies of the lambda share. They are irregular but repeat from one test
    // run to the next.
    auto uniform = [rng] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (*rng); };

    // An empty script stands for having no play head at all. The huge sample position starts a
    // million below the largest int64_t, so adding the block number, a few hundred at most, cannot
    // overflow.
    const struct
    {
        const char* name;
        Script script;
    } cases[] = {
        { "no play head", {} },
        { "PPQ 1e9", withPosition ([] (int64_t) { return positionOf (120.0, 1.0e9, true); }) },
        { "PPQ 1e15, moving", withPosition ([] (int64_t b) { return positionOf (120.0, 1.0e15 + (double) b, true); }) },
        { "PPQ 1e300", withPosition ([] (int64_t) { return positionOf (120.0, 1.0e300, true); }) },
        { "PPQ the largest double", withPosition ([] (int64_t) { return positionOf (120.0, std::numeric_limits<double>::max(), true); }) },
        { "PPQ jumping back and forth every block",
          withPosition ([uniform] (int64_t b) { return positionOf (140.0, b % 2 ? uniform (-50.0, 1.0e6) : uniform (0.0, 3.0), true); }) },
        { "PPQ stepping back a little every block",
          withPosition ([] (int64_t b) { return positionOf (120.0, 100.0 - 0.01 * (double) b, true); }) },
        { "transport toggling every block",
          withPosition ([] (int64_t b) { return positionOf (120.0, 0.0107 * (double) b, b % 2 == 0); }) },
        { "tempo jumping every block",
          withPosition ([] (int64_t b)
          {
              // Ten tempos against a transport that stops on every third block: as 10 and 3 share
              // no factor, 30 blocks bring each tempo both playing and stopped. 29.9 and 300.1 lie
              // just outside their neighbours 30 and 300.
              const double tempos[] { kNaN, 0.0, 1.0e9, 30.0, 300.0, -5.0, 1.0e-300, kInf, 29.9, 300.1 };
              return positionOf (tempos[b % 10], 0.03 * (double) b, b % 3 != 0);
          }) },
        { "a tiny tempo with a sample position (beat derived)",
          withPosition ([] (int64_t b) { return positionOf (1.0e-300, {}, true, b * 512); }) },
        { "a huge tempo with a huge sample position",
          withPosition ([] (int64_t b) { return positionOf (1.0e9, {}, true, std::numeric_limits<int64_t>::max() - 1000000 + b); }) },
        { "negative sample positions",
          withPosition ([] (int64_t b) { return positionOf (120.0, {}, true, -1000000 + b * 100); }) },
        { "position only on some blocks",
          [] (int64_t b) { return b % 4 == 0 ? juce::Optional<PositionInfo> (positionOf (90.0, 0.02 * (double) b, true))
                                             : juce::Optional<PositionInfo>(); } },
    };

    for (const auto& c : cases)
    {
        Host host (13);
        host.prepare (44100.0, 1024);
        host.head.script = c.script;
        // The host's constructor installed a play head, so this row has to take it away again; the
        // processor then gets a null pointer and not a head without a position.
        if (! c.script)
            host.p.setPlayHead (nullptr);
        EXPECT_EQ (host.run (1.5, randomBlocks ({ 1, 64, 500, 1024 }, 21)), "") << c.name;
        // Staying in range is not enough, since a display step stuck at -1 would pass
        // blockProblem. A step of 0 or more shows that the clock started in spite of the
        // transport.
        EXPECT_GE (host.p.displayStep.load(), 0) << c.name << ": the step clock never started";
    }
}

// Lifecycles a host should not use but some do.
TEST (HostileHost, LifecycleOutOfOrder)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    {
        SCOPED_TRACE ("prepared again mid-stream at other rates and sizes");
        Host host;
        host.rollAt (120.0);
        // The transport carries on across these prepares while the rate changes under it. After
        // 9600 samples the PPQ is 0.4 at 48 kHz, but the same count is 0.2 at 96 kHz, so the
        // position also jumps.
        const std::pair<double, int> prepares[] { { 48000, 512 }, { 96000, 64 }, { 8000, 4096 }, { 384000, 17 }, { 44100, 1 } };
        for (const auto& [rate, block] : prepares)
        {
            host.prepare (rate, block);
            // Sizes run from 1 to twice the announced block plus one, so about half the blocks are
            // larger than announced. For 512 that is 1 to 1025, and for 1 it is 1 to 3.
            EXPECT_EQ (host.run (0.2, randomBlocksIn (1, 2 * block + 1, (uint32_t) block)), "") << rate;
        }
    }
    {
        SCOPED_TRACE ("releaseResources, then more blocks");
        Host host;
        host.prepare (48000.0, 256);
        EXPECT_EQ (host.run (0.2, fixedBlocks (256)), "");
        // The next blocks arrive without a new prepare. The second release is followed by one, at
        // another rate and size.
        host.p.releaseResources();
        EXPECT_EQ (host.run (0.2, fixedBlocks (256)), "");
        host.p.releaseResources();
        host.prepare (22050.0, 100);
        EXPECT_EQ (host.run (0.2, fixedBlocks (100)), "");
    }
    {
        SCOPED_TRACE ("bus layouts changing between prepares");
        Host host;
        const std::pair<juce::AudioChannelSet, juce::AudioChannelSet> layouts[] {
            { mono, mono }, { stereo, stereo }, { mono, stereo }, { stereo, stereo }, { mono, mono }
        };
        for (const auto& [in, out] : layouts)
        {
            // An assertion and not an expectation, as the buffer and the checks below make sense
            // only if the layout was accepted.
            ASSERT_TRUE (host.p.setBusesLayout (layout (in, out)));
            host.prepare (48000.0, 512);
            // Processing is in place, so the buffer needs the larger of the two counts: mono to
            // stereo takes one channel in but needs two.
            const int channels = std::max (in.size(), out.size());
            EXPECT_EQ (host.run (0.2, randomBlocksIn (1, 700, 4), channels), "") << in.getDescription() << " to " << out.getDescription();
        }
        // A layout that is refused leaves the last one in place.
        EXPECT_FALSE (host.p.setBusesLayout (layout (stereo, mono)));
        // The last accepted layout was mono to mono, hence one channel each way. The blocks that
        // follow run without another prepare.
        EXPECT_EQ (host.p.getTotalNumInputChannels(), 1);
        EXPECT_EQ (host.p.getTotalNumOutputChannels(), 1);
        EXPECT_EQ (host.run (0.1, fixedBlocks (128), 1), "");
    }
    {
        SCOPED_TRACE ("buffers with fewer or more channels than the layout");
        Host host;
        host.prepare (48000.0, 512);
        // The layout is stereo throughout and only the buffer changes. Extra channels are filled
        // with the right tone, and their output has to be finite too.
        for (const int channels : { 1, 6, 2, 1 })
            EXPECT_EQ (host.run (0.1, fixedBlocks (300), channels), "") << channels << " channels";
    }
    {
        SCOPED_TRACE ("empty blocks between real ones");
        Host host;
        host.prepare (48000.0, 512);
        EXPECT_EQ (host.run (0.2, randomBlocks ({ 0, 0, 1, 512 }, 8)), "");
    }
}

// NaN and infinite samples in the input count as silence where the input enters: the run plays
// exactly as the same input with zeros in their place, so nothing downstream is poisoned.
TEST (HostileHost, NonFiniteInputBurstsCountAsSilence)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    // Forty samples at the start of every 9000, plus single ones at multiples of 7919. The first
    // burst begins at sample 0, before any good input has been heard.
    auto isBurst = [] (int64_t i) { return i % 9000 < 40 || (i % 7919 == 0); };
    auto signal = [] (int64_t i) { return 0.8f * (float) std::sin (0.031 * (double) i); };

    Twin twin;
    twin.hostile.rollAt (120.0);
    twin.sane.rollAt (120.0);
    // The index modulo 3 cycles a burst through NaN, plus and minus infinity, while the twin gets
    // zeros at the same places. As the peak meters are compared too, the bad samples must not show
    // in the input level either.
    EXPECT_EQ (twin.compare (
                   3.0, [&] (int64_t i) { return isBurst (i) ? bad[(size_t) (i % 3)] : signal (i); },
                   [&] (int64_t i) { return isBurst (i) ? 0.0f : signal (i); }),
               "");
}
