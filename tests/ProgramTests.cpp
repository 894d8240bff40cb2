/*
 * Checks how MorphProcessor's eleven factory programs behave: their fixed names, the step words
 * and knob values a load writes, and the state a load must leave alone. Tests load a program by
 * index, then read the twelve lane words back through words() and single parameters through
 * plain(). Each test builds its own processor, so nothing carries over between tests. Within a
 * test, several loads share one instance, so that a value left behind by an earlier program shows
 * up.
 */
#include "TestHelpers.h"

using namespace kaltest;

namespace
{
const char* const kNames[] = { "Init (clean)",   "Stutter Vox",  "Tape Breakdown", "Half-Time Glitch",
                               "Robot Chop",     "Lo-Fi Bounce", "Granular Haze",  "Pitch Riser",
                               "Drum Mangler",   "Vocal Throws", "Chaos Engine" };
} // namespace

TEST (FactoryPrograms, NamesAndRange)
{
    MorphProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (p.getProgramName (i), kNames[i]);
    EXPECT_EQ (p.getProgramName (11), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    // Factory names are fixed: the rename is accepted without error but must leave index 3 reading
    // as before.
    p.changeProgramName (3, "Renamed");
    EXPECT_EQ (p.getProgramName (3), "Half-Time Glitch");
}

TEST (FactoryPrograms, FreshInstanceStartsOnStutterVox)
{
    MorphProcessor p;
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Stutter Vox");
    // Bit s of a lane's word is step s, counted from zero. 0xf000 therefore lights steps 12 to 15
    // of lanes 0 and 6, and 0x4040 lights steps 6 and 14 of lane 9.
    EXPECT_EQ (words (p), (std::array<uint32_t, 12> { 0xf000, 0, 0, 0, 0, 0, 0xf000, 0, 0, 0x4040, 0, 0 }));
    // Starting on program 1 must not leave a snapshot behind, or BACK would have something to
    // restore before the user had done anything.
    EXPECT_FALSE (p.hasBackup.load());
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[6].a), 66.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[9].b), 10.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.steps), 16.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.rate), 1.0f);
}

TEST (FactoryPrograms, PatternsAndSettings)
{
    struct Expect
    {
        int program;
        // Lanes left out of an initialiser are zero, so {} stands for an empty pattern.
        std::array<uint32_t, 12> words;
        float swing, chaos;
    };
    const Expect table[] = {
        { 0, {}, 0, 0 },
        { 2, { 0, 0, 0, 0xc000, 0, 0, 0xff80, 0, 0, 0, 0x8000, 0 }, 0, 0 },
        { 3, { 0x8808, 0x4040, 0x1010, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 15, 0 },
        { 4, { 0, 0, 0, 0, 0, 0, 0, 0, 0xffff, 0xffff, 0, 0 }, 0, 0 },
        { 5, { 0, 0, 0, 0, 0, 0, 0, 0xffff, 0, 0x4444, 0, 0xffff }, 20, 0 },
        { 8, { 0xe848, 0x8080, 0x4104, 0, 0, 0, 0, 0x1111, 0, 0, 0, 0 }, 0, 0 },
        { 10, { 0xc040, 0, 0, 0, 0, 0, 0xf00f, 0, 0, 0x5555, 0, 0 }, 20, 60 },
    };

    // One processor runs through all rows, so each load has to clear the lanes that the row before
    // it lit.
    MorphProcessor p;
    for (const auto& e : table)
    {
        // Lit steps beyond 16 and a changed step grid are replaced by every program.
        for (auto& w : p.pattern)
            w.store (0xffff0000u);
        // 7 and 2 differ from the 16 and 1 expected below, so those checks can't pass on untouched
        // values.
        kal::setPlain (p.parameters.pattern.steps, 7);
        kal::setPlain (p.parameters.pattern.rate, 2);

        p.setCurrentProgram (e.program);
        EXPECT_EQ (p.getCurrentProgram(), e.program);
        EXPECT_EQ (words (p), e.words) << kNames[e.program];
        EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.steps), 16.0f);
        EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.rate), 1.0f);
        EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.swing), e.swing) << kNames[e.program];
        EXPECT_FLOAT_EQ (plain (p, p.parameters.random.chaos), e.chaos) << kNames[e.program];
    }
}

TEST (FactoryPrograms, KnobsFollowTheProgramAndGlobalsStay)
{
    MorphProcessor p;
    // Mix and output are moved off their defaults of 100 and 0, so a load that reset them would be
    // noticed.
    kal::setPlain (p.parameters.master.mix, 37);
    kal::setPlain (p.parameters.master.output, -6);
    kal::setPlain (p.parameters.master.gainMatch, 1);
    kal::setPlain (p.parameters.master.compare, 1);
    p.selectedLane = 5;

    p.setCurrentProgram (7); // Pitch Riser
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[0].a), 80.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[4].a), 100.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[4].b), 100.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[6].a), 70.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[6].b), 30.0f);

    p.setCurrentProgram (0); // Init (clean) carries every lane knob's default
    // Program 7 has just moved several knobs, so program 0 must write the defaults itself. Both
    // sides of the comparison are normalised values, which avoids any conversion to plain units.
    for (const auto& lane : p.parameters.lanes)
        for (juce::RangedAudioParameter* knob : { &lane.a, &lane.b })
            EXPECT_FLOAT_EQ (knob->getValue(), knob->getDefaultValue()) << knob->getParameterID();

    EXPECT_FLOAT_EQ (plain (p, p.parameters.master.mix), 37.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.master.output), -6.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.master.gainMatch), 1.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.master.compare), 1.0f);
    EXPECT_EQ (p.selectedLane, 5);
}

TEST (FactoryPrograms, ChaosEngineThenAnotherProgramResetsChaos)
{
    MorphProcessor p;
    p.setCurrentProgram (10);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.random.chaos), 60.0f);
    // Program 10 sets swing 20 and chaos 60, so the two zeros below show that program 6 writes
    // both settings even though it uses neither.
    p.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.random.chaos), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.swing), 0.0f);
}

TEST (FactoryPrograms, OutOfRangeIndexChangesNothing)
{
    MorphProcessor p;
    p.setCurrentProgram (4);
    // Program 4 leaves lane 0 empty, so with this edit a bad index that merely reloaded the
    // current program would also change the state.
    p.pattern[0].store (0x12345678);
    const auto before = stateOf (p);

    for (int bad : { 11, -1, 1000, std::numeric_limits<int>::min() })
    {
        p.setCurrentProgram (bad);
        EXPECT_EQ (p.getCurrentProgram(), 4);
        EXPECT_EQ (stateOf (p), before) << bad;
    }
}

TEST (FactoryPrograms, LoadingDropsTheUndoSnapshot)
{
    MorphProcessor p;
    p.randomize (kal::RandomizeMode::newPatternAndSounds);
    // Without a snapshot at this point, the check after the load would prove nothing.
    ASSERT_TRUE (p.hasBackup.load());
    p.setCurrentProgram (3);
    EXPECT_FALSE (p.hasBackup.load());

    const auto afterLoad = words (p);
    const auto knobs = laneKnobs (p);
    p.restoreBackup();
    EXPECT_EQ (words (p), afterLoad);
    EXPECT_EQ (laneKnobs (p), knobs);
}

TEST (FactoryPrograms, HostIsToldOfEveryParameterChange)
{
    struct Counter : juce::AudioProcessorListener
    {
        // A set keeps one entry per parameter however often it is reported, so count() is 0 or 1.
        std::set<int> changed;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } counter;

    MorphProcessor p;
    p.setCurrentProgram (10);
    // Attached only after program 10 is in place, so the set holds just the changes made by the
    // step from 10 to 7.
    p.addListener (&counter);
    p.setCurrentProgram (7); // differs from Chaos Engine in swing, chaos and several knobs
    p.removeListener (&counter);

    EXPECT_TRUE (counter.changed.count (2) == 1 && counter.changed.count (3) == 1); // swing, chaos
    // Lane knobs start at index 4 with two per lane, so knob a of lane n is 4 + 2n: lane 4 gives
    // 12. The 24 knobs end at 27, which puts mix at 28.
    EXPECT_EQ (counter.changed.count (4), 1u);  // lane0_a 60 -> 80
    EXPECT_EQ (counter.changed.count (12), 1u); // lane4_a
    EXPECT_EQ (counter.changed.count (28), 0u); // mix is not part of a program
}
