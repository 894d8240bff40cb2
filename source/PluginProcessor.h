#pragma once

#include "EditHistory.h"
#include "Parameters.h"
#include "Randomizer.h"
#include "dsp/Decibels.h"
#include "dsp/Engine.h"
#include "dsp/LaneTables.h"
#include "dsp/output/OutputStage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class MorphProcessor : public juce::AudioProcessor
{
public:
    MorphProcessor();
    ~MorphProcessor() override = default;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==============================================================================
    // Host-facing shell
    const juce::String getName() const override { return "TAVRO Kaleidomorph"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Audio path
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;

    //==============================================================================
    // Factory programs
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    // Saved state
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Randomize and undo (message thread)
    void backup();
    void restoreBackup();
    void clearAll();
    void clearLane (int lane);
    void randomizeLane (int lane);
    void randomize (kal::RandomizeMode mode);

    //==============================================================================
    // Typed references to the parameters that apvts owns. Building them builds the layout that
    // apvts takes, so they come first.
    kal::MorphParameters parameters;
    juce::AudioProcessorValueTreeState apvts;

    // Display values, written once per block by the audio thread, polled by the editor.
    std::atomic<float> inputPeakDb { -100.0f };
    std::atomic<float> outputPeakDb { -100.0f };
    std::atomic<float> gainMatchDb { 0.0f };
    std::atomic<int> displayStep { -1 };
    std::atomic<uint32_t> displayMask { 0 };

    // The lane whose knobs the editor shows; kept here so that a reopened editor returns to it.
    int selectedLane = 0;

    // One word per lane: bit s lit = step s plays. Written only from the message thread.
    std::array<std::atomic<uint32_t>, kal::kNumLanes> pattern {};

    // One-level undo snapshot of the pattern and the 24 lane knobs (plain values 0..100).
    std::array<uint32_t, kal::kNumLanes> backupPattern {};
    std::array<float, kal::kNumLanes> backupA {};
    std::array<float, kal::kNumLanes> backupB {};
    // Atomic because a host may load a program (which drops the snapshot) from its own thread
    // while the editor's timer reads this flag.
    std::atomic<bool> hasBackup { false };

    // The last program loaded or restored. Atomic because hosts call the program and state
    // functions from threads of their own choosing.
    std::atomic<int> currentProgram { 0 };

    juce::Random rng;

    // The editor's undo and redo steps, kept here so that they outlive any one editor window.
    // Message thread only; never saved.
    kal::EditHistory editHistory;

    kal::Engine engine;

private:
    explicit MorphProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout);

    //==============================================================================
    // Audio path members (scratch buffers and output stage)
    juce::AudioBuffer<float> dryBuffer, wetBuffer;
    bool prepared = false;

    // The parameters' raw values, looked up once so that a block reads them without a search.
    struct ParameterValues
    {
        ParameterValues (juce::AudioProcessorValueTreeState& state, const kal::MorphParameters& parameters);

        std::array<std::atomic<float>*, kal::kNumLanes> knobA {}, knobB {};
        std::atomic<float>* steps = nullptr;
        std::atomic<float>* rate = nullptr;
        std::atomic<float>* swing = nullptr;
        std::atomic<float>* chaos = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* gainMatch = nullptr;
        std::atomic<float>* compare = nullptr;
    };
    ParameterValues params { apvts, parameters };

    kal::OutputStage outputStage;

    void announceProgramChange();

    // The last tempo a host reported, for blocks that come without a position.
    double lastHostBpm = 120.0;

    kal::Transport followHostTransport();
    kal::Engine::Settings makeSettings() const;
    kal::OutputStage::Controls outputControls() const;
    void copyInput (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples);
    void writeHostBuffer (juce::AudioBuffer<float>& buffer, int numSamples) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorphProcessor)
};
