#pragma once

#include "TransportBar.h"
#include "TransportClock.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace kal
{
// The Standalone's window: JUCE's plug-in holder (the processor on the audio and MIDI devices,
// its saved state and device setup), the transport bar and, below it, the editor at its own
// fixed size. The transport is the processor's play head. `settings` (not owned, may be null)
// keeps the device setup, the input mute, the plug-in's state, the tempo and the window's place
// between runs.
class StandaloneWindow : public juce::DocumentWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    // Keeps the plug-in's state and quits the application.
    void closeButtonPressed() override;
    // Keys that reach the window itself (nothing of the editor has the focus, or the bar did not
    // want them) go to the editor, so its undo keys work anywhere in the window.
    bool keyPressed (const juce::KeyPress& key) override;

    // Writes the plug-in's state and the window's place into the settings.
    void saveSettings();

    juce::StandalonePluginHolder& getHolder() const noexcept { return *holder; }
    juce::AudioProcessor& getProcessor() const noexcept { return *holder->processor; }
    TransportBar& getBar() const noexcept;
    juce::AudioProcessorEditor* getEditor() const noexcept;

    TransportClock clock;

private:
    class Content;

    // Holds the window at the one size that shows the bar and the editor, with whatever frame
    // the window manager puts round it (the editor's size keeper puts a stretched window back).
    struct OneSize : public juce::ComponentBoundsConstrainer
    {
        explicit OneSize (StandaloneWindow& w) : window (w) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool, bool, bool, bool) override;
        StandaloneWindow& window;
    };

    juce::PropertySet* settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    OneSize oneSize { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace kal
