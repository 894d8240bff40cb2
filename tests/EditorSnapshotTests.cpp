#include "PluginEditor.h"
#include "PluckedNotes.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kSampleRate = 48000.0;

// Plays one second of plucked notes through the processor's start-up program.
void playOneSecond (MorphProcessor& processor, kaltest::TestPlayHead& transport)
{
    constexpr int block = 480;
    processor.setPlayHead (&transport);
    processor.prepareToPlay (kSampleRate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < 100; ++b)
    {
        const int64_t start = (int64_t) b * block;
        transport.playAt (start, kSampleRate);
        kaltest::writePluckedNotes (buffer, start, kSampleRate);
        processor.processBlock (buffer, midi);
    }
}

// Renders the whole panel of a playing processor to editor.png in the build folder, to be
// looked at and to serve as the README's picture.
TEST (EditorSnapshot, APlayingPanelRendersToAPicture)
{
    MorphProcessor processor;
    ASSERT_EQ (processor.getProgramName (processor.getCurrentProgram()), "Stutter Vox");
    kaltest::TestPlayHead transport; // rolling at 120 BPM from the first sample
    playOneSecond (processor, transport);

    MorphEditor editor (processor);
    editor.stopTimer();
    editor.timerCallback();

    ASSERT_GE (processor.displayStep.load(), 0) << "a step is playing";
    EXPECT_GT (editor.inMeter.level, -60.0f);
    EXPECT_GT (editor.outMeter.level, -60.0f);
    EXPECT_EQ (editor.programBox.getText(), "Stutter Vox");

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 1252);
    ASSERT_EQ (image.getHeight(), 720);

    const auto file = juce::File (KAL_TEST_OUTPUT_DIR).getChildFile ("editor.png");
    // FileOutputStream appends to a file that exists, so an old picture has to go first.
    file.deleteFile();
    {
        // The scope closes and flushes the stream before the file is read back.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }
    const auto reread = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reread.isValid());
    EXPECT_EQ (reread.getPixelAt (600, 300), image.getPixelAt (600, 300));
}
} // namespace
