#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

namespace kaltest
{
// Fills a stereo buffer with plucked notes, both channels alike, from sample `start` of the song:
// a 196 Hz tone struck every 12 000 samples (250 ms at 48 kHz) at 0.6 and dying away.
inline void writePluckedNotes (juce::AudioBuffer<float>& buffer, int64_t start, double sampleRate)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto n = start + i;
        const auto t = (double) (n % 12000) / sampleRate;
        const auto v = (float) (0.6 * std::exp (-t * 14.0)
                                * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * (double) n / sampleRate));
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, v);
    }
}
} // namespace kaltest
