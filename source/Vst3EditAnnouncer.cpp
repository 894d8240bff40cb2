#include "Vst3EditAnnouncer.h"

#include "JuceCompat.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wconversion", "-Wsign-conversion", "-Wpedantic",
                                     "-Wzero-as-null-pointer-constant", "-Wnon-virtual-dtor",
                                     "-Wextra", "-Wcast-align", "-Wredundant-decls")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace kal
{
bool Vst3EditAnnouncer::announce (const std::vector<juce::RangedAudioParameter*>& parameters) const
{
    auto* unknown = handler.load();
    if (unknown == nullptr)
        return false;

    // JUCE hands over the controller's IComponentHandler pointer as its FUnknown base (single
    // inheritance, so the same object). Asking it for the interface would need the interface's
    // ID, which only the VST3 wrapper's own code defines.
    auto* host = static_cast<Steinberg::Vst::IComponentHandler*> (unknown);
    for (auto* parameter : parameters)
    {
        const auto id = static_cast<Steinberg::Vst::ParamID> (compat::vst3ParameterId (parameter->getParameterID()));
        host->beginEdit (id);
        host->performEdit (id, static_cast<Steinberg::Vst::ParamValue> (parameter->getValue()));
        host->endEdit (id);
    }
    return true;
}
} // namespace kal
