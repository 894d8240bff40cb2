/*
 * Builds a standalone window for each test and drives it as a user would, by clicking buttons,
 * moving the slider and sending keys, then reads the result back from the bar's texts, the clock
 * and the processor. The fixture owns both the settings and the window, so a test can replace the
 * window and see what the settings carried over. Many effects arrive through the message queue, so
 * checks that follow a click or a change of a shared value first dispatch what is pending.
 */
#include "../WindowManagerAtoms.h"
#include "PluginEditor.h"
#include "../MessageLoop.h"
#include "standalone/StandaloneWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// Initialised at namespace scope, so the call has run before any test builds a window.
void* const keptDisplay = kaltest::internWindowManagerAtoms();

using kaltest::dispatchPending;

// A Standalone window on settings that live as long as the fixture (what the application's
// settings file keeps between runs).
struct StandaloneFixture : ::testing::Test
{
    // Declared before the window, so it is destroyed after it; the window is given a plain pointer
    // to this object.
    juce::PropertySet settings;
    std::unique_ptr<kal::StandaloneWindow> window;

    StandaloneFixture() { open(); }
    ~StandaloneFixture() override
    {
        // The window goes first and the queue is drained afterwards, so messages left over from
        // this test do not run during the next one.
        window = nullptr;
        dispatchPending();
    }

    void open()
    {
        // The old window has to be gone before the new one is constructed. With the assignment
        // below alone, the new one would be built first, and two windows would share the settings
        // for a moment.
        window = nullptr;
        window = std::make_unique<kal::StandaloneWindow> ("Kaleidomorph test", &settings);
    }

    // On the screen without coming to the front: tests run side by side on one display, and a
    // window that comes to the front takes the keyboard focus from the others.
    void showWindow()
    {
        window->addToDesktop (window->getDesktopWindowStyleFlags() | juce::ComponentPeer::windowIgnoresKeyPresses);
        window->setVisible (true);
    }

    kal::TransportBar& bar() { return window->getBar(); }
    // The cast is to a reference, so a processor of another type throws and fails the test instead
    // of giving a null pointer.
    MorphProcessor& processor() { return dynamic_cast<MorphProcessor&> (window->getProcessor()); }

    void click (juce::Button& button)
    {
        // triggerClick only posts the click; the button acts once the queue is dispatched, so
        // callers can check results straight after this helper.
        button.triggerClick();
        dispatchPending();
    }
};

//==============================================================================
TEST_F (StandaloneFixture, TheBarSitsAboveTheUnchangedEditor)
{
    auto* editor = window->getEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (dynamic_cast<MorphEditor*> (editor), nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, kal::TransportBar::height, 1252, 720));
    EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (0, 0, 1252, kal::TransportBar::height));
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 1252);
    EXPECT_EQ (content->getHeight(), 720 + kal::TransportBar::height);
    EXPECT_FALSE (window->isResizable());

    // Every control of the bar lies inside it, side by side.
    juce::Rectangle<int> previous;
    // The casts give the braced list a single element type, which the loop needs. The order is
    // left to right, as the check against the previous control relies on it.
    for (juce::Component* child : { (juce::Component*) &bar().playButton, (juce::Component*) &bar().positionLabel,
                                    (juce::Component*) &bar().tempoSlider, (juce::Component*) &bar().muteButton,
                                    (juce::Component*) &bar().muteText, (juce::Component*) &bar().deviceText,
                                    (juce::Component*) &bar().settingsButton })
    {
        EXPECT_TRUE (bar().getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();
        EXPECT_FALSE (child->getBounds().isEmpty());
        // The first control is compared with an empty rectangle whose right edge is 0. Controls
        // may touch, since a right edge is exclusive.
        EXPECT_GE (child->getX(), previous.getRight());
        previous = child->getBounds();
    }
}

TEST_F (StandaloneFixture, AStretchedWindowGoesBackToItsOneSize)
{
    showWindow();
    // Bottom right minus top left gives width and height as one point.
    const auto size = window->getBounds().getBottomRight() - window->getPosition();
    window->setSize (size.x + 300, size.y + 200); // as a window manager's maximise would
    dispatchPending();
    EXPECT_EQ (window->getWidth(), size.x);
    EXPECT_EQ (window->getHeight(), size.y);
    EXPECT_EQ (window->getEditor()->getBounds(), juce::Rectangle<int> (0, kal::TransportBar::height, 1252, 720));
}

TEST_F (StandaloneFixture, TheTransportIsTheProcessorsPlayHead)
{
    EXPECT_EQ (processor().getPlayHead(), &window->clock);

    EXPECT_EQ (bar().playButton.getButtonText(), "Play");
    EXPECT_EQ (bar().positionLabel.getText(), "1.1");
    click (bar().playButton);
    EXPECT_TRUE (window->clock.isPlaying());
    EXPECT_EQ (bar().playButton.getButtonText(), "Stop");
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE (processor().getPlayHead()->getPosition().hasValue());
    EXPECT_TRUE (processor().getPlayHead()->getPosition()->getIsPlaying());

    window->clock.advance (48000 * 5, 48000.0); // five seconds at 120 BPM: ten beats
    // Called by hand because the window is not on the screen here, and the text does not follow
    // the clock while hidden. Ten beats are two bars of four and two beats more; counted from one,
    // that reads 3.3.
    bar().updatePosition();
    EXPECT_EQ (bar().positionLabel.getText(), "3.3");

    click (bar().playButton);
    EXPECT_FALSE (window->clock.isPlaying());
    EXPECT_EQ (bar().playButton.getButtonText(), "Play");
    EXPECT_EQ (bar().positionLabel.getText(), "1.1");
}

TEST_F (StandaloneFixture, ThePositionMovesWhileTheWindowShowsAndRestsWhileItIsHidden)
{
    // Runs the message loop for a while, or until `done` (a slow build paints the whole window first).
    auto runFor = [] (int milliseconds, const std::function<bool()>& done = {})
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        // An empty function converts to false, so it is tested before being called. The short
        // slices let the condition be checked often.
        while (juce::Time::getMillisecondCounter() < end && ! (done && done()))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };
    // Three refresh periods in milliseconds, enough for a running refresh to have changed the
    // text.
    const int refresh = 3 * 1000 / kal::TransportBar::positionRefreshHz;
    auto shown = [this] { return bar().positionLabel.getText(); };

    // Not on the screen: playing moves the transport, the bar's text stays.
    click (bar().playButton);
    // Three seconds at 120 BPM are six beats, which would read 2.3 if the text were following.
    window->clock.advance (48000 * 3, 48000.0);
    runFor (refresh);
    EXPECT_EQ (shown(), "1.1");

    showWindow();
    // Ten seconds is only the upper limit; the wait ends as soon as the text changes.
    runFor (10000, [&] { return shown() != "1.1"; });
    EXPECT_EQ (shown(), "2.3");

    window->setVisible (false);
    dispatchPending();
    // Four more beats make ten, or 3.3, so a text still at 2.3 shows that the refresh has stopped.
    window->clock.advance (48000 * 2, 48000.0);
    runFor (refresh);
    EXPECT_EQ (shown(), "2.3");
}

TEST_F (StandaloneFixture, TheTempoIsTypedOrDraggedAndReachesTheProcessor)
{
    auto& slider = bar().tempoSlider;
    EXPECT_EQ (slider.getMinimum(), 30.0);
    EXPECT_EQ (slider.getMaximum(), 300.0);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "120 BPM");

    // The synchronous notification reaches the listeners inside this call, so the clock can be
    // read without dispatching.
    slider.setValue (slider.getValueFromText ("96 BPM"), juce::sendNotificationSync);
    EXPECT_EQ (window->clock.getBpm(), 96.0);
    EXPECT_EQ (processor().getPlayHead()->getPosition()->getBpm(), 96.0);

    // A text that names no tempo keeps the tempo; one out of range is held to it.
    EXPECT_EQ (slider.getValueFromText ("fast"), 96.0);
    slider.setValue (slider.getValueFromText ("400"), juce::sendNotificationSync);
    EXPECT_EQ (window->clock.getBpm(), 300.0);

    // A drag is a gesture on the slider like any other move.
    {
        // Announces the drag's start here and its end when the scope closes, so the check below
        // sees a finished gesture.
        const juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (133.3, juce::sendNotificationSync);
    }
    EXPECT_NEAR (window->clock.getBpm(), 133.3, 1.0e-9);
}

TEST_F (StandaloneFixture, TheMuteSwitchSaysWhatItDoes)
{
    auto& mute = window->getHolder().getMuteInputValue();
    // The starting state is read, not assumed; the click is judged only by having flipped it.
    const bool wasMuted = (bool) mute.getValue();
    EXPECT_EQ (bar().muteButton.getToggleState(), wasMuted);
    const auto before = bar().muteText.getText();

    click (bar().muteButton);
    EXPECT_NE ((bool) mute.getValue(), wasMuted);
    EXPECT_NE (bar().muteText.getText(), before);

    mute.setValue (true);
    // A Value tells its listeners asynchronously, so the bar follows only after this.
    dispatchPending();
    EXPECT_TRUE (bar().muteButton.getToggleState());
    EXPECT_TRUE (bar().muteText.getText().contains ("silence"));
    mute.setValue (false);
    dispatchPending();
    EXPECT_TRUE (bar().muteText.getText().contains ("audio input"));
}

TEST_F (StandaloneFixture, WithNoAudioDeviceOpenTheBarSaysSo)
{
    window->getHolder().deviceManager.closeAudioDevice();
    dispatchPending();
    EXPECT_TRUE (bar().deviceText.getText().startsWith ("No audio device open")) << bar().deviceText.getText();
}

TEST_F (StandaloneFixture, TheSettingsButtonOpensJucesAudioAndMidiSettings)
{
    auto dialogs = []
    {
        int count = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                count += dialog->getName() == "Audio/MIDI Settings" ? 1 : 0;
        return count;
    };
    ASSERT_EQ (dialogs(), 0);
    click (bar().settingsButton);
    EXPECT_EQ (dialogs(), 1);

    // Counts down because deleting a dialog takes it off the desktop and shifts the indices after
    // it.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            delete dialog;
    EXPECT_EQ (dialogs(), 0);
}

TEST_F (StandaloneFixture, TempoMuteStateAndPlaceAreKeptBetweenRuns)
{
    bar().tempoSlider.setValue (141.5, juce::sendNotificationSync);
    window->getHolder().getMuteInputValue().setValue (false);
    processor().pattern[4].store (0x1234u);
    window->setTopLeftPosition (123, 77);
    // Read back from the window, so the comparison uses the place it reports, not the one
    // requested.
    const auto place = window->getPosition();

    // Replaces the window, so the bar, clock and processor below are new objects; references taken
    // earlier would dangle.
    open();
    EXPECT_EQ (window->clock.getBpm(), 141.5);
    EXPECT_EQ (bar().tempoSlider.getValue(), 141.5);
    EXPECT_FALSE ((bool) window->getHolder().getMuteInputValue().getValue());
    EXPECT_EQ (processor().pattern[4].load(), 0x1234u);
    EXPECT_EQ (window->getPosition(), place);
    EXPECT_FALSE (window->clock.isPlaying()) << "a run starts stopped";
}

TEST_F (StandaloneFixture, TheUndoKeysWorkInTheWindow)
{
    // A window has no peer until it is on the desktop, and the keys below are handed to the peer.
    showWindow();
    auto* editor = dynamic_cast<MorphEditor*> (window->getEditor());
    ASSERT_NE (editor, nullptr);

    const auto before = processor().pattern[0].load();
    editor->tools.applyLaneTool (0, kal::LaneTool::invert);
    ASSERT_NE (processor().pattern[0].load(), before);

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    // Passing the key straight to the peer avoids needing the keyboard focus. True means that
    // something consumed it.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (processor().pattern[0].load(), before);

    const auto redo = juce::KeyPress ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    EXPECT_TRUE (peer->handleKeyPress (redo));
    EXPECT_NE (processor().pattern[0].load(), before);
    // A key that nothing handles returns false, so the true results above are not simply given for
    // every key.
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)));
}
} // namespace
