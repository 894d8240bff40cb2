// The threading rules under load: one thread runs processBlock without a pause (block sizes
// changing all the time, a host transport that moves, jumps and stops) while the message thread
// does everything a user and a host do at once: loads programs, rolls the dice in all three
// modes, dices and clears lanes, goes BACK, paints steps on the grid, saves and restores the
// state, sets every parameter through the tree and opens and closes editors whose timers run.
// A second run moves the host's state and program calls to a thread of their own, as some hosts
// make them. Built with ThreadSanitizer this proves the threads share only what is safe to
// share; in every build it proves nothing deadlocks and the output stays finite.
//
// KAL_STRESS_SECONDS sets the length of each of the two runs (default 3 s).

#include "WindowManagerAtoms.h"
#include "PluginEditor.h"
#include "MouseEvents.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>


namespace
{
using Clock = std::chrono::steady_clock;

void* const keptDisplay = kaltest::internWindowManagerAtoms();

double stressSeconds()
{
    if (const char* text = std::getenv ("KAL_STRESS_SECONDS"); text != nullptr && *text != 0)
        return std::max (0.1, std::atof (text));
    return 3.0;
}

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// A host transport that plays, and now and then jumps, loops back, stops or changes tempo.
// It is read only on the audio thread, inside processBlock.
struct WanderingTransport
{
    static constexpr double rate = 48000.0;
    double bpm = 120.0;
    double beat = 0.0;
    bool playing = true;
    kaltest::TestPlayHead head;

    WanderingTransport() { publish(); }

    void advance (int samples, std::mt19937& rng)
    {
        beat += (double) samples * bpm / (60.0 * rate);
        switch (rng() % 400)
        {
            case 0: beat = 0.0; break;                                 // loop back to the start
            case 1: beat += (double) (rng() % 64); break;              // jump ahead
            case 2: playing = ! playing; break;                        // stop or start
            case 3: bpm = 40.0 + (double) (rng() % 260); break;        // tempo change
            default: break;
        }
        publish();
    }

private:
    void publish()
    {
        head.bpm = bpm;
        head.playing = playing;
        head.ppq = beat;
        head.timeInSamples = (int64_t) (beat * 60.0 / bpm * rate);
    }
};

// The audio thread: processBlock as fast as it goes until told to stop.
class AudioThread
{
public:
    explicit AudioThread (MorphProcessor& p) : processor (p)
    {
        processor.setPlayHead (&transport.head);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int64_t> blocks { 0 }, samples { 0 }, nonFinite { 0 };

private:
    void run()
    {
        std::mt19937 rng (2024);
        juce::AudioBuffer<float> buffer (2, 8192);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running.load())
        {
            // Mostly ordinary sizes, now and then one larger than the 1024 announced.
            const int n = rng() % 50 == 0 ? 1025 + (int) (rng() % 7000) : 1 + (int) (rng() % 1024);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i, phase += 0.0371)
            {
                buffer.setSample (0, i, 0.7f * (float) std::sin (phase));
                buffer.setSample (1, i, 0.5f * (float) std::sin (1.31 * phase));
            }

            processor.processBlock (buffer, midi);
            transport.advance (n, rng);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        nonFinite.fetch_add (1);
            blocks.fetch_add (1);
            samples.fetch_add (n);
        }
    }

    MorphProcessor& processor;
    WanderingTransport transport;
    std::atomic<bool> running { true };
    std::thread thread;
};

// What the message thread does, one random action at a time, counted by kind.
class MessageThreadUser
{
public:
    MessageThreadUser (MorphProcessor& p, bool stateCallsToo, uint32_t seed)
        : processor (p), withStateCalls (stateCallsToo), rng (seed)
    {
    }

    ~MessageThreadUser() { closeEditor(); }

    void act()
    {
        switch (rng() % 13)
        {
            case 0: toggleEditor(); break;
            case 1: loadProgram(); break;
            case 2: roll(); break;
            case 3: press (editor ? &editor->diceButton : nullptr, [this] { processor.randomizeLane (processor.selectedLane); }, "dice"); break;
            case 4: press (editor ? &editor->clearLaneButton : nullptr, [this] { processor.clearLane (processor.selectedLane); }, "clear lane"); break;
            case 5: press (editor ? &editor->clearAllButton : nullptr, [this] { processor.clearAll(); }, "clear all"); break;
            case 6: press (editor ? &editor->backButton : nullptr, [this] { processor.restoreBackup(); }, "back"); break;
            case 7: paintSteps(); break;
            case 8: setEveryParameter(); break;
            case 9: selectLane(); break;
            case 10:
            case 11:
                if (withStateCalls)
                    saveOrRestore();
                break;
            default: break;
        }
        pumpMessages();
    }

    // Lets the editor's refresh timer, the parameter tree's timer and the attachments run.
    void pumpMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    void closeEditor()
    {
        if (editor != nullptr)
        {
            // The input meter starts at its floor of -60 dB and the input runs at about -3 dB,
            // so a meter that has risen shows the refresh timer ran.
            if (editor->inMeter.level > -60.0f)
                ++counts["editors whose timer ran"];
            // The host deletes the editor, telling the processor first as JUCE's wrappers do
            // (JUCE 8's processor keeps a plain pointer to its editor until told).
            processor.editorBeingDeleted (editor.get());
            editor.reset();
            ++counts["editors closed"];
        }
    }

    std::map<std::string, int64_t> counts;

private:
    void toggleEditor()
    {
        if (editor != nullptr)
        {
            closeEditor();
            return;
        }

        editor.reset (dynamic_cast<MorphEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // Every other editor goes on screen and paints; the others stay hidden, as a host may
        // keep them, with their timers running all the same.
        if (haveDisplay() && ++opened % 2 == 1)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            ++counts["editors on screen"];
        }
        ++counts["editors opened"];
    }

    void loadProgram()
    {
        const int program = (int) (rng() % 11);
        if (editor != nullptr)
            editor->programBox.setSelectedId (program + 1, juce::sendNotificationSync);
        else
            processor.setCurrentProgram (program);
        ++counts["program loads"];
    }

    void roll()
    {
        const int mode = (int) (rng() % 3);
        const kal::RandomizeMode modes[] { kal::RandomizeMode::newPattern, kal::RandomizeMode::newSounds,
                                           kal::RandomizeMode::newPatternAndSounds };
        juce::ToggleButton* buttons[] { nullptr, nullptr, nullptr };
        if (editor != nullptr)
        {
            buttons[0] = &editor->newPatternButton;
            buttons[1] = &editor->newSoundsButton;
            buttons[2] = &editor->surpriseButton;
        }
        press (buttons[mode], [this, rolled = modes[mode]] { processor.randomize (rolled); }, "randomize");
    }

    // Through the button's own handler when an editor is open, else the processor call it makes.
    void press (juce::Button* button, const std::function<void()>& direct, const char* name)
    {
        if (button != nullptr && button->onClick)
            button->onClick();
        else
            direct();
        ++counts[name];
    }

    juce::MouseEvent mouseAt (juce::Point<float> position, juce::Point<float> down)
    {
        return kaltest::mouseEvent (editor->grid, position, down);
    }

    // A paint stroke along one lane of the grid, as the mouse makes it; without an editor, the
    // same whole-word exchange the grid makes.
    void paintSteps()
    {
        const int lane = (int) (rng() % kal::kNumLanes);
        if (editor != nullptr)
        {
            const auto geometry = editor->grid.geometry();
            if (geometry.steps > 0)
            {
                const int first = (int) (rng() % (uint32_t) geometry.steps);
                const auto start = geometry.cell (lane, first).getCentre();
                editor->grid.mouseDown (mouseAt (start, start));
                for (int step = first; step < std::min (geometry.steps, first + 5); ++step)
                    editor->grid.mouseDrag (mouseAt (geometry.cell (lane, step).getCentre(), start));
                editor->grid.mouseUp (mouseAt (start, start));
            }
        }
        else
        {
            auto& word = processor.pattern[(size_t) lane];
            word.exchange (word.load() ^ (1u << (rng() % kal::kMaxSteps)));
        }
        ++counts["grid strokes"];
    }

    void setEveryParameter()
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (auto* param : processor.getParameters())
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (unit (rng));
            param->endChangeGesture();
        }
        ++counts["all parameters set"];
    }

    void selectLane()
    {
        const int lane = (int) (rng() % kal::kNumLanes);
        if (editor != nullptr)
            editor->selectLane (lane);
        else
            processor.selectedLane = lane;
        ++counts["lane selections"];
    }

    void saveOrRestore()
    {
        if (saved.empty() || rng() % 2 == 0)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            saved.push_back (block);
            if (saved.size() > 8)
                saved.erase (saved.begin());
            ++counts["state saves"];
        }
        else
        {
            const auto& block = saved[rng() % saved.size()];
            processor.setStateInformation (block.getData(), (int) block.getSize());
            ++counts["state restores"];
        }
    }

    MorphProcessor& processor;
    bool withStateCalls;
    std::mt19937 rng;
    std::unique_ptr<MorphEditor> editor;
    int opened = 0;
    std::vector<juce::MemoryBlock> saved;
};

// A host that makes its state and program calls from a thread of its own.
class HostStateThread
{
public:
    explicit HostStateThread (MorphProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~HostStateThread() { stop(); }

    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int64_t> saves { 0 }, restores { 0 }, programs { 0 };

private:
    void run()
    {
        std::mt19937 rng (77);
        std::vector<juce::MemoryBlock> saved;
        while (running.load())
        {
            switch (rng() % 4)
            {
                case 0:
                {
                    juce::MemoryBlock block;
                    processor.getStateInformation (block);
                    saved.push_back (block);
                    if (saved.size() > 8)
                        saved.erase (saved.begin());
                    saves.fetch_add (1);
                    break;
                }
                case 1:
                    if (! saved.empty())
                    {
                        const auto& block = saved[rng() % saved.size()];
                        processor.setStateInformation (block.getData(), (int) block.getSize());
                        restores.fetch_add (1);
                    }
                    break;
                case 2:
                    processor.setCurrentProgram ((int) (rng() % 11));
                    programs.fetch_add (1);
                    break;
                default:
                    // What a host shows in its program menu.
                    juce::ignoreUnused (processor.getProgramName (processor.getCurrentProgram()));
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                    break;
            }
        }
    }

    MorphProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

void expectSaneEnd (MorphProcessor& p)
{
    const int step = p.displayStep.load();
    EXPECT_GE (step, 0);
    EXPECT_LT (step, kal::kMaxSteps);
    EXPECT_LT (p.displayMask.load(), 1u << kal::kNumLanes);
    EXPECT_TRUE (std::isfinite (p.inputPeakDb.load()) && std::isfinite (p.outputPeakDb.load()));

    // The state left behind is whole: saved and restored elsewhere it reads back the same.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    MorphProcessor copy;
    copy.setStateInformation (block.getData(), (int) block.getSize());
    // Compared as plain values: a switch set to 0.4 of its travel is off, and saves as off.
    auto plain = [] (juce::AudioProcessorParameter* param)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        return ranged != nullptr ? ranged->convertFrom0to1 (ranged->getValue()) : param->getValue();
    };
    for (int i = 0; i < p.getParameters().size(); ++i)
        EXPECT_EQ (plain (copy.getParameters()[i]), plain (p.getParameters()[i])) << i;
    for (size_t lane = 0; lane < p.pattern.size(); ++lane)
        EXPECT_EQ (copy.pattern[lane].load(), p.pattern[lane].load()) << lane;
    EXPECT_EQ (copy.getCurrentProgram(), p.getCurrentProgram());
}

void report (const char* run, double seconds, const AudioThread& audio, const MessageThreadUser& user,
             const HostStateThread* host)
{
    std::string ops;
    int64_t total = 0;
    for (const auto& [name, count] : user.counts)
    {
        ops += " " + name + " " + std::to_string (count) + ",";
        total += count;
    }
    std::printf ("stress (%s): %.1f s, %lld audio blocks (%lld samples), %lld message-thread actions:%s", run, seconds,
                 (long long) audio.blocks.load(), (long long) audio.samples.load(), (long long) total, ops.c_str());
    if (host != nullptr)
        std::printf (" host thread: %lld saves, %lld restores, %lld program loads",
                     (long long) host->saves.load(), (long long) host->restores.load(), (long long) host->programs.load());
    std::printf ("\n");
}

void stressRun (bool hostThread)
{
    const double seconds = stressSeconds();
    MorphProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 1024);
    p.prepareToPlay (48000.0, 1024);

    MessageThreadUser user (p, ! hostThread, hostThread ? 9u : 8u);
    AudioThread audio (p);
    std::unique_ptr<HostStateThread> host;
    if (hostThread)
        host = std::make_unique<HostStateThread> (p);

    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    while (Clock::now() < end)
        user.act();
    user.closeEditor();

    if (host != nullptr)
        host->stop();
    audio.stop();
    user.pumpMessages();

    report (hostThread ? "state calls on a host thread" : "everything on the message thread", seconds, audio, user,
            host.get());
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_GT (user.counts["editors opened"], 0);
    EXPECT_GT (user.counts["editors whose timer ran"], 0);
    if (haveDisplay())
    {
        EXPECT_GT (user.counts["editors on screen"], 0);
    }
    expectSaneEnd (p);
}
} // namespace

TEST (Stress, AudioThreadAgainstTheMessageThread)
{
    stressRun (false);
}

TEST (Stress, AudioThreadMessageThreadAndHostStateThread)
{
    stressRun (true);
}
