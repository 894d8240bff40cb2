#pragma once

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace kaltest
{
// Runs the message loop until everything posted so far has been delivered.
inline void dispatchPending()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    for (int i = 0; i < 400 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ASSERT_TRUE (done);
}
} // namespace kaltest
