// Clicks over the whole audio path: every factory program and a set of rolled patterns and
// sounds, at chaos 0, 50 and 100 %, on a steady sine and on a sustained chord. Chaos draws new
// knob offsets at every pass through the pattern, so a lane that stays lit across that step
// start changes its settings while it sounds; those changes, like a host's automation between
// steps, must glide and not jump. The detector (dsp/ClickDetector.h) judges the milliseconds
// at each step start against the insides of the steps around it, so the lanes' own rough
// sounds (a crushed staircase, grains, a fade's bend) are not taken for clicks.

#include "AudioTests.h"
#include "FactoryPrograms.h"
#include "Randomizer.h"
#include "dsp/ClickDetector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace audiotest;

namespace
{
// A jump at a step start this many times the largest jump inside the steps around it (or,
// where the output is smoother than that, the dry input's curvature) is a click. Renders
// without chaos stay below 6, and the bend where a reader's linear crossfade starts, sharpened
// by a high-pass FILTER and repeated by ECHO, below 14; lanes taking new settings at once while
// heard made jumps up to 5000 times what was around them.
constexpr double kClickRatio = 16.0;

// Four and a half passes through a 16-step pattern at kBpm (a pass is 65536 samples), so
// chaos draws its knob offsets four times after the first.
constexpr size_t kLength = 6 * 48000;

struct Signal
{
    const char* name;
    Stereo samples;
};

const std::vector<Signal>& signals()
{
    static const std::vector<Signal> list = [] {
        const auto chordAt = [] (size_t i)
        {
            const double t = (double) i / kRate;
            double sum = 0.0;
            for (const double hz : { 220.0, 277.18, 329.63, 440.0 })
                sum += std::sin (2.0 * kPi * hz * t);
            return (float) (0.08 * sum);
        };
        return std::vector<Signal> { { "sine", sineSignal (kLength, 220.0, kRate, 0.25f) },
                                     { "chord", makeSignal (kLength, chordAt, chordAt) } };
    }();
    return list;
}

struct Sound
{
    std::string name;
    std::function<void (MorphProcessor&)> setUp;
    // What the host changes before the block that starts at a sample, if anything.
    std::function<void (MorphProcessor&, size_t)> automate = {};
};

// What the dice of the editor would roll from a generator with this seed: a new pattern of 3
// to 6 lanes and new knobs for all twelve.
void roll (MorphProcessor& p, int64_t seed)
{
    juce::Random rng (seed);
    for (auto& word : p.pattern)
        word.store (0);
    const auto lanes = kal::chooseLanesToRoll (rng);
    for (int i = 0; i < lanes.count; ++i)
    {
        const auto lane = (size_t) lanes.order[(size_t) i];
        p.pattern[lane].store (kal::rollLaneWord ((int) lane, 16, rng));
    }
    const auto sounds = kal::rollSounds (rng);
    for (size_t lane = 0; lane < (size_t) kal::kNumLanes; ++lane)
    {
        kal::setPlain (p.parameters.lanes[lane].a, 100.0f * sounds.a[lane]);
        kal::setPlain (p.parameters.lanes[lane].b, 100.0f * sounds.b[lane]);
    }
}

// The first sample of every step in n samples, as the engine's own clock places them at kBpm
// with the processor's rate and swing.
std::vector<size_t> stepStarts (MorphProcessor& p, size_t n)
{
    const double stepBeats = kal::kRateBeats[(size_t) kaltest::plain (p, p.parameters.pattern.rate)];
    const double swing = kaltest::plain (p, p.parameters.pattern.swing) * 0.01 * 0.33;
    const double samplesPerBeat = 60.0 * kRate / kBpm;
    std::vector<size_t> starts;
    for (int64_t pair = 0;; ++pair)
        for (const double beats : { 0.0, (1.0 + swing) * stepBeats })
        {
            const auto start = (size_t) std::ceil (((double) pair * 2.0 * stepBeats + beats) * samplesPerBeat);
            if (start >= n)
                return starts;
            starts.push_back (start);
        }
}

// The input rendered in blocks of 512 samples, the host's automation before each.
Stereo render (Rig<>& rig, const Stereo& in, const std::function<void (MorphProcessor&, size_t)>& automate)
{
    if (! automate)
        return rig.render (in);
    Stereo out (in.size());
    juce::AudioBuffer<float> buffer (2, 512);
    for (size_t pos = 0; pos < in.size(); pos += 512)
    {
        const int n = (int) std::min<size_t> (512, in.size() - pos);
        automate (rig.proc, pos);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, in.left.data() + pos, n);
        buffer.copyFrom (1, 0, in.right.data() + pos, n);
        rig.processBuffer (buffer);
        std::copy_n (buffer.getReadPointer (0), n, out.left.data() + pos);
        std::copy_n (buffer.getReadPointer (1), n, out.right.data() + pos);
    }
    return out;
}

// The worst step start of a render on either channel, measured against the dry input's
// curvature.
clicktest::Click worstOf (const Stereo& out, const Stereo& in, const std::vector<size_t>& starts)
{
    const auto left = clicktest::worstClick (out.left, kRate, clicktest::largestCurvature (in.left), starts);
    const auto right = clicktest::worstClick (out.right, kRate, clicktest::largestCurvature (in.right), starts);
    return left.ratio >= right.ratio ? left : right;
}

// Renders every sound at every chaos amount on every signal and reports the renders with a
// click, each with where it is and how large.
void expectNoClicks (const std::vector<Sound>& sounds)
{
    for (const auto& sound : sounds)
        for (const float chaos : { 0.0f, 50.0f, 100.0f })
            for (const auto& signal : signals())
            {
                Rig<> rig;
                sound.setUp (rig.proc);
                rig.set (rig.params.random.chaos, chaos);
                rig.prepare();
                const auto out = render (rig, signal.samples, sound.automate);
                const auto worst = worstOf (out, signal.samples, stepStarts (rig.proc, out.size()));
                EXPECT_LT (worst.ratio, kClickRatio)
                    << sound.name << ", chaos " << chaos << " %, " << signal.name << ": a jump of " << worst.jump
                    << " at " << (double) worst.sample / kRate << " s, " << worst.ratio
                    << " times what is around it (" << worst.around << ")";
            }
}
// Every lane alone, and FILTER, PAN, GATE and RING together.
std::vector<std::vector<int>> laneSets()
{
    std::vector<std::vector<int>> sets;
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
        sets.push_back ({ lane });
    sets.push_back ({ kal::filterLane, kal::panLane, kal::gateLane, kal::ringLane });
    return sets;
}

std::string namesOf (const std::vector<int>& lanes)
{
    std::string name;
    for (const int lane : lanes)
        name += std::string (name.empty() ? "" : "+") + kal::laneInfo (lane).name;
    return name;
}

void lightThroughout (MorphProcessor& p, const std::vector<int>& lanes)
{
    p.setCurrentProgram (0);
    for (const int lane : lanes)
        p.pattern[(size_t) lane].store (0xFFFFFFFFu);
}
} // namespace

//==============================================================================
// The detector itself, on a sine with "steps" of 4096 samples: it must find a jump at a step
// start and leave alone what is rough throughout, what bends without jumping, and glides.
TEST (ClickDetector, TellsClicksFromRoughSounds)
{
    constexpr size_t kAt = 8 * 4096; // the step start where the signal changes
    const auto sine = [] (size_t i) { return 0.25f * (float) std::sin (2.0 * kPi * 220.0 * (double) i / kRate); };
    const auto after = [] (size_t i, float before, float then) { return i >= kAt ? then : before; };
    const auto ramp = [] (size_t i, size_t length) { return (float) std::clamp (((double) i - kAt) / (double) length, 0.0, 1.0); };
    const auto crush = [] (float x, float levels) { return std::round (x * levels) / levels; };

    struct Case
    {
        const char* what;
        std::function<float (size_t)> signal;
        bool click;
    };
    const Case cases[] = {
        { "a steady sine", sine, false },
        { "a sine that steps by 0.02", [&] (size_t i) { return sine (i) + after (i, 0.0f, 0.02f); }, true },
        { "a sine whose level drops by a fifth", [&] (size_t i) { return sine (i) * after (i, 1.0f, 0.8f); }, true },
        { "a sine whose level glides down by a fifth over 4 ms",
          [&] (size_t i) { return sine (i) * (1.0f - 0.2f * ramp (i, 192)); }, false },
        { "a sine that fades out over 4 ms", [&] (size_t i) { return sine (i) * (1.0f - ramp (i, 192)); }, false },
        { "a sine that starts at its peak", [&] (size_t i) { return after (i, 0.0f, 0.25f * (float) std::cos (0.03 * (double) (i - kAt))); }, true },
        { "a sine that starts from 0", [&] (size_t i) { return after (i, 0.0f, 0.25f * (float) std::sin (0.03 * (double) (i - kAt))); }, false },
        { "a sine held for 9 samples at a time, then 13", [&] (size_t i) { return sine (i - i % (i >= kAt ? 13 : 9)); }, false },
        { "a sine crushed to 8 levels, then 2", [&] (size_t i) { return crush (sine (i), after (i, 8.0f, 2.0f)); }, false },
        { "a sine crushed to 4 levels that steps by 0.25", [&] (size_t i) { return crush (sine (i) + after (i, 0.0f, 0.25f), 4.0f); }, false },
    };

    std::vector<size_t> starts;
    for (size_t s = 0; s < 48000; s += 4096)
        starts.push_back (s);
    const double floor = clicktest::largestCurvature (sineSignal (48000, 220.0, kRate, 0.25f).left);
    for (const auto& c : cases)
    {
        std::vector<float> x (48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = c.signal (i);
        const auto worst = clicktest::worstClick (x, kRate, floor, starts);
        EXPECT_EQ (worst.ratio >= kClickRatio, c.click) << c.what << ": " << worst.ratio << " at sample " << worst.sample;
    }
}

TEST (Clicks, NoneInTheFactoryPrograms)
{
    std::vector<Sound> sounds;
    for (int program = 0; program < kal::numFactoryPrograms(); ++program)
        sounds.push_back ({ kal::factoryProgram (program)->name,
                            [program] (MorphProcessor& p) { p.setCurrentProgram (program); } });
    expectNoClicks (sounds);
}

TEST (Clicks, NoneInRolledPatterns)
{
    std::vector<Sound> sounds;
    for (const int64_t seed : { 1, 2, 3, 5, 8, 13 })
        sounds.push_back ({ "rolled from seed " + std::to_string (seed), [seed] (MorphProcessor& p) { roll (p, seed); } });
    expectNoClicks (sounds);
}

// Lanes lit on every step: chaos changes their settings at every pass while they sound. The
// time lanes build a new reader at every step start and crossfade into it.
TEST (Clicks, NoneInLanesLitThroughout)
{
    std::vector<Sound> sounds;
    for (const auto& lanes : laneSets())
        sounds.push_back ({ namesOf (lanes) + " lit throughout",
                            [lanes] (MorphProcessor& p) { lightThroughout (p, lanes); } });
    expectNoClicks (sounds);
}

// A host moves both knobs of the lit lanes to new places every 2560 samples, so most steps
// start with new settings (and some steps with two changes waiting, of which the last counts).
TEST (Clicks, NoneWhenTheHostMovesTheKnobsOfLitLanes)
{
    std::vector<Sound> sounds;
    for (const auto& lanes : laneSets())
        sounds.push_back ({ namesOf (lanes) + " automated", [lanes] (MorphProcessor& p) { lightThroughout (p, lanes); },
                            [lanes] (MorphProcessor& p, size_t sample)
                            {
                                if (sample % 2560 != 0)
                                    return;
                                juce::Random rng ((int64_t) sample);
                                for (const int lane : lanes)
                                {
                                    kal::setPlain (p.parameters.lanes[(size_t) lane].a, 100.0f * rng.nextFloat());
                                    kal::setPlain (p.parameters.lanes[(size_t) lane].b, 100.0f * rng.nextFloat());
                                }
                            } });
    expectNoClicks (sounds);
}
