#include "TimeLanes.h"

#include "../KnobLaws.h"
#include "../clock/Chaos.h"

#include <algorithm>
#include <cmath>

namespace kal
{
namespace
{
constexpr double kMinReverseLength = 64.0;  // samples
constexpr double kMinReverseWindow = 8.0;   // samples
constexpr double kMinRepeatLength = 32.0;   // samples

bool isLit (uint32_t lanes, Lane lane)
{
    return (lanes >> lane) & 1u;
}

// REVERSE plays the 1, 2 or 4 steps of audio that end at the source position backwards.
void reverse (Reader& r, const TimeLanes::Step& step, KnobPair knobs)
{
    r.reverseLength = std::max (kMinReverseLength, step.nominalLength * knob::reverse::steps (knobs.a));
    r.reverseWindow = std::max (kMinReverseWindow, step.sampleRate * knob::reverse::smoothSeconds (knobs.b));
    r.reverseBase = r.start - std::llround (r.reverseLength);
    r.reverse = true;
}

// REPEAT repeats the step's first slice, a note value from 1/4 to 1/128.
void repeat (Reader& r, const TimeLanes::Step& step, KnobPair knobs)
{
    r.repeatLength = std::max (kMinRepeatLength, kRepeatBeats[static_cast<size_t> (knob::repeat::rateIndex (knobs.a))]
                                                     * step.samplesPerBeat);
    r.repeatFade = knobs.b;
    r.repeat = true;
}

// TAPE slows the step down to a stop, or starts it from standstill.
void tape (Reader& r, KnobPair knobs)
{
    r.tapeMode = knob::tape::starts (knobs.b) ? 2 : 1;
    r.tapeCurve = knob::tape::curve (knobs.a);
}

// GRAIN plays only grains; REPEAT, REVERSE and TAPE have no effect on its reader.
void grain (Reader& r, const TimeLanes::Step& step, KnobPair knobs)
{
    r.grainSize = knob::grain::sizeSeconds (knobs.a) * step.sampleRate;
    r.grainSpray = knob::grain::spraySeconds (knobs.b);
    r.grain = true;
}
} // namespace

Reader TimeLanes::buildReader (const Step& step, const std::array<KnobPair, kNumLanes>& knobs, Chaos& chaos)
{
    Reader r;
    r.length = step.length;
    r.start = isLit (step.lanes, shuffleLane) ? shuffleSource (step, knobs[shuffleLane], chaos) : step.livePosition;

    if (isLit (step.lanes, reverseLane))
        reverse (r, step, knobs[reverseLane]);
    if (isLit (step.lanes, repeatLane))
        repeat (r, step, knobs[repeatLane]);
    if (isLit (step.lanes, tapeLane))
        tape (r, knobs[tapeLane]);
    if (isLit (step.lanes, grainLane))
        grain (r, step, knobs[grainLane]);
    return r;
}

// SHUFFLE replays from 1..range steps back; "Variation" is the chance of a new jump rather
// than the one this pattern position used last time, shortened to the current range.
int64_t TimeLanes::shuffleSource (const Step& step, KnobPair knobs, Chaos& chaos)
{
    const int maxBack = knob::shuffle::rangeSteps (knobs.a);
    auto& remembered = shuffleBack[static_cast<size_t> (step.patternIndex)];

    int k;
    if (knobs.b > chaos.draw() || remembered == 0)
        k = static_cast<int> (chaos.draw() * static_cast<float> (maxBack)) % maxBack + 1;
    else
        k = std::min (remembered, maxBack);

    remembered = k;
    return step.livePosition - std::llround (k * step.nominalLength);
}
} // namespace kal
