/*
 * Sets up playback and, at a step start, swaps readers, keeping the old one and its time as the
 * fade's source when a crossfade is due.
 */
#include "Playback.h"

namespace kal
{
void Playback::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reader = Reader {};
    outgoing = Reader {};
    fadeLeft = 0;
    grains.prepare (sampleRate);
}

void Playback::switchTo (const Reader& next, bool consecutive, const CaptureBuffer& capture, int64_t stepSample)
{
    const int64_t live = capture.writePosition();
    const int64_t length = capture.length();

    bool crossfade = consecutive;
    if (next.isPlain() && next.start == live && reader.isPlain())
    {
        // The second modulo keeps a negative sum in range: with length 100, a sum of 105 gives 5
        // and a sum of -5 gives 95.
        const int64_t playing = ((reader.start + stepSample) % length + length) % length;
        crossfade = playing != live && consecutive;
    }

    if (crossfade)
    {
        outgoing = reader;
        outgoingSample = stepSample;
        fadeLength = crossfadeSamples (sampleRate);
        fadeLeft = fadeLength;
    }

    reader = next;
}
} // namespace kal
