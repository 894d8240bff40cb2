// The audio side of the Ardour tests.
//
//   kaleidomorph-ardour-check replace-takes FOLDER
//       overwrites every recorded take (*.wav) in FOLDER with the test signal, same length and format
//   kaleidomorph-ardour-check check FORMAT EXPORT.wav PROBE.log SECONDS EDGES_OUT
//       checks an exported render against the processor linked directly and the host's grid,
//       prints what the host reported to the probe, and writes the gate edges it found
//   kaleidomorph-ardour-check compare LV2_EDGES VST3_EDGES
//       checks that the two formats' renders agree on where every gated step starts and ends
//
// The session (session.lua): 48 kHz, 120 BPM, 4/4, the factory program "Lo-Fi Bounce" with swing,
// CRUSH and PAN width set to 0 and the GATE length to 75 % through the host's controls. What is
// left is GATE alone, lit on steps 2, 6, 10 and 14 of each bar of 16 sixteenths: on those steps
// the level falls at 76.25 % of the step and comes back when the next step starts.

#include "../TestPlayHead.h"
#include "JuceCompat.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <map>
#include <optional>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr int kSamplesPerStep = 6000; // a sixteenth at 120 BPM and 48 kHz: 125 ms
constexpr int kGatedStepsPerBar = 4;
constexpr int kTolerance = 48;        // 1 ms

float testSignal (int channel, int64_t i)
{
    const double frequency = channel == 0 ? 440.0 : 554.365;
    return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / kRate));
}

int failures = 0;

void check (const juce::String& format, bool ok, const juce::String& what, const juce::String& detail = {})
{
    if (! ok)
        ++failures;
    std::cout << (ok ? "PASS  " : "FAIL  ") << "ardour " << format << ": " << what;
    if (! ok && detail.isNotEmpty())
        std::cout << " -- " << detail;
    std::cout << std::endl;
}

void note (const juce::String& format, const juce::String& what)
{
    std::cout << "NOTE  ardour " << format << ": " << what << std::endl;
}

//==============================================================================
int replaceTakes (const juce::File& folder)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::WavAudioFormat wav;
    int replaced = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.wav"))
    {
        const auto file = entry.getFile();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
        {
            std::cerr << "cannot read " << file.getFullPathName() << "\n";
            return 1;
        }

        const auto length = reader->lengthInSamples;
        const auto channels = (int) reader->numChannels;
        const auto bits = (int) reader->bitsPerSample;
        const auto rate = reader->sampleRate;
        reader.reset();

        // Ardour writes one mono file per channel of a stereo track: "...%L.wav", "...%R.wav".
        const int channel = file.getFileNameWithoutExtension().endsWith ("%R") ? 1 : 0;
        juce::AudioBuffer<float> signal (channels, (int) length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < (int) length; ++i)
                signal.setSample (c, i, testSignal (channels == 1 ? channel : c, i));

        const auto temp = file.getSiblingFile (file.getFileName() + ".new");
        {
            std::unique_ptr<juce::OutputStream> stream (temp.createOutputStream());
            const auto writer = kal::compat::createWriter (wav, stream, rate, channels, bits);
            if (writer == nullptr)
                return 1;
            writer->writeFromAudioSampleBuffer (signal, 0, (int) length);
        }
        if (! temp.moveFileTo (file))
            return 1;
        std::cout << "replaced " << file.getFileName() << ": " << length << " samples, " << channels << " channel(s), "
                  << bits << " bit" << std::endl;
        ++replaced;
    }
    return replaced > 0 ? 0 : 1;
}

//==============================================================================
// What the probe saw, block by block.
struct ProbeBlock
{
    int n = 0;
    bool position = false, playing = false;
    std::optional<double> bpm, ppq;
    std::optional<int64_t> samples;
};

std::vector<ProbeBlock> readProbe (const juce::File& file)
{
    std::vector<ProbeBlock> blocks;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        juce::StringArray t;
        t.addTokens (line, " ", "");
        if (t.size() != 14 || t[0] != "block")
            continue;
        ProbeBlock b;
        b.n = t[3].getIntValue();
        b.position = t[5] == "1";
        b.playing = t[7] == "1";
        if (t[9] != "-") b.bpm = t[9].getDoubleValue();
        if (t[11] != "-") b.ppq = t[11].getDoubleValue();
        if (t[13] != "-") b.samples = t[13].getLargeIntValue();
        blocks.push_back (b);
    }
    return blocks;
}

// Prints what the host reported while rolling; returns the block size it used most.
int summariseProbe (const juce::String& format, const std::vector<ProbeBlock>& blocks)
{
    std::map<int, int> sizes;
    int rolling = 0, withPosition = 0, withBpm = 0, withPpq = 0, withSamples = 0;
    double minBpm = 1.0e9, maxBpm = -1.0e9;
    juce::StringArray firstPositions;
    for (const auto& b : blocks)
    {
        ++sizes[b.n];
        if (b.position)
        {
            ++withPosition;
            if (b.bpm) { ++withBpm; minBpm = std::min (minBpm, *b.bpm); maxBpm = std::max (maxBpm, *b.bpm); }
            if (b.ppq) ++withPpq;
            if (b.samples) ++withSamples;
        }
        if (b.playing)
        {
            ++rolling;
            if (firstPositions.size() < 3)
                firstPositions.add ("{samples " + (b.samples ? juce::String (*b.samples) : juce::String ("-")) + ", ppq "
                                    + (b.ppq ? juce::String (*b.ppq, 4) : juce::String ("-")) + ", bpm "
                                    + (b.bpm ? juce::String (*b.bpm, 2) : juce::String ("-")) + "}");
        }
    }

    int common = 0, commonCount = 0;
    juce::StringArray sizeText;
    for (auto [size, count] : sizes)
    {
        sizeText.add (juce::String (size) + " x" + juce::String (count));
        if (count > commonCount)
        {
            common = size;
            commonCount = count;
        }
    }

    const auto total = juce::String ((int) blocks.size());
    note (format, "the host reported, over " + total + " blocks of the export (sizes " + sizeText.joinIntoString (", ")
                      + "): a position on " + juce::String (withPosition) + ", playing on " + juce::String (rolling)
                      + ", tempo on " + juce::String (withBpm)
                      + (withBpm > 0 ? " (" + juce::String (minBpm, 2) + ".." + juce::String (maxBpm, 2) + " BPM)" : juce::String())
                      + ", PPQ on " + juce::String (withPpq) + ", sample position on " + juce::String (withSamples)
                      + "; first rolling blocks " + firstPositions.joinIntoString (" "));
    return common;
}

//==============================================================================
struct Edge
{
    int fall = 0, rise = 0;
};

// The dips of the level: where the amplitude of the left channel's 440 Hz tone falls below half
// the steady level, and where it comes back. For a sine of known frequency w the amplitude is
// sqrt ((x[n]^2 - x[n-1] x[n+1]) / sin^2 w), sample by sample, whatever its phase.
std::vector<Edge> findDips (const juce::AudioBuffer<float>& audio, float steadyLevel)
{
    // The first 30 ms are left out: Ardour fades the track in when the transport starts.
    const int warmUp = (int) (0.03 * kRate);
    const float threshold = 0.5f * steadyLevel;
    const double sinW = std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 / kRate);
    const float* x = audio.getReadPointer (0);
    const int n = audio.getNumSamples();

    std::vector<Edge> dips;
    bool low = false;
    Edge current;
    for (int i = warmUp; i + 1 < n; ++i)
    {
        const double square = (double) x[i] * x[i] - (double) x[i - 1] * x[i + 1];
        const auto amplitude = (float) std::sqrt (std::max (0.0, square) / (sinW * sinW));
        if (! low && amplitude < threshold)
        {
            low = true;
            current.fall = i;
        }
        else if (low && amplitude >= threshold)
        {
            low = false;
            current.rise = i;
            if (current.rise - current.fall > (int) (0.002 * kRate))
                dips.push_back (current);
        }
    }
    return dips;
}

float steadyLevel (const juce::AudioBuffer<float>& audio)
{
    // The level most of the signal has: the peak of each 10 ms window, the median of those.
    std::vector<float> peaks;
    const int window = (int) (0.01 * kRate);
    for (int start = 0; start + window <= audio.getNumSamples(); start += window)
        peaks.push_back (audio.getMagnitude (0, start, window));
    if (peaks.empty())
        return 0.0f;
    std::nth_element (peaks.begin(), peaks.begin() + (long) peaks.size() / 2, peaks.end());
    return peaks[peaks.size() / 2];
}

// The processor linked directly, with the same program, settings, tempo and block size as the
// session, from the first bar line.
juce::AudioBuffer<float> referenceRender (int numSamples, int blockSize)
{
    kaltest::TestPlayHead head (kBpm);

    MorphProcessor processor;
    processor.setCurrentProgram (5);
    auto& params = processor.parameters;
    for (auto [param, plain] : { std::pair<juce::RangedAudioParameter*, float> { &params.pattern.swing, 0.0f },
                                 { &params.lanes[7].a, 0.0f }, { &params.lanes[7].b, 0.0f },
                                 { &params.lanes[9].a, 75.0f }, { &params.lanes[11].a, 0.0f } })
        kal::setPlain (*param, plain);

    processor.setPlayConfigDetails (2, 2, kRate, blockSize);
    processor.prepareToPlay (kRate, blockSize);
    processor.setPlayHead (&head);

    juce::AudioBuffer<float> out (2, numSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const int n = std::min (blockSize, numSamples - pos);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, testSignal (c, pos + i));
        head.playAt (pos, kRate);
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, block, c, 0, n);
    }
    processor.setPlayHead (nullptr);
    return out;
}

bool readExport (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    rate = reader->sampleRate;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
}

juce::String edgesText (const std::vector<Edge>& edges)
{
    juce::StringArray parts;
    for (const auto& e : edges)
        parts.add (juce::String (e.fall) + "-" + juce::String (e.rise));
    return parts.joinIntoString (" ");
}

// The steps where GATE is not lit, from 25 ms after their start (when the GATE lane has faded
// out after a gated step): there the plug-in must leave the input as it is, because the host
// set CRUSH to 16 bits without hold and PAN to no width. The first step is left out: Ardour
// fades the track in over its first milliseconds when the transport starts.
bool isGatedStep (int step)
{
    return step % 4 == 2;
}

double residualDb (const juce::AudioBuffer<float>& audio, juce::StringArray& worstSteps)
{
    const int settle = (int) (0.025 * kRate);
    double error = 0.0, signal = 0.0;
    for (int step = 1; (step + 1) * kSamplesPerStep <= audio.getNumSamples(); ++step)
    {
        if (isGatedStep (step))
            continue;
        double stepError = 0.0, stepSignal = 0.0;
        for (int i = step * kSamplesPerStep + settle; i < (step + 1) * kSamplesPerStep; ++i)
            for (int c = 0; c < std::min (2, audio.getNumChannels()); ++c)
            {
                const double x = testSignal (c, i);
                const double e = audio.getSample (c, i) - x;
                stepError += e * e;
                stepSignal += x * x;
            }
        error += stepError;
        signal += stepSignal;
        const double db = 10.0 * std::log10 (std::max (stepError, 1.0e-30) / std::max (stepSignal, 1.0e-30));
        if (db > -60.0 && worstSteps.size() < 12)
            worstSteps.add ("step " + juce::String (step) + ": " + juce::String (db, 1) + " dB");
    }
    return signal > 0.0 ? 10.0 * std::log10 (std::max (error, 1.0e-30) / signal) : 0.0;
}

int checkExport (const juce::String& format, const juce::File& exportFile, const juce::File& probeLog, double seconds,
                 const juce::File& edgesOut)
{
    const int wanted = (int) std::lround (seconds * kRate);
    const auto probe = readProbe (probeLog);
    check (format, ! probe.empty(), "the host probe logged the export's blocks", probeLog.getFullPathName());
    const int blockSize = probe.empty() ? 1024 : summariseProbe (format, probe);

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    if (! readExport (exportFile, audio, rate))
    {
        check (format, false, "the export can be read", exportFile.getFullPathName());
        return 1;
    }

    check (format, rate == kRate && audio.getNumChannels() == 2 && audio.getNumSamples() == wanted,
           "the export is " + juce::String (seconds) + " s of stereo at 48 kHz",
           juce::String (audio.getNumChannels()) + " channels, " + juce::String (audio.getNumSamples()) + " samples at " + juce::String (rate));

    bool finite = true;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            finite = finite && std::isfinite (audio.getSample (c, i));
    check (format, finite, "the export is finite");

    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    check (format, peak > 0.1f, "the export is not silent", "peak " + juce::String (peak));

    const auto reference = referenceRender (wanted, blockSize);
    const float level = steadyLevel (audio);
    const float referenceLevel = steadyLevel (reference);
    check (format, std::abs (juce::Decibels::gainToDecibels (level / 0.5f)) < 0.5f,
           "away from the gated steps the level is the input's (0.5)", "level " + juce::String (level));

    const auto dips = findDips (audio, level);
    const auto expected = findDips (reference, referenceLevel);
    juce::StringArray worstSteps;
    const double residual = residualDb (audio, worstSteps);
    check (format, residual < -60.0,
           "on the steps without GATE the signal is the input: the host's CRUSH and PAN settings arrived",
           juce::String (residual, 1) + " dB; " + worstSteps.joinIntoString (", "));

    const int bars = (int) (seconds * kBpm / 60.0 / 4.0);
    check (format, (int) expected.size() == bars * kGatedStepsPerBar,
           "the processor linked directly gates steps 2, 6, 10 and 14 of each bar", edgesText (expected));

    // Every dip where the processor linked directly has it: falling at 76.25 % of the gated step
    // (the host's GATE length of 75 %) and rising at the next step, on the session's grid.
    juce::StringArray wrong;
    int worst = 0;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const int step = (int) (k / kGatedStepsPerBar) * 16 + 2 + 4 * (int) (k % kGatedStepsPerBar);
        const int stepStart = step * kSamplesPerStep;
        const int closes = stepStart + (int) std::lround ((0.05 + 0.95 * 0.75) * kSamplesPerStep);
        const bool onGrid = expected[k].fall > closes && expected[k].fall < closes + (int) (0.015 * kRate)
                            && expected[k].rise > stepStart + kSamplesPerStep
                            && expected[k].rise < stepStart + kSamplesPerStep + (int) (0.02 * kRate);
        if (! onGrid)
            wrong.add ("reference dip " + juce::String ((int) k) + " is not in step " + juce::String (step));
        if (k >= dips.size())
            continue;
        const int offFall = std::abs (dips[k].fall - expected[k].fall), offRise = std::abs (dips[k].rise - expected[k].rise);
        worst = std::max ({ worst, offFall, offRise });
        if (offFall > kTolerance || offRise > kTolerance)
            wrong.add ("dip " + juce::String ((int) k) + " at " + juce::String (dips[k].fall) + "-" + juce::String (dips[k].rise)
                       + ", expected " + juce::String (expected[k].fall) + "-" + juce::String (expected[k].rise));
    }
    check (format, dips.size() == expected.size() && wrong.isEmpty(),
           juce::String ((int) expected.size()) + " gated steps on the host's 1/16 grid from the first bar line, each within 1 ms "
               + "of the processor linked directly",
           juce::String ((int) dips.size()) + " dips: " + wrong.joinIntoString ("; "));
    note (format, "largest distance of a gate edge from the processor linked directly: " + juce::String (worst) + " samples");

    edgesOut.replaceWithText (juce::String (blockSize) + "\n" + edgesText (dips) + "\n");
    return failures == 0 ? 0 : 1;
}

//==============================================================================
int compareFormats (const juce::File& lv2File, const juce::File& vst3File)
{
    auto read = [] (const juce::File& f, int& block)
    {
        juce::StringArray lines;
        f.readLines (lines);
        block = lines[0].getIntValue();
        std::vector<Edge> edges;
        juce::StringArray parts;
        parts.addTokens (lines[1], " ", "");
        for (const auto& p : parts)
            edges.push_back ({ p.upToFirstOccurrenceOf ("-", false, false).getIntValue(),
                               p.fromFirstOccurrenceOf ("-", false, false).getIntValue() });
        return edges;
    };

    int lv2Block = 0, vst3Block = 0;
    const auto lv2 = read (lv2File, lv2Block);
    const auto vst3 = read (vst3File, vst3Block);
    const int block = std::max (lv2Block, vst3Block);
    int worst = 0;
    for (size_t k = 0; k < std::min (lv2.size(), vst3.size()); ++k)
        worst = std::max ({ worst, std::abs (lv2[k].fall - vst3[k].fall), std::abs (lv2[k].rise - vst3[k].rise) });

    check ("lv2/vst3", ! lv2.empty() && lv2.size() == vst3.size() && worst <= block,
           "the LV2 and the VST3 renders agree on where every gated step starts and ends, within one block ("
               + juce::String (block) + " samples)",
           juce::String ((int) lv2.size()) + " vs " + juce::String ((int) vst3.size()) + " dips, largest difference "
               + juce::String (worst) + " samples");
    note ("lv2/vst3", "largest difference between the formats' gate edges: " + juce::String (worst) + " samples");
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args.size() == 2 && args[0] == "replace-takes")
        return replaceTakes (cwd.getChildFile (args[1]));
    if (args.size() == 6 && args[0] == "check")
        return checkExport (args[1], cwd.getChildFile (args[2]), cwd.getChildFile (args[3]), args[4].getDoubleValue(),
                            cwd.getChildFile (args[5]));
    if (args.size() == 3 && args[0] == "compare")
        return compareFormats (cwd.getChildFile (args[1]), cwd.getChildFile (args[2]));

    std::cerr << "usage: kaleidomorph-ardour-check replace-takes FOLDER\n"
                 "       kaleidomorph-ardour-check check FORMAT EXPORT.wav PROBE.log SECONDS EDGES_OUT\n"
                 "       kaleidomorph-ardour-check compare LV2_EDGES VST3_EDGES\n";
    return 2;
}
