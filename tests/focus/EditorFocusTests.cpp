#include "../WindowManagerAtoms.h"
#include "PluginEditor.h"
#include "../MessageLoop.h"
#include "../MouseEvents.h"

#include <gtest/gtest.h>

#include <memory>

// The keyboard focus belongs to one window of the display at a time, so these tests run apart
// from every other test that puts a window on the same display (tests/Focus.cmake).
namespace
{
void* const keptDisplay = kaltest::internWindowManagerAtoms();

using kaltest::dispatchPending;

// The editor in a window of its own, so that its controls can take the keyboard focus.
struct EditorWindowFixture : ::testing::Test
{
    MorphProcessor processor;
    std::unique_ptr<MorphEditor> editor = std::make_unique<MorphEditor> (processor);

    EditorWindowFixture()
    {
        editor->stopTimer();
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        dispatchPending();
    }

    ~EditorWindowFixture() override { editor->removeFromDesktop(); }

    void press (const juce::KeyPress& key)
    {
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->getPeer()->handleKeyPress (key);
        dispatchPending(); // focus changes are announced asynchronously
    }

    juce::Colour ringPixel()
    {
        auto& ring = editor->focusRing;
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
        // Middle of the ring's top edge.
        return shot.getPixelAt (ring.getBounds().getCentreX(), ring.getY() + 1);
    }
};

TEST_F (EditorWindowFixture, TabShowsARingInTheAccentColourAroundTheFocusedControl)
{
    editor->compareButton.grabKeyboardFocus();
    dispatchPending();
    ASSERT_TRUE (editor->compareButton.hasKeyboardFocus (false));
    EXPECT_EQ (editor->focusRing.ringed(), nullptr) << "focus not reached by keyboard shows no ring";

    press (juce::KeyPress (juce::KeyPress::tabKey));
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (focused, nullptr);
    ASSERT_NE (focused, &editor->compareButton) << "Tab moved the focus";
    EXPECT_EQ (editor->focusRing.ringed(), focused);
    EXPECT_EQ (editor->focusRing.getBounds(),
               editor->getLocalArea (focused->getParentComponent(), focused->getBounds()).expanded (ui::FocusRing::margin));
    const auto ink = ringPixel();
    EXPECT_NEAR (ink.getRed(), kAccent.getRed(), 24);
    EXPECT_NEAR (ink.getGreen(), kAccent.getGreen(), 24);
    EXPECT_NEAR (ink.getBlue(), kAccent.getBlue(), 24);

    // Shift-Tab goes back, and the ring follows.
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (editor->focusRing.ringed(), &editor->compareButton);

    // A value box that a Tab opens for typing is ringed, not the editor inside it.
    for (int i = 0; i < 40 && dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) == nullptr; ++i)
        press (juce::KeyPress (juce::KeyPress::tabKey));
    auto* typing = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (dynamic_cast<juce::TextEditor*> (typing), nullptr) << "some value box opens for typing";
    EXPECT_EQ (editor->focusRing.ringed(), typing->getParentComponent());

    // A mouse press ends keyboard navigation.
    const auto e = kaltest::mouseAt (*editor, { 600.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier);
    editor->focusRing.mouseDown (e);
    EXPECT_EQ (editor->focusRing.ringed(), nullptr);
}

TEST_F (EditorWindowFixture, ReturnAndSpacePressTheFocusedButton)
{
    for (const auto keyCode : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        SCOPED_TRACE (juce::KeyPress (keyCode).getTextDescription());
        processor.pattern[0].store (0xffu);
        editor->clearAllButton.grabKeyboardFocus();
        press (juce::KeyPress (keyCode));
        EXPECT_EQ (processor.pattern[0].load(), 0u) << "CLEAR ALL was pressed";

        kal::setPlain (processor.parameters.master.compare, 0.0f);
        dispatchPending();
        editor->compareButton.grabKeyboardFocus();
        press (juce::KeyPress (keyCode));
        EXPECT_TRUE (editor->compareButton.getToggleState()) << "COMPARE switched on";
    }
}
} // namespace
