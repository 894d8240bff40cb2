#include "StandaloneWindow.h"

namespace kal
{
namespace
{
const juce::Colour kWindowBackground { 0xff161417u };
constexpr int kUnplaced = -100000;
} // namespace

//==============================================================================
// The bar over the editor; the window sizes itself to hold both.
class StandaloneWindow::Content : public juce::Component
{
public:
    Content (StandaloneWindow& owner, juce::PropertySet* settings)
        : processor (owner.getProcessor()),
          bar (owner.clock, owner.getHolder().deviceManager, owner.getHolder().getMuteInputValue(), settings,
               [&owner] { owner.getHolder().showAudioSettingsDialog(); }),
          editor (processor.createEditorIfNeeded())
    {
        addAndMakeVisible (bar);
        if (editor != nullptr)
            addAndMakeVisible (*editor);

        const auto editorSize = editor != nullptr ? editor->getBounds().getBottomRight() : juce::Point<int> (640, 0);
        setSize (editorSize.x, TransportBar::height + editorSize.y);
    }

    ~Content() override
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor = nullptr;
        }
    }

    void resized() override
    {
        auto area = getLocalBounds();
        bar.setBounds (area.removeFromTop (TransportBar::height));
        if (editor != nullptr)
            editor->setTopLeftPosition (area.getTopLeft());
    }

    juce::AudioProcessor& processor;
    TransportBar bar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

//==============================================================================
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* keptSettings)
    : juce::DocumentWindow (title, kWindowBackground, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            false),
      settings (keptSettings),
      holder (std::make_unique<juce::StandalonePluginHolder> (keptSettings, false))
{
    // The play head is set while the processor is off the device, so the audio thread never
    // sees it change under a block.
    holder->stopPlaying();
    holder->processor->setPlayHead (&clock);
    holder->startPlaying();
    holder->deviceManager.addAudioCallback (&clock);

    // The title bar is chosen before the window goes on the desktop: choosing it after makes the
    // window show for a moment and take the keyboard focus.
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (new Content (*this, settings), true);
    setConstrainer (&oneSize);
    addToDesktop();

    const auto x = settings != nullptr ? settings->getIntValue ("windowX", kUnplaced) : kUnplaced;
    const auto y = settings != nullptr ? settings->getIntValue ("windowY", kUnplaced) : kUnplaced;
    if (x != kUnplaced && y != kUnplaced)
        setTopLeftPosition (x, y);
    else
        centreWithSize (getWidth(), getHeight());
}

StandaloneWindow::~StandaloneWindow()
{
    saveSettings();
    holder->deviceManager.removeAudioCallback (&clock);
    holder->stopPlaying();
    setConstrainer (nullptr);
    clearContentComponent();
    holder->processor->setPlayHead (nullptr);
    holder = nullptr;
}

void StandaloneWindow::OneSize::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                             const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    // The content follows the window, so the size comes from the editor, which keeps its own.
    auto* editor = window.getEditor();
    if (editor == nullptr)
        return;

    // The bounds asked for include the window manager's frame, where there is one.
    auto frame = window.getContentComponentBorder();
    if (auto* peer = window.getPeer())
        if (const auto native = peer->getFrameSizeIfPresent())
            frame = native->addedTo (frame);

    bounds.setSize (editor->getWidth() + frame.getLeftAndRight(),
                    TransportBar::height + editor->getHeight() + frame.getTopAndBottom());
}

void StandaloneWindow::saveSettings()
{
    holder->savePluginState();
    if (settings != nullptr)
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }
}

void StandaloneWindow::closeButtonPressed()
{
    saveSettings();
    juce::JUCEApplicationBase::quit();
}

bool StandaloneWindow::keyPressed (const juce::KeyPress& key)
{
    auto* editor = getEditor();
    return editor != nullptr && editor->keyPressed (key);
}

TransportBar& StandaloneWindow::getBar() const noexcept
{
    return static_cast<Content*> (getContentComponent())->bar;
}

juce::AudioProcessorEditor* StandaloneWindow::getEditor() const noexcept
{
    auto* content = static_cast<Content*> (getContentComponent());
    return content != nullptr ? content->editor.get() : nullptr;
}
} // namespace kal
