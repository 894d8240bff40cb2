// A pass-through plug-in that writes down what the host reports on every block: whether there
// was a position at all, tempo, PPQ, sample position and playing. It sits before the plug-in on
// the test track, so it sees the same host calls. The log file is named by KAL_PROBE_LOG;
// without it the probe only passes the audio through.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace
{
// What one block's host call reported. A value the host left out keeps its default, so the has
// flags are what tells a reported 0 from a missing one.
struct BlockReport
{
    int64_t block = 0;
    int numSamples = 0;
    bool hasPosition = false, hasBpm = false, hasPpq = false, hasSamples = false, playing = false;
    double bpm = 0.0, ppq = 0.0;
    int64_t samples = 0;
};

// The audio callback puts one report per block into a lock-free ring, and the object's own thread
// turns them into text, so no file is written during a block.
class ProbeProcessor final : public juce::AudioProcessor, private juce::Thread
{
public:
    ProbeProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          juce::Thread ("host probe log")
    {
        // Without the variable no thread drains the ring, so once it is full further reports are
        // dropped.
        if (const char* path = std::getenv ("KAL_PROBE_LOG"))
        {
            logFile = juce::File (juce::String::fromUTF8 (path));
            startThread();
        }
    }

    ~ProbeProcessor() override
    {
        // The thread has to end first because the ring allows one reader at a time; the last flush
        // then picks up what arrived after its final pass.
        stopThread (2000);
        flush();
    }

    const juce::String getName() const override { return "Kaleidomorph Host Probe"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    void releaseResources() override {}

    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        const juce::ScopedLock lock (textLock);
        pendingText << "prepare " << sampleRate << " " << maximumBlockSize << "\n";
    }

    // The buffer is left untouched, which passes the input straight to the output.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        BlockReport r;
        // Counted even when the report is dropped below, so a lost block shows as a gap in the
        // logged numbers.
        r.block = blockCounter++;
        r.numSamples = buffer.getNumSamples();
        if (auto* head = getPlayHead())
        {
            if (const auto pos = head->getPosition())
            {
                r.hasPosition = true;
                r.playing = pos->getIsPlaying();
                if (const auto bpm = pos->getBpm()) { r.hasBpm = true; r.bpm = *bpm; }
                if (const auto ppq = pos->getPpqPosition()) { r.hasPpq = true; r.ppq = *ppq; }
                if (const auto samples = pos->getTimeInSamples()) { r.hasSamples = true; r.samples = *samples; }
            }
        }

        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        // Zero means the ring is full. A single slot never wraps, so the second range is not
        // needed.
        if (size1 > 0)
        {
            reports[(size_t) start1] = r;
            // Publishes the slot, so it must come after the report has been stored.
            fifo.finishedWrite (1);
        }
    }

    using juce::AudioProcessor::processBlock;

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // Stopping the thread also wakes this wait, so shutdown need not sit out the 50 ms.
            wait (50);
            flush();
        }
    }

    void flush()
    {
        juce::String text;
        {
            const juce::ScopedLock lock (textLock);
            // Swapping keeps the lock short: formatting and file writing happen after it is
            // released.
            text.swapWith (pendingText);
        }

        int start1, size1, start2, size2;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
        // Writes 14 space-separated tokens per block, the count readProbe in ArdourCheck.cpp
        // insists on, with "-" for a missing value.
        auto append = [&] (int start, int size)
        {
            for (int i = start; i < start + size; ++i)
            {
                const auto& r = reports[(size_t) i];
                text << "block " << r.block << " n " << r.numSamples << " position " << (r.hasPosition ? 1 : 0)
                     << " playing " << (r.playing ? 1 : 0)
                     << " bpm " << (r.hasBpm ? juce::String (r.bpm, 4) : juce::String ("-"))
                     << " ppq " << (r.hasPpq ? juce::String (r.ppq, 6) : juce::String ("-"))
                     << " samples " << (r.hasSamples ? juce::String (r.samples) : juce::String ("-")) << "\n";
            }
        };
        append (start1, size1);
        // The second range is used when the data wraps: 10 reports from slot 65530 are 6 up to
        // slot 65535, then 4 from slot 0.
        append (start2, size2);
        // Frees the slots only now that they have been formatted, or the audio callback could
        // overwrite them.
        fifo.finishedRead (size1 + size2);

        if (text.isNotEmpty())
            logFile.appendText (text, false, false, "\n");
    }

    juce::File logFile;
    juce::CriticalSection textLock;
    juce::String pendingText;
    std::array<BlockReport, 1 << 16> reports {};
    // Must match the array's size. One slot stays free, so at most 65535 reports can wait.
    juce::AbstractFifo fifo { 1 << 16 };
    int64_t blockCounter = 0;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ProbeProcessor();
}
