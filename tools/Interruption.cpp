#include "Interruption.h"

#include "Failure.h"

#include <atomic>
#include <csignal>

#if ! JUCE_WINDOWS
 #include <signal.h>
#endif

namespace render
{
namespace
{
std::atomic<int> receivedSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void onSignal (int signalNumber)
{
    receivedSignal.store (signalNumber);
   #if JUCE_WINDOWS
    std::signal (signalNumber, SIG_DFL);
   #endif
}

juce::String signalName (int signalNumber)
{
    switch (signalNumber)
    {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
       #ifdef SIGHUP
        case SIGHUP: return "SIGHUP";
       #endif
        default: return "signal " + juce::String (signalNumber);
    }
}
} // namespace

void installInterruptHandler()
{
   #if JUCE_WINDOWS
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
   #else
    // SA_RESETHAND: a second signal takes the default action. No SA_RESTART: a read from a pipe that waits for data returns at once with EINTR, so a
    // render from standard input stops even while its producer is silent.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = (int) SA_RESETHAND;
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
   #endif
}

int interruptSignal()
{
    return receivedSignal.load();
}

void throwIfInterrupted (const juce::String& notWritten)
{
    if (const int signalNumber = interruptSignal())
        throw Failure ("interrupted by " + signalName (signalNumber) + "; " + notWritten + " was not written",
                       exitAfterSignal (signalNumber));
}
} // namespace render
