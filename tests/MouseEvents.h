#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kaltest
{
// A mouse event on `target` at `position` (the target's coordinates) for a press that began at
// `down`; it counts as a drag when the two differ.
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> down,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, down, now, clicks,
                             position != down);
}

// A mouse event where the press began: a move (no button held unless `mods` says so), a press
// or a double-click.
inline juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {},
                                 int clicks = 1)
{
    return mouseEvent (target, position, position, mods, clicks);
}
} // namespace kaltest
