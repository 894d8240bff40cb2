#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace Steinberg
{
class FUnknown;
}

namespace kal
{
// Tells a VST3 host new parameter values directly, through the component handler the host gave
// the edit controller, on the thread that calls announce(). JUCE's wrapper tells the host only
// from the plug-in's message thread (at once there, deferred to it from anywhere else); on Linux
// that can be a thread of the plug-in's own, from which a host must not be called.
class Vst3EditAnnouncer
{
public:
    // The wrapper's IComponentHandler, or nullptr (no VST3 host, or the host has let it go).
    void setHandler (Steinberg::FUnknown* componentHandler) noexcept { handler.store (componentHandler); }
    bool hasHandler() const noexcept { return handler.load() != nullptr; }

    // An edit (begin, perform, end) for each parameter, carrying its current value. Returns
    // false, having told nothing, when there is no handler.
    bool announce (const std::vector<juce::RangedAudioParameter*>& parameters) const;

private:
    std::atomic<Steinberg::FUnknown*> handler { nullptr };
};
} // namespace kal
