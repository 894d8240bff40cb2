// Where a loaded program is announced to the format wrapper: at once on the message thread, and
// never from another thread, nor later (JUCE's VST3 wrapper defers an announcement from another
// thread to the message thread, which on Linux is a thread of the plug-in's own, and a VST3 host
// called from there crashed while deleting the instance).
#include "TestHelpers.h"

#include <mutex>
#include <thread>

using namespace kaltest;

namespace
{
// Records the program-change announcements a format wrapper would get, with their threads.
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
} // namespace

TEST (ProgramAnnouncement, OnTheMessageThreadTheWrapperIsToldBeforeTheCallReturns)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    MorphProcessor p;
    AnnouncementListener listener;
    p.addListener (&listener);

    p.setCurrentProgram (10);
    EXPECT_EQ (listener.announcements(), std::vector<std::thread::id> { std::this_thread::get_id() });

    runMessageLoop();
    EXPECT_EQ (listener.announcements().size(), 1u) << "announced again later";
    p.removeListener (&listener);
}

TEST (ProgramAnnouncement, FromAHostThreadNothingIsAnnouncedNowOrLaterButTheProgramLoads)
{
    MorphProcessor p;
    AnnouncementListener listener;
    p.addListener (&listener);

    // Parameter changes still reach the wrapper, on the loading thread: it reports them to the
    // host with the next processed block.
    struct ParameterThreads final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            threads.push_back (std::this_thread::get_id());
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    } parameterChanges;
    p.addListener (&parameterChanges);

    std::thread::id hostThread;
    std::thread host ([&] {
        hostThread = std::this_thread::get_id();
        p.setCurrentProgram (5); // Lo-Fi Bounce
    });
    host.join();
    runMessageLoop();

    EXPECT_TRUE (listener.announcements().empty());
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.swing), 20.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[7].a), 65.0f);
    EXPECT_FALSE (parameterChanges.threads.empty());
    for (const auto& thread : parameterChanges.threads)
        EXPECT_EQ (thread, hostThread);

    p.removeListener (&parameterChanges);
    p.removeListener (&listener);
}
