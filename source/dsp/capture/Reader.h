#pragma once

#include <cstdint>

namespace kal
{
// How playback moves through the capture buffer during one step. The time lanes fill one at
// every step start; a plain reader plays the sample just captured, so the signal passes with
// no delay.
struct Reader
{
    int64_t start = 0;          // capture index that reader time 0 reads
    double length = 1.0;        // the step in samples (TAPE's ramp)
    bool repeat = false;
    double repeatLength = 0.0;  // REPEAT slice, samples
    float repeatFade = 0.0f;    // 0..1
    bool reverse = false;
    int64_t reverseBase = 0;    // capture index of the reversed segment's first sample
    double reverseLength = 0.0; // samples
    double reverseWindow = 64.0; // edge fade, samples
    int32_t tapeMode = 0;       // 0 off, 1 tape stop, 2 tape start
    double tapeCurve = 1.0;     // the speed curve's exponent
    bool grain = false;
    double grainSize = 2400.0;  // samples
    double grainSpray = 0.0;    // seconds

    bool isPlain() const noexcept { return ! repeat && ! reverse && ! grain && tapeMode == 0; }
};
} // namespace kal
