// How and where a loaded program is told to the host: at once on the thread that loaded it, and
// never later from another thread (a VST3 host on Linux crashed when told from the plug-in's own
// message thread while it deleted the instance).
#include "JuceCompat.h"
#include "TestHelpers.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wconversion", "-Wsign-conversion", "-Wpedantic",
                                     "-Wzero-as-null-pointer-constant", "-Wnon-virtual-dtor",
                                     "-Wextra", "-Wcast-align", "-Wredundant-decls")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <map>
#include <mutex>
#include <thread>

using namespace kaltest;

namespace
{
// A VST3 host's component handler that records every call and the thread it came on. (VST3's
// interfaces are released, never deleted through a base pointer, so have no virtual destructor.)
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
class RecordingHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    struct Call
    {
        char kind; // 'b'egin, 'p'erform, 'e'nd, 'r'estart
        Steinberg::Vst::ParamID id;
        double value;
        std::thread::id thread;
    };

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override { return add ('b', id, 0.0); }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
    {
        return add ('p', id, v);
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override { return add ('e', id, 0.0); }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override { return add ('r', 0, flags); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Call> calls() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return recorded;
    }

private:
    Steinberg::tresult add (char kind, Steinberg::Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back ({ kind, id, value, std::this_thread::get_id() });
        return Steinberg::kResultOk;
    }

    mutable std::mutex mutex;
    std::vector<Call> recorded;
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Records the program-change announcements JUCE passes to a format wrapper, with their threads.
struct AnnouncementListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            threads.push_back (std::this_thread::get_id());
        }
    }

    std::vector<std::thread::id> announcements() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return threads;
    }

    mutable std::mutex mutex;
    std::vector<std::thread::id> threads;
};

// Runs the message loop for a while, so that anything deferred to the message thread happens.
void runMessageLoop()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

juce::RangedAudioParameter* parameterWithVst3Id (MorphProcessor& p, Steinberg::Vst::ParamID id)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (kal::compat::vst3ParameterId (ranged->getParameterID()) == id)
                return ranged;
    return nullptr;
}

juce::VST3ClientExtensions& extensionsOf (MorphProcessor& p)
{
    // Where JUCE's VST3 wrapper finds them (JUCE 7: a dynamic_cast; JUCE 8 asks the processor).
    auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (&p);
    EXPECT_NE (extensions, nullptr);
    return *extensions;
}
} // namespace

TEST (ProgramAnnouncement, OnTheMessageThreadTheWrapperIsToldBeforeTheCallReturns)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    MorphProcessor p;
    RecordingHandler handler;
    extensionsOf (p).setIComponentHandler (&handler);
    AnnouncementListener listener;
    p.addListener (&listener);

    p.setCurrentProgram (10);
    EXPECT_EQ (listener.announcements(), std::vector<std::thread::id> { std::this_thread::get_id() });

    runMessageLoop();
    EXPECT_EQ (listener.announcements().size(), 1u) << "announced again later";
    // The wrapper itself tells a VST3 host from the message thread; no edits of ours as well.
    EXPECT_TRUE (handler.calls().empty());
    p.removeListener (&listener);
}

TEST (ProgramAnnouncement, OffTheMessageThreadAVst3HostGetsEditsOnThatThreadAtOnce)
{
    MorphProcessor p;
    RecordingHandler handler;
    extensionsOf (p).setIComponentHandler (&handler);
    AnnouncementListener listener;
    p.addListener (&listener);

    std::thread::id hostThread;
    std::vector<RecordingHandler::Call> callsWhenReturned;
    std::thread host ([&] {
        hostThread = std::this_thread::get_id();
        p.setCurrentProgram (5); // Lo-Fi Bounce
        callsWhenReturned = handler.calls();
    });
    host.join();
    runMessageLoop();

    // Nothing for the wrapper to defer to the message thread, now or later.
    EXPECT_TRUE (listener.announcements().empty());
    const auto calls = handler.calls();
    EXPECT_EQ (calls.size(), callsWhenReturned.size()) << "told the host after the program call returned";

    // Every parameter a program sets (steps, rate, swing, chaos, 24 lane knobs): begin, perform
    // and end in that order, with the value the parameter holds, on the host's thread.
    ASSERT_EQ (calls.size(), 3u * 28u);
    std::map<Steinberg::Vst::ParamID, double> told;
    for (size_t i = 0; i < calls.size(); i += 3)
    {
        EXPECT_EQ (std::string ({ calls[i].kind, calls[i + 1].kind, calls[i + 2].kind }), "bpe");
        EXPECT_TRUE (calls[i].id == calls[i + 1].id && calls[i + 1].id == calls[i + 2].id);
        for (size_t k = i; k < i + 3; ++k)
            EXPECT_EQ (calls[k].thread, hostThread);
        told[calls[i + 1].id] = calls[i + 1].value;
    }
    ASSERT_EQ (told.size(), 28u);
    for (const auto& [id, value] : told)
    {
        auto* parameter = parameterWithVst3Id (p, id);
        ASSERT_NE (parameter, nullptr) << "ID " << id << " is no parameter's";
        EXPECT_NEAR (value, parameter->getValue(), 1.0e-6) << parameter->getParameterID();
    }
    EXPECT_NEAR (told.at (kal::compat::vst3ParameterId ("swing")), p.parameters.pattern.swing.convertTo0to1 (20.0f), 1.0e-6);
    p.removeListener (&listener);
}

TEST (ProgramAnnouncement, OffTheMessageThreadWithoutAVst3HostNothingIsToldButTheProgramLoads)
{
    MorphProcessor p;
    AnnouncementListener listener;
    p.addListener (&listener);

    std::thread host ([&] { p.setCurrentProgram (10); });
    host.join();
    runMessageLoop();

    EXPECT_TRUE (listener.announcements().empty());
    EXPECT_EQ (p.getCurrentProgram(), 10);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.random.chaos), 60.0f);

    // A handler let go of is not called either.
    RecordingHandler handler;
    extensionsOf (p).setIComponentHandler (&handler);
    extensionsOf (p).setIComponentHandler (nullptr);
    std::thread again ([&] { p.setCurrentProgram (4); });
    again.join();
    EXPECT_TRUE (handler.calls().empty());
    p.removeListener (&listener);
}
