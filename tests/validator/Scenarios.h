#pragma once

// Rendering scenarios shared by the validator (which drives the built bundles through JUCE's
// hosting code) and the reference renderer (which drives the processor linked directly).
// Both sides run the same call sequence on the same input, so for a correct plug-in and
// faithful wrappers their outputs are bit-identical.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kalcheck
{
enum class Transport
{
    none,    // no play head at all
    playing, // a rolling host transport
    stopped  // a host transport standing still
};

inline const char* transportName (Transport t)
{
    switch (t)
    {
        case Transport::playing: return "playing";
        case Transport::stopped: return "stopped";
        case Transport::none:
        default:                 return "no play head";
    }
}

struct Scenario
{
    juce::String name;
    double sampleRate = 48000.0;
    int announcedBlock = 512;     // the block size given to prepareToPlay
    std::vector<int> blockCycle { 512 }; // block sizes, repeated until the input is used up
    int oversizeBlock = -1;       // index of one block that is four times the announced size
    Transport transport = Transport::playing;
    double bpm = 120.0;
    int64_t startSample = 0;      // host position of the first sample
    int inputs = 2, outputs = 2;  // channel counts of the main buses
    int program = -1;             // factory program loaded before preparing; -1 keeps the default
    double seconds = 1.0;

    int totalSamples() const { return (int) std::lround (seconds * sampleRate); }

    int blockSize (size_t index) const
    {
        if ((int) index == oversizeBlock)
            return 4 * announcedBlock;
        return blockCycle[index % blockCycle.size()];
    }

    juce::AudioProcessor::BusesLayout layout() const
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return l;
    }
};

// Sizes a host might plausibly deliver below an announced 1024, a zero-length block included.
inline std::vector<int> varyingBlocks()
{
    return { 1000, 7, 0, 333, 1024, 64, 1, 512, 999, 2, 17, 768 };
}

// The matrix run for every format: each sample rate meets several block patterns and all three
// transport states, and a few factory programs with different lanes take turns.
// `flexibleLayouts` adds the mono layouts (formats whose bus layout is fixed skip them);
// `allowOversize` adds the block larger than announced (formats whose wrapper copes with it).
inline std::vector<Scenario> processingScenarios (bool flexibleLayouts, bool allowOversize)
{
    std::vector<Scenario> list;
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const Transport transports[] = { Transport::playing, Transport::stopped, Transport::none };
    const int programs[] = { -1, 10, 6, 8, 2 };

    struct Pattern { const char* name; int announced; std::vector<int> cycle; };
    const std::vector<Pattern> patterns {
        { "block 64", 64, { 64 } },
        { "block 512", 512, { 512 } },
        { "block 4096", 4096, { 4096 } },
        { "varying blocks", 1024, varyingBlocks() },
    };

    int counter = 0;
    for (double rate : rates)
    {
        for (const auto& pattern : patterns)
        {
            Scenario s;
            s.sampleRate = rate;
            s.announcedBlock = pattern.announced;
            s.blockCycle = pattern.cycle;
            s.transport = transports[counter % 3];
            s.program = programs[counter % 5];
            s.bpm = (counter % 2 == 0) ? 120.0 : 97.5;
            s.startSample = (counter % 4 == 1) ? 12345 : 0;
            s.seconds = 1.6;
            s.name = juce::String (rate / 1000.0, 1) + " kHz, " + pattern.name + ", " + transportName (s.transport)
                     + ", program " + juce::String (s.program);
            list.push_back (s);
            ++counter;
        }
    }

    // Single-sample blocks: every sample is a block boundary.
    {
        Scenario s;
        s.sampleRate = 44100.0;
        s.announcedBlock = 1;
        s.blockCycle = { 1 };
        s.transport = Transport::playing;
        s.program = 3;
        s.seconds = 1.2;
        s.name = "44.1 kHz, block 1, playing, program 3";
        list.push_back (s);
    }

    if (flexibleLayouts)
    {
        for (auto [in, out] : { std::pair { 1, 1 }, std::pair { 1, 2 } })
        {
            Scenario s;
            s.inputs = in;
            s.outputs = out;
            s.transport = Transport::playing;
            s.program = 5;
            s.name = juce::String (in == 1 ? "mono" : "stereo") + " to " + (out == 1 ? "mono" : "stereo")
                     + ", 48.0 kHz, block 512, playing, program 5";
            list.push_back (s);
        }
    }

    if (allowOversize)
    {
        Scenario s;
        s.blockCycle = { 512 };
        s.oversizeBlock = 5;
        s.transport = Transport::playing;
        s.name = "48.0 kHz, block 512 with one block of 2048, playing";
        list.push_back (s);
    }

    return list;
}

//==============================================================================
// A deterministic stereo test signal: two tones, noise bursts on the beat, and a silent last
// quarter so that decaying feedback paths are heard running down towards zero.
inline void fillTestSignal (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int n = buffer.getNumSamples();
    const int silentFrom = n - n / 4;
    uint32_t seed = 0x2545F491u;
    auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) * (1.0f / 8388608.0f) - 1.0f;
    };

    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const double burstPhase = std::fmod (t, 0.25);
        const float burst = burstPhase < 0.03 ? (float) (1.0 - burstPhase / 0.03) : 0.0f;
        const float left = (float) (0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)) + 0.3f * burst * noise();
        const float right = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t)) + 0.3f * burst * noise();
        const bool silent = i >= silentFrom;
        buffer.setSample (0, i, silent ? 0.0f : left);
        if (buffer.getNumChannels() > 1)
            buffer.setSample (1, i, silent ? 0.0f : right);
    }
}

//==============================================================================
// A host transport for the scenarios: advances by each block while playing, stands still when
// stopped; 4/4 with bar starts reported.
class ScenarioPlayHead final : public juce::AudioPlayHead
{
public:
    ScenarioPlayHead (const Scenario& s) : scenario (s), position (s.startSample) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double samplesPerBeat = 60.0 * scenario.sampleRate / scenario.bpm;
        const double ppq = (double) position / samplesPerBeat;
        info.setBpm (scenario.bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / scenario.sampleRate);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (4.0 * std::floor (ppq / 4.0));
        info.setBarCount ((int64_t) std::floor (ppq / 4.0));
        info.setIsPlaying (scenario.transport == Transport::playing);
        return info;
    }

    void advance (int samples)
    {
        if (scenario.transport == Transport::playing)
            position += samples;
    }

private:
    const Scenario& scenario;
    int64_t position;
};

//==============================================================================
// Runs one scenario through a processor that has been laid out and prepared. The block buffer
// carries max(inputs, outputs) channels; channels past the inputs are cleared before each call,
// as JUCE's hosts do.
inline juce::AudioBuffer<float> renderScenario (juce::AudioProcessor& processor, const Scenario& s)
{
    const int total = s.totalSamples();
    juce::AudioBuffer<float> input (2, total);
    fillTestSignal (input, s.sampleRate);

    const int channels = std::max (s.inputs, s.outputs);
    juce::AudioBuffer<float> output (s.outputs, total);
    juce::AudioBuffer<float> block (channels, 4 * s.announcedBlock + 4096);
    juce::MidiBuffer midi;

    ScenarioPlayHead head (s);
    processor.setPlayHead (s.transport == Transport::none ? nullptr : &head);

    int pos = 0;
    for (size_t index = 0; pos < total; ++index)
    {
        const int n = std::min (s.blockSize (index), total - pos);
        block.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
        {
            if (c < s.inputs)
                block.copyFrom (c, 0, input, c, pos, n);
            else
                block.clear (c, 0, n);
        }

        processor.processBlock (block, midi);
        midi.clear();

        for (int c = 0; c < s.outputs; ++c)
            output.copyFrom (c, pos, block, c, 0, n);

        head.advance (n);
        pos += n;
    }

    processor.setPlayHead (nullptr);
    return output;
}

//==============================================================================
// Raw render files: int32 channels, int32 samples, then the channels one after another.
inline bool writeRender (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    out.writeInt (buffer.getNumChannels());
    out.writeInt (buffer.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        out.write (buffer.getReadPointer (c), sizeof (float) * (size_t) buffer.getNumSamples());
    return true;
}

inline bool readRender (const juce::File& file, juce::AudioBuffer<float>& buffer)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    const int channels = in.readInt();
    const int samples = in.readInt();
    if (channels <= 0 || channels > 8 || samples < 0 || (int64_t) samples * channels * 4 + 8 != in.getTotalLength())
        return false;
    buffer.setSize (channels, samples);
    for (int c = 0; c < channels; ++c)
        in.read (buffer.getWritePointer (c), (int) sizeof (float) * samples);
    return true;
}

inline juce::String renderFileName (const Scenario& s)
{
    return "render-" + juce::String::toHexString (s.name.hashCode64()) + ".f32";
}

// The normalised positions at which parameter texts are compared.
inline const std::vector<float>& textProbes()
{
    static const std::vector<float> probes { 0.0f, 0.1f, 0.25f, 0.4815f, 0.5f, 0.73f, 1.0f };
    return probes;
}
} // namespace kalcheck
