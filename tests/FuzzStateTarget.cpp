// libFuzzer target for setStateInformation: each input is restored into one long-lived
// processor and checked as the mutational test in the suite checks it (kalfuzz::checkRestore);
// a problem aborts with its description, so libFuzzer keeps the input.
//
// KAL_FUZZ_SEEDS_TO=DIR writes the seed blobs (every factory program, a randomized state, a state
// with all 32 steps lit) into DIR before fuzzing starts, to use as the corpus.

#include "FuzzStateCheck.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    MorphProcessor p;
    auto save = [&] (const juce::String& name)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    };

    for (int program = 0; program < p.getNumPrograms(); ++program)
    {
        p.setCurrentProgram (program);
        save ("program-" + juce::String (program));
    }
    p.rng.setSeed (77);
    p.randomize (kal::RandomizeMode::newPatternAndSounds);
    save ("randomized");
    for (auto& word : p.pattern)
        word.store (0xffffffffu);
    p.parameters.pattern.steps.setValueNotifyingHost (1.0f);
    save ("all-steps-lit");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept for the whole run and never destroyed: JUCE's own statics are gone by the time a
    // static of this file would be, at exit.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    if (const char* folder = std::getenv ("KAL_FUZZ_SEEDS_TO"); folder != nullptr && *folder != 0)
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* processor = new MorphProcessor();
    const auto outcome = kalfuzz::checkRestore (*processor, data, size);
    if (! outcome.problem.empty())
    {
        std::fprintf (stderr, "state fuzz: %s\n", outcome.problem.c_str());
        std::abort();
    }
    return 0;
}
