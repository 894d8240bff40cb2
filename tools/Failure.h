#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <stdexcept>

namespace render
{
// Exit codes: a bad command line, a file that cannot be read or written; a render stopped by a
// signal exits with 128 + the signal number, as a shell reports a process the signal ended.
enum ExitCode : int
{
    exitUsage = 2,
    exitInputOutput = 1
};

constexpr int exitAfterSignal (int signalNumber)
{
    return 128 + signalNumber;
}

// Everything that stops the renderer is one of these: main prints the message as one line
// on stderr and exits with the code.
class Failure : public std::runtime_error
{
public:
    Failure (const juce::String& message, int code)
        : std::runtime_error (message.toStdString()), exitCode (code) {}

    int exitCode;
};

[[noreturn]] inline void usageError (const juce::String& message)
{
    throw Failure (message, exitUsage);
}

[[noreturn]] inline void fileError (const juce::String& message)
{
    throw Failure (message, exitInputOutput);
}

// A number as a person writes it: "100", "-24", "0.1", "12.5".
inline juce::String plainNumber (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", value);
    return text;
}

// A value as it appears in a message: in single quotes.
inline juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}
} // namespace render
