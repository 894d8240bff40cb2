// The reference side of the validator: the processor linked directly, driven through the same
// scenarios as the built bundles, and the parameter facts a host should see.
//
//   kaleidomorph-reference OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/parameters.tsv and one render file per scenario (Scenarios.h).

#include "PluginProcessor.h"
#include "Scenarios.h"

#include <iostream>

namespace
{
juce::String tsvField (const juce::String& text)
{
    return text.replaceCharacters ("\t\n", "  ");
}

// One line per parameter, in host order:
// index, ID, name, default (normalised), value after construction (normalised),
// then for every probe of kalcheck::textProbes() the plain value and the text, and last the
// text of the default value.
bool writeParameters (const juce::File& file)
{
    MorphProcessor processor;
    juce::StringArray lines;
    const auto& params = processor.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* param = params[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            return false;

        juce::StringArray fields { juce::String (i), ranged->getParameterID(), tsvField (param->getName (1024)),
                                   juce::String (param->getDefaultValue(), 7), juce::String (param->getValue(), 7) };
        for (float probe : kalcheck::textProbes())
        {
            fields.add (juce::String (ranged->convertFrom0to1 (probe), 5));
            fields.add (tsvField (param->getText (probe, 1024)));
        }
        fields.add (tsvField (param->getText (param->getDefaultValue(), 1024)));
        lines.add (fields.joinIntoString ("\t"));
    }
    return file.replaceWithText (lines.joinIntoString ("\n") + "\n");
}

bool renderAll (const juce::File& folder)
{
    for (const auto& scenario : kalcheck::processingScenarios (true, true))
    {
        MorphProcessor processor;
        if (scenario.program >= 0)
            processor.setCurrentProgram (scenario.program);

        if (! processor.setBusesLayout (scenario.layout()))
        {
            std::cerr << "layout refused: " << scenario.name << "\n";
            return false;
        }

        processor.setRateAndBufferSizeDetails (scenario.sampleRate, scenario.announcedBlock);
        processor.prepareToPlay (scenario.sampleRate, scenario.announcedBlock);
        const auto output = kalcheck::renderScenario (processor, scenario);
        processor.releaseResources();

        if (! kalcheck::writeRender (folder.getChildFile (kalcheck::renderFileName (scenario)), output))
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kaleidomorph-reference OUTPUT_FOLDER\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    if (! writeParameters (folder.getChildFile ("parameters.tsv")))
    {
        std::cerr << "cannot write the parameter table\n";
        return 1;
    }

    return renderAll (folder) ? 0 : 1;
}
