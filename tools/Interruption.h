#pragma once

#include <juce_core/juce_core.h>

namespace render
{
// SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal closed) do not end the process at once: the
// handler only records the signal, and the renderer stops at its next check, so that unwinding
// removes its temporary files and leaves every target as it was. A second signal of the same
// kind ends the process straight away.
void installInterruptHandler();

// 0 while no signal has arrived.
int interruptSignal();

// Throws an interruption Failure (exit code 128 + the signal number) naming what was not
// written, once a signal has arrived.
void throwIfInterrupted (const juce::String& notWritten);
} // namespace render
