#include "PluginProcessor.h"

#include "FactoryPrograms.h"
#include "PluginEditor.h"
#include "StateReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

//==============================================================================
MorphProcessor::MorphProcessor() : MorphProcessor (juce::AudioProcessorValueTreeState::ParameterLayout {})
{
}

// The layout arrives empty and is filled by building the parameters member, and only then is it
// moved into apvts. That order must hold: members are initialised in the order the class declares
// them, so parameters has to stay declared ahead of apvts.
MorphProcessor::MorphProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (layout),
      apvts (*this, nullptr, "TAVROKaleidomorphState", std::move (layout))
{
    rng.setSeedRandomly();

    // Gives every lane a defined empty value before the first program is loaded, since
    // setCurrentProgram stores nothing when the index has no program.
    for (auto& word : pattern)
        word.store (0);

    setCurrentProgram (1);
}

juce::AudioProcessorValueTreeState::ParameterLayout MorphProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Built only for its side effect of filling the layout; the object itself is dropped on
    // return, while the layout keeps the parameters.
    const kal::MorphParameters built (layout);
    return layout;
}

juce::AudioProcessorEditor* MorphProcessor::createEditor()
{
    return new MorphEditor (*this);
}

bool MorphProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // A main output that is disabled or wider than stereo is refused here, so the equality test
    // below can only accept mono to mono and stereo to stereo.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (in == out)
        return true;
    // The one unequal pairing allowed is mono in, stereo out; stereo in with mono out is refused.
    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

//==============================================================================
int MorphProcessor::getNumPrograms()
{
    return kal::numFactoryPrograms();
}

int MorphProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void MorphProcessor::setCurrentProgram (int index)
{
    const auto* program = kal::factoryProgram (index);
    if (program == nullptr)
        return;

    currentProgram.store (index);

    for (size_t lane = 0; lane < (size_t) kal::kNumLanes; ++lane)
    {
        pattern[lane].store (kal::rowToWord (program->rows[lane]));
        kal::setPlain (parameters.lanes[lane].a, 100.0f * program->knobA[lane]);
        kal::setPlain (parameters.lanes[lane].b, 100.0f * program->knobB[lane]);
    }

    kal::setPlain (parameters.pattern.steps, (float) program->steps);
    kal::setPlain (parameters.pattern.rate, (float) program->rate);
    kal::setPlain (parameters.pattern.swing, program->swing);
    kal::setPlain (parameters.random.chaos, program->chaos);

    hasBackup.store (false);
    announceProgramChange();
}

// A program is announced to the host only on the plug-in's message thread, where JUCE's wrapper
// passes the announcement on at once (for VST3: asks the host to read every value again). From
// any other thread the wrapper would defer that request to the message thread, and on Linux
// that is a thread of the plug-in's own until an editor is open: a VST3 host must not be called
// from there, and JUCE's host crashed when it was, while deleting the instance. A host that loads
// a program from its own thread (VST3: through the program parameter, on its UI thread) gets
// the program's values as the parameter changes the wrapper reports with the next processed block.
void MorphProcessor::announceProgramChange()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String MorphProcessor::getProgramName (int index)
{
    const auto* program = kal::factoryProgram (index);
    return program != nullptr ? juce::String (program->name) : juce::String();
}

//==============================================================================
void MorphProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    // The pattern and the program number are not parameters, so they are added as properties of
    // the copied tree; the live tree never carries them.
    state.setProperty ("pattern", kal::state::patternText (pattern), nullptr);
    state.setProperty ("program", currentProgram.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorphProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that yields no document leaves the present state untouched, because nothing has been
    // written yet at this point.
    const auto document = kal::state::readDocument (data, sizeInBytes, apvts.state.getType());
    if (document == nullptr)
        return;

    apvts.replaceState (kal::state::parameterTree (*document, getParameters()));

    const auto words = kal::state::patternWords (*document);
    for (size_t lane = 0; lane < words.size(); ++lane)
        pattern[lane].store (words[lane]);

    // Only the number is stored. Calling setCurrentProgram here would overwrite the restored
    // pattern and knobs with the factory values.
    currentProgram.store (kal::state::programNumber (*document));
}

//==============================================================================
void MorphProcessor::backup()
{
    // The snapshot covers the pattern and the two knobs of each lane, not steps, rate, swing or
    // chaos. There is a single level: the next clearAll or randomize overwrites it.
    for (size_t lane = 0; lane < (size_t) kal::kNumLanes; ++lane)
    {
        backupPattern[lane] = pattern[lane].load();
        backupA[lane] = parameters.lanes[lane].a.get();
        backupB[lane] = parameters.lanes[lane].b.get();
    }
    hasBackup.store (true);
}

void MorphProcessor::restoreBackup()
{
    if (! hasBackup.load())
        return;

    for (size_t lane = 0; lane < (size_t) kal::kNumLanes; ++lane)
    {
        pattern[lane].store (backupPattern[lane]);
        kal::setPlain (parameters.lanes[lane].a, backupA[lane]);
        kal::setPlain (parameters.lanes[lane].b, backupB[lane]);
    }
    // A snapshot is used up by restoring it, so a second call in a row does nothing.
    hasBackup.store (false);
}

void MorphProcessor::clearAll()
{
    backup();
    for (auto& word : pattern)
        word.store (0);
}

// Takes no backup, as does randomizeLane. A restore after either one goes back to the state before
// the last clearAll or randomize, if that snapshot still exists.
void MorphProcessor::clearLane (int lane)
{
    if (lane >= 0 && lane < kal::kNumLanes)
        pattern[(size_t) lane].store (0);
}

void MorphProcessor::randomizeLane (int lane)
{
    if (lane >= 0 && lane < kal::kNumLanes)
        pattern[(size_t) lane].store (kal::rollLaneWord (lane, parameters.pattern.steps.get(), rng));
}

void MorphProcessor::randomize (kal::RandomizeMode mode)
{
    // Must come before any roll, as the snapshot has to hold the old pattern and the old knobs. It
    // is taken whichever mode is chosen.
    backup();

    if (kal::rollsPattern (mode))
    {
        // All lanes are emptied first, so a lane that is not picked below ends up silent instead
        // of keeping its old steps.
        for (auto& word : pattern)
            word.store (0);

        const auto lanes = kal::chooseLanesToRoll (rng);
        for (int i = 0; i < lanes.count; ++i)
            randomizeLane (lanes.order[(size_t) i]);
    }

    // Tested separately from the pattern, so one mode can roll both under the same snapshot.
    if (kal::rollsSounds (mode))
    {
        const auto sounds = kal::rollSounds (rng);
        for (size_t lane = 0; lane < (size_t) kal::kNumLanes; ++lane)
        {
            kal::setPlain (parameters.lanes[lane].a, 100.0f * sounds.a[lane]);
            kal::setPlain (parameters.lanes[lane].b, 100.0f * sounds.b[lane]);
        }
    }
}

//==============================================================================
// Audio path
namespace
{
// Beat positions beyond this are no real song position; a host reporting one is ignored.
constexpr double kMaxHostBeat = 1.0e12;

// A null pointer, which is what the parameter lookup gives for an unknown ID, reads as 0.
float loadValue (const std::atomic<float>* value)
{
    return value != nullptr ? value->load() : 0.0f;
}

// NaN and infinity (all exponent bits set) become 0; done on the bits so that the copy vectorises.
float finiteOrSilence (float sample)
{
    int32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    // Masking off the sign lets one comparison catch both signs. 1.0 is 0x3F800000, below the
    // limit, so the mask is -1 and the bits stay; minus infinity becomes 0x7F800000, which is not
    // below it, so the mask is 0 and the sample turns into 0.
    bits &= (bits & 0x7FFFFFFF) < 0x7F800000 ? -1 : 0;
    std::memcpy (&sample, &bits, sizeof (sample));
    return sample;
}

// The largest absolute sample of the first numChannels channels, in dB; samples that are not
// finite numbers count as silence. Non-negative floats order as their bit patterns do, so the
// search runs on integers.
float peakDb (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (numChannels <= 0 || buffer.hasBeenCleared())
        return -100.0f;

    // Eight running maxima side by side, so the comparisons of neighbouring samples do not wait
    // on each other; the largest is the same in any order.
    constexpr int32_t infinityBits = 0x7F800000;
    constexpr int kLanes = 8;
    const auto magnitudeBits = [] (const float* x)
    {
        int32_t bits;
        std::memcpy (&bits, x, sizeof (bits));
        bits &= 0x7FFFFFFF;
        return bits < infinityBits ? bits : 0;
    };
    std::array<int32_t, kLanes> lanes {};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        int i = 0;
        for (; i + kLanes <= numSamples; i += kLanes)
            for (int k = 0; k < kLanes; ++k)
                lanes[(size_t) k] = std::max (lanes[(size_t) k], magnitudeBits (data + i + k));
        for (; i < numSamples; ++i)
            lanes[0] = std::max (lanes[0], magnitudeBits (data + i));
    }
    const int32_t peakBits = *std::max_element (lanes.begin(), lanes.end());
    float peak;
    std::memcpy (&peak, &peakBits, sizeof (peak));
    return kal::decibels (peak);
}
} // namespace

namespace
{
std::atomic<float>* rawValueOf (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& param)
{
    return state.getRawParameterValue (param.getParameterID());
}
} // namespace

// Looks each parameter up by its ID once and keeps the pointer, so the audio thread needs no
// string searches. The state must already own the parameters when this runs.
MorphProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state,
                                                  const kal::MorphParameters& p)
    : steps (rawValueOf (state, p.pattern.steps)),
      rate (rawValueOf (state, p.pattern.rate)),
      swing (rawValueOf (state, p.pattern.swing)),
      chaos (rawValueOf (state, p.random.chaos)),
      mix (rawValueOf (state, p.master.mix)),
      output (rawValueOf (state, p.master.output)),
      gainMatch (rawValueOf (state, p.master.gainMatch)),
      compare (rawValueOf (state, p.master.compare))
{
    for (size_t lane = 0; lane < (size_t) kal::kNumLanes; ++lane)
    {
        knobA[lane] = rawValueOf (state, p.lanes[lane].a);
        knobB[lane] = rawValueOf (state, p.lanes[lane].b);
    }
}

void MorphProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate);

    const int size = std::max (0, maximumExpectedSamplesPerBlock);
    // The last argument lets JUCE keep an allocation that is already large enough. The old
    // contents are not preserved, which is fine because copyInput fills the part in use on every
    // block.
    dryBuffer.setSize (2, size, false, false, true);
    wetBuffer.setSize (2, size, false, false, true);

    outputStage.prepare (sampleRate, outputControls());
    // Set last, so that processBlock leaves the audio alone until the engine, the buffers and the
    // output stage are all ready.
    prepared = true;
}

void MorphProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    if (numSamples <= 0 || numInputs <= 0)
        return;

    // Before prepareToPlay nothing is allocated: the input passes through as it is.
    if (! prepared)
        return;

    // A host may send a block longer than it announced. The buffers then grow here, which can
    // allocate on the audio thread, and they stay at the larger size for later blocks.
    if (dryBuffer.getNumSamples() < numSamples)
    {
        dryBuffer.setSize (2, numSamples, false, false, true);
        wetBuffer.setSize (2, numSamples, false, false, true);
    }

    const kal::Transport transport = followHostTransport();
    // The host buffer serves as both input and output, so the input is copied and its peak
    // measured before writeHostBuffer overwrites it.
    copyInput (buffer, numInputs, numSamples);
    inputPeakDb.store (peakDb (buffer, numInputs, numSamples));

    // Settings are gathered once per block, so a change made during a block takes effect in the
    // next one.
    engine.setSettings (makeSettings());
    engine.process (wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1), numSamples, transport);
    displayStep.store (engine.stepIndex());
    displayMask.store (engine.stepMask());

    gainMatchDb.store (outputStage.process (dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1),
                                            wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1),
                                            numSamples, outputControls()));

    writeHostBuffer (buffer, numSamples);
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    outputPeakDb.store (peakDb (buffer, numOutputs, numSamples));
}

double MorphProcessor::getTailLengthSeconds() const
{
    return 6.0;
}

// The host's tempo and, while it plays, its beat position. A value that is not a finite
// number, or a tempo of 0 or less, counts as not reported. A host that reports a sample
// position and a tempo but no beat (JUCE's LV2 wrapper) gets the beat derived from those;
// a block without any position runs on from where the engine is, at the last reported tempo.
kal::Transport MorphProcessor::followHostTransport()
{
    kal::Transport transport;
    transport.bpm = lastHostBpm;

    auto* head = getPlayHead();
    if (head == nullptr)
        return transport;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return transport;

    const auto bpm = position->getBpm();
    const bool tempoReported = bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0;
    // A position without a usable tempo plays at 120, yet lastHostBpm keeps the last real tempo
    // for blocks that bring no position at all.
    transport.bpm = tempoReported ? *bpm : 120.0;
    if (tempoReported)
        lastHostBpm = *bpm;

    // While the host is stopped, the tempo is passed on but no beat.
    if (! position->getIsPlaying())
        return transport;

    const auto ppq = position->getPpqPosition();
    const auto samples = position->getTimeInSamples();
    // Stays negative when nothing usable is reported, and so fails the range check below.
    double beat = -1.0;
    if (ppq.hasValue() && std::isfinite (*ppq))
        beat = *ppq;
    else if (tempoReported && samples.hasValue())
        beat = (double) *samples / engine.sampleRate() * (*bpm / 60.0);

    // A position before 0 is a count-in (or none at all): the engine keeps its own count.
    if (beat >= 0.0 && beat < kMaxHostBeat)
    {
        transport.hasBeat = true;
        transport.beat = beat;
    }
    return transport;
}

kal::Engine::Settings MorphProcessor::makeSettings() const
{
    kal::Engine::Settings s;
    for (size_t lane = 0; lane < (size_t) kal::kNumLanes; ++lane)
    {
        s.pattern[lane] = pattern[lane].load();
        // Undoes the percent scale: a knob at 25 reaches the engine as 0.25.
        s.knobA[lane] = loadValue (params.knobA[lane]) * 0.01f;
        s.knobB[lane] = loadValue (params.knobB[lane]) * 0.01f;
    }
    s.steps = (int32_t) loadValue (params.steps);
    // The rate value is an index into the table of step lengths; the clamp keeps the read inside
    // entries 0 to 2.
    s.stepBeats = kal::kRateBeats[(size_t) std::clamp ((int) loadValue (params.rate), 0, 2)];
    // Percent to fraction, then limited to about a third: 50 gives 0.165 and 100 gives 0.33.
    s.swing = loadValue (params.swing) * 0.01f * 0.33f;
    s.chaos = loadValue (params.chaos) * 0.01f;
    return s;
}

kal::OutputStage::Controls MorphProcessor::outputControls() const
{
    // Passed by position and without scaling, unlike the engine settings, so the order here must
    // match that of Controls.
    return { loadValue (params.mix), loadValue (params.output), loadValue (params.gainMatch),
             loadValue (params.compare) };
}

// Both scratch buffers get the input: left = channel 0, right = channel 1, or channel 0 again
// for a mono input.
void MorphProcessor::copyInput (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples)
{
    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (numInputs > 1 ? 1 : 0);
    float* dryL = dryBuffer.getWritePointer (0);
    float* dryR = dryBuffer.getWritePointer (1);
    float* wetL = wetBuffer.getWritePointer (0);
    float* wetR = wetBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // Non-finite samples are replaced before the engine sees them. The wet copy is taken from
        // these filtered samples, so both paths start out identical.
        dryL[i] = finiteOrSilence (inL[i]);
        dryR[i] = finiteOrSilence (inR[i]);
    }
    std::copy_n (dryL, numSamples, wetL);
    std::copy_n (dryR, numSamples, wetR);
}

// Stereo to the first two outputs and silence on any further ones; a single output gets the
// mono sum, halved.
void MorphProcessor::writeHostBuffer (juce::AudioBuffer<float>& buffer, int numSamples) const
{
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const float* wetL = wetBuffer.getReadPointer (0);
    const float* wetR = wetBuffer.getReadPointer (1);

    if (numOutputs >= 2)
    {
        buffer.copyFrom (0, 0, wetL, numSamples);
        buffer.copyFrom (1, 0, wetR, numSamples);
        for (int ch = 2; ch < numOutputs; ++ch)
            buffer.clear (ch, 0, numSamples);
    }
    else if (numOutputs == 1)
    {
        float* out = buffer.getWritePointer (0);
        // Halving keeps the level when both sides are equal: 0.5 and 0.5 give 0.5, while 0.8 and
        // 0.4 give 0.6.
        for (int i = 0; i < numSamples; ++i)
            out[i] = (wetL[i] + wetR[i]) * 0.5f;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The entry point through which JUCE's wrappers create the plug-in; the caller owns the
    // returned object.
    return new MorphProcessor();
}
