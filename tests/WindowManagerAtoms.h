#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace kaltest
{
// A bare X server, such as the virtual display the tests run on, has no window manager and so
// lacks the WM_PROTOCOLS family of atoms, which JUCE 7 looks up without creating; opening a
// window (an editor on the desktop, a pop-up menu) then fails with BadAtom. This interns them on
// a connection that stays open, so that the server does not reset and forget them. Call it
// before JUCE connects (from a namespace-scope initialiser); returns the kept connection.
inline void* internWindowManagerAtoms()
{
#if JUCE_LINUX
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW);
    if (x11 == nullptr)
        return nullptr;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    auto* display = openDisplay != nullptr && internAtom != nullptr ? openDisplay (nullptr) : nullptr;
    if (display == nullptr)
        return nullptr;

    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        internAtom (display, name, 0);
    return display;
#else
    return nullptr;
#endif
}
} // namespace kaltest
