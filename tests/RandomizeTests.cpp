/*
 * Checks the random pattern and sound generators by rolling many times, testing rules that must
 * hold on each roll and comparing frequencies with their expected odds. randomize() and clearAll()
 * take a snapshot that restoreBackup() puts back and uses up, while randomizeLane() and
 * clearLane() change one lane without taking one. Only the last test sets a seed; the others
 * accept any sequence, so their frequency checks need both the high roll counts and the
 * tolerances.
 */
#include "TestHelpers.h"

#include <bitset>

using namespace kaltest;

namespace
{

int popcount (uint32_t w) { return (int) std::bitset<32> (w).count(); }

// Lengths of the maximal runs of consecutive lit steps.
std::vector<int> runLengths (uint32_t w)
{
    std::vector<int> runs;
    int length = 0;
    // Runs to 32, one past the last bit, so that a run ending at bit 31 is still closed and
    // recorded. The s < 32 test has to come first, because shifting a 32-bit value by 32 is
    // undefined. Example: 0xe00e has bits 1 to 3 and 13 to 15 set and gives { 3, 3 }.
    for (int s = 0; s <= 32; ++s)
    {
        if (s < 32 && (w >> s) & 1u)
            ++length;
        else if (length > 0)
        {
            runs.push_back (length);
            length = 0;
        }
    }
    return runs;
}

// Lanes whose roll lights unbroken runs of steps. Together with the scatter lanes below and lane
// 3, which has a rule and a test of its own, they cover all twelve.
constexpr int kRunLanes[] = { 5, 6, 7, 8, 11 };
constexpr int kScatterLanes[] = { 0, 1, 2, 4, 9, 10 };
} // namespace

TEST (Randomize, ModesTouchOnlyTheirPartAndOneBackUndoesThem)
{
    MorphProcessor p;
    for (int round = 0; round < 30; ++round)
    {
        // Taken afresh each round, since the end of the loop leaves the rolled state in place and
        // so every round starts from a different one.
        const auto patternBefore = words (p);
        const auto knobsBefore = laneKnobs (p);

        p.randomize (kal::RandomizeMode::newSounds); // new sounds
        EXPECT_EQ (words (p), patternBefore);
        EXPECT_TRUE (p.hasBackup.load());
        p.restoreBackup();
        EXPECT_EQ (laneKnobs (p), knobsBefore);
        // BACK uses the snapshot up; the flag has to drop so that a second BACK can't undo
        // anything.
        EXPECT_FALSE (p.hasBackup.load());

        p.randomize (kal::RandomizeMode::newPattern); // new pattern
        EXPECT_EQ (laneKnobs (p), knobsBefore);
        p.restoreBackup();
        EXPECT_EQ (words (p), patternBefore);

        p.randomize (kal::RandomizeMode::newPatternAndSounds); // both
        // Copied before BACK wipes the roll, so that the end of the round can write it back by
        // hand.
        const auto rolledPattern = words (p);
        const auto rolledKnobs = laneKnobs (p);
        p.restoreBackup();
        EXPECT_EQ (words (p), patternBefore);
        EXPECT_EQ (laneKnobs (p), knobsBefore);

        p.restoreBackup(); // a second BACK does nothing
        EXPECT_EQ (words (p), patternBefore);

        // Leave the rolled state in place for the next round.
        for (size_t i = 0; i < 12; ++i)
            p.pattern[i].store (rolledPattern[i]);
        for (int lane = 0; lane < 12; ++lane)
        {
            // laneKnobs() is flat, with a and b side by side: lane 3 sits at 6 and 7.
            kal::setPlain (p.parameters.lanes[(size_t) lane].a, rolledKnobs[(size_t) (2 * lane)]);
            kal::setPlain (p.parameters.lanes[(size_t) lane].b, rolledKnobs[(size_t) (2 * lane + 1)]);
        }
    }
}

TEST (Randomize, GlobalSettingsAreNeverPartOfTheSnapshot)
{
    MorphProcessor p;
    p.randomize (kal::RandomizeMode::newPatternAndSounds);
    // These three change after the snapshot was taken, so a snapshot that held them would bring
    // the older values back.
    kal::setPlain (p.parameters.pattern.steps, 9);
    kal::setPlain (p.parameters.random.chaos, 40);
    kal::setPlain (p.parameters.master.mix, 20);
    p.restoreBackup();
    EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.steps), 9.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.random.chaos), 40.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.master.mix), 20.0f);
}

TEST (Randomize, NewPatternRollsThreeToSixLanes)
{
    MorphProcessor p;
    constexpr int rolls = 3000;
    int tapeLit = 0;
    int total = 0;
    for (int i = 0; i < rolls; ++i)
    {
        p.randomize (kal::RandomizeMode::newPattern);
        int lit = 0;
        for (auto& w : p.pattern)
            lit += w.load() != 0 ? 1 : 0;
        // Every rolled lane but TAPE lights at least one step; TAPE may come out empty.
        EXPECT_GE (lit, 2);
        // Holding to six over thousands of rolls also shows that a roll clears the lanes it
        // doesn't pick; otherwise lit lanes would pile up.
        EXPECT_LE (lit, 6);
        tapeLit += p.pattern[3].load() != 0 ? 1 : 0;
        total += lit;
    }
    // 4.5 lanes rolled on average, TAPE among them 4.5 / 12 of the time and lit 4 times in 5.
    EXPECT_NEAR ((double) tapeLit / rolls, 4.5 / 12.0 * 0.8, 0.04);
    // A rolled but empty TAPE counts as unlit, so the mean is 4.5 - 0.375 x 0.2 = 4.425 lanes. The
    // TAPE rate above works out at 0.375 x 0.8 = 0.3.
    EXPECT_NEAR ((double) total / rolls, 4.5 - 4.5 / 12.0 * 0.2, 0.1);
}

TEST (Randomize, TapeLightsOnlyTheLastTwoSteps)
{
    MorphProcessor p;
    for (int n : { 16, 4, 32 })
    {
        kal::setPlain (p.parameters.pattern.steps, (float) n);
        std::map<uint32_t, int> seen;
        constexpr int rolls = 4000;
        for (int i = 0; i < rolls; ++i)
        {
            p.randomizeLane (3);
            ++seen[p.pattern[3].load()];
        }
        // For n = 16 these are 0x8000 and 0xc000. Unsigned constants keep the shift by 31 valid
        // when n is 32.
        const uint32_t last = 1u << (n - 1), lastTwo = last | (1u << (n - 2));
        // Must come before the lookups below, because operator[] adds a missing key and would
        // change the size. Exactly three outcomes are allowed: empty, the last step, or the last
        // two.
        EXPECT_EQ (seen.size(), 3u) << n;
        EXPECT_NEAR (seen[0] / (double) rolls, 0.2, 0.03) << n;
        EXPECT_NEAR (seen[last] / (double) rolls, 0.4, 0.03) << n;
        EXPECT_NEAR (seen[lastTwo] / (double) rolls, 0.4, 0.03) << n;
    }
}

TEST (Randomize, RunLanesLightOneOrTwoRunsInsideTheBar)
{
    MorphProcessor p;
    for (int n : { 16, 4, 5, 32 })
    {
        kal::setPlain (p.parameters.pattern.steps, (float) n);
        int twoRuns = 0;
        for (int lane : kRunLanes)
            for (int i = 0; i < 500; ++i)
            {
                p.randomizeLane (lane);
                const auto w = p.pattern[(size_t) lane].load();
                ASSERT_NE (w, 0u);
                // Widened to 64 bits because n can be 32, and a 32-bit shift by 32 is undefined.
                // Any bit left after the shift is a step beyond the bar.
                EXPECT_EQ ((uint64_t) w >> n, 0u) << "lane " << lane << " n " << n;
                const auto runs = runLengths (w);
                EXPECT_LE (runs.size(), 2u);
                for (int length : runs)
                    EXPECT_GE (length, 2) << std::hex << w;
                if (n == 16 && runs.size() == 2)
                    ++twoRuns;
            }
        if (n == 16)
        {
            EXPECT_GT (twoRuns, 0);
        }
    }

    // With 16 steps a single run is 2 to 8 steps long.
    kal::setPlain (p.parameters.pattern.steps, 16);
    int maxSingle = 0;
    for (int i = 0; i < 3000; ++i)
    {
        p.randomizeLane (6);
        const auto runs = runLengths (p.pattern[6].load());
        // With a single run, the popcount is its length. Two runs that touch also read as one, for
        // example steps 2 to 6 and 7 to 10 as a run of 9, so lengths above 8 are left out. The
        // check after the loop then shows that 8 is really reached.
        if (runs.size() == 1 && popcount (p.pattern[6].load()) <= 8)
            maxSingle = std::max (maxSingle, runs[0]);
    }
    EXPECT_EQ (maxSingle, 8);
}

TEST (Randomize, ScatteredLanesNeverLightStepZeroAndNeverComeOutEmpty)
{
    MorphProcessor p;
    for (int n : { 16, 4, 32 })
    {
        kal::setPlain (p.parameters.pattern.steps, (float) n);
        for (int lane : kScatterLanes)
        {
            // Summed over all 400 rolls, because a single roll may well fall mostly in the first
            // half.
            int secondHalf = 0, firstHalf = 0;
            for (int i = 0; i < 400; ++i)
            {
                p.randomizeLane (lane);
                const auto w = p.pattern[(size_t) lane].load();
                ASSERT_NE (w, 0u);
                EXPECT_EQ (w & 1u, 0u) << "lane " << lane;
                EXPECT_EQ ((uint64_t) w >> n, 0u) << "lane " << lane;
                // For n = 16 the mask is 0xff, steps 0 to 7. Its complement reaches past the bar,
                // but the check above has already ruled out bits there.
                const uint32_t lowMask = (1u << (n / 2)) - 1u;
                firstHalf += popcount (w & lowMask);
                secondHalf += popcount (w & ~lowMask);
            }
            // The second half of the bar is favoured.
            EXPECT_GT (secondHalf, firstHalf) << "lane " << lane << " n " << n;
        }
    }
}

TEST (Randomize, DiceAndClearTakeNoSnapshot)
{
    MorphProcessor p;
    p.randomize (kal::RandomizeMode::newPattern);
    // Holds the words from before the roll. The copy shows whether DICE or CLEAR replaces them.
    const auto snapshot = p.backupPattern;
    p.selectedLane = 2;

    p.randomizeLane (p.selectedLane);
    p.clearLane (9);
    EXPECT_EQ (p.pattern[9].load(), 0u);
    EXPECT_EQ (p.backupPattern, snapshot);

    p.restoreBackup(); // undoes the roll, the DICE and the CLEAR together
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (p.pattern[i].load(), snapshot[i]);

    MorphProcessor fresh;
    fresh.randomizeLane (0);
    fresh.clearLane (1);
    EXPECT_FALSE (fresh.hasBackup.load());
}

TEST (Randomize, ClearAllTakesASnapshot)
{
    MorphProcessor p;
    const auto before = words (p);
    // A new processor starts with a lit pattern, so both the clearing and the return are visible
    // changes.
    p.clearAll();
    EXPECT_EQ (words (p), (std::array<uint32_t, 12> {}));
    ASSERT_TRUE (p.hasBackup.load());
    p.restoreBackup();
    EXPECT_EQ (words (p), before);
}

TEST (Randomize, NewSoundsDrawsKnobsFromTheirRanges)
{
    // Semitone offsets mapped from -24..24 to 0..100 and rounded to a tenth: -7 gives 17 / 48 =
    // 35.4.
    const std::set<float> pitchValues { 25.0f, 35.4f, 39.6f, 60.4f, 64.6f, 75.0f, 100.0f };
    MorphProcessor p;
    int tapeStop = 0, panAlternate = 0;
    constexpr int rolls = 2000;
    auto near = [] (float v, std::initializer_list<float> options)
    {
        return std::any_of (options.begin(), options.end(), [v] (float o) { return std::abs (v - o) < 1.0e-3f; });
    };

    for (int i = 0; i < rolls; ++i)
    {
        p.randomize (kal::RandomizeMode::newSounds);
        const float pitch = plain (p, p.parameters.lanes[4].a);
        EXPECT_TRUE (std::any_of (pitchValues.begin(), pitchValues.end(), [pitch] (float v) { return std::abs (v - pitch) < 1.0e-3f; }))
            << pitch;
        const float cutoff = plain (p, p.parameters.lanes[6].a);
        // The band from 42 to 58 is excluded, so a rolled value never lands around the middle: 50
        // would fail.
        EXPECT_TRUE ((cutoff >= 15.0f && cutoff <= 42.0f) || (cutoff >= 58.0f && cutoff <= 85.0f)) << cutoff;
        EXPECT_TRUE (near (plain (p, p.parameters.lanes[0].a), { 40, 60, 80, 100 }));
        EXPECT_TRUE (near (plain (p, p.parameters.lanes[1].a), { 0, 50, 100 }));
        EXPECT_TRUE (near (plain (p, p.parameters.lanes[10].a), { 25, 50, 75 }));
        EXPECT_TRUE (near (plain (p, p.parameters.lanes[3].b), { 0, 100 }));
        EXPECT_TRUE (near (plain (p, p.parameters.lanes[11].b), { 0, 100 }));
        EXPECT_GE (plain (p, p.parameters.lanes[1].b), 10.0f);
        EXPECT_LE (plain (p, p.parameters.lanes[1].b), 60.0f);
        EXPECT_GE (plain (p, p.parameters.lanes[8].b), 30.0f);
        EXPECT_GE (plain (p, p.parameters.lanes[11].a), 50.0f);
        // The checks above allow only 0 or 100 here, so below 50 means 0.
        tapeStop += plain (p, p.parameters.lanes[3].b) < 50.0f ? 1 : 0;
        panAlternate += plain (p, p.parameters.lanes[11].b) < 50.0f ? 1 : 0;
    }
    EXPECT_NEAR (tapeStop / (double) rolls, 0.7, 0.04);
    EXPECT_NEAR (panAlternate / (double) rolls, 0.5, 0.04);
}

TEST (Randomize, PitchIntervalIsTheFirstDraw)
{
    constexpr float semitones[] = { -12, -7, -5, 5, 7, 12, 24 };
    MorphProcessor p;
    for (int64_t seed : { 1, 42, 98765, 123456789 })
    {
        p.rng.setSeed (seed);
        juce::Random mirror (seed);
        // The same seed yields the same sequence, so the mirror's first number matches only while
        // the pitch is drawn before anything else. Adding or moving a draw ahead of it in the
        // new-sounds path breaks this test.
        const float t = semitones[mirror.nextInt (7)];
        p.randomize (kal::RandomizeMode::newSounds);
        // For t = 7: 31 / 48 x 1000 = 645.8, rounded to 646, gives 64.6.
        EXPECT_NEAR (plain (p, p.parameters.lanes[4].a), std::round ((t + 24.0f) / 48.0f * 1000.0f) / 10.0f, 1.0e-3f) << seed;
    }
}
