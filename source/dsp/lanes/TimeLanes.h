#pragma once

#include "../LaneTables.h"
#include "../Settings.h"
#include "../capture/Reader.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kal
{
class Chaos;

// The time lanes REPEAT, REVERSE, SHUFFLE, TAPE and GRAIN: they do not touch the signal but
// fill the reader a new step plays through. SHUFFLE chooses where in the past the step plays
// from; REPEAT, REVERSE, TAPE and GRAIN how playback moves from there. Every step builds its
// reader afresh, so a lane lit on consecutive steps starts over at each.
class TimeLanes
{
public:
    // What the lanes need to know of the step that starts.
    struct Step
    {
        uint32_t lanes = 0;         // lanes acting on it, chaos applied
        int patternIndex = 0;
        int64_t livePosition = 0;   // capture index of the sample just captured
        double length = 1.0;        // samples, swing applied
        double nominalLength = 1.0; // samples, without swing
        double samplesPerBeat = 1.0;
        double sampleRate = 48000.0;
    };

    // The new step's reader. SHUFFLE draws from the chaos generator when lit.
    Reader buildReader (const Step& step, const std::array<KnobPair, kNumLanes>& knobs, Chaos& chaos);

    // SHUFFLE's memory: per pattern index, the jump in steps it took the last time that index
    // played with SHUFFLE lit; 0 = none yet.
    int32_t rememberedJump (int patternIndex) const { return shuffleBack[static_cast<size_t> (patternIndex)]; }

private:
    int64_t shuffleSource (const Step& step, KnobPair knobs, Chaos& chaos);

    std::array<int32_t, kMaxSteps> shuffleBack {};
};
} // namespace kal
