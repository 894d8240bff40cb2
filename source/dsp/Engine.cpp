#include "Engine.h"

namespace kal
{
void Engine::prepare (double newSampleRate)
{
    rate = newSampleRate;

    capture.prepare (rate);
    echo.prepare (rate);
    pitch.prepare (rate);
    playback.prepare (rate);
    envelopes.prepare (rate);
    clock.reset();
    ring.reset();
    crush.reset();
    filter.reset();
    gate.reset();
    pan.reset();
}

//==============================================================================
// One block. A sample takes the chain from top to bottom.
void Engine::process (float* left, float* right, int numSamples, const Transport& transport)
{
    if (! isPrepared() || numSamples <= 0)
        return;

    const StepClock::Grid grid = StepClock::gridFor (transport.bpm, rate, settings);
    double beat = clock.startBeat (transport);
    echo.followTempo (grid.samplesPerBeat);
    clock.followGrid (grid);

    for (int i = 0; i < numSamples; ++i)
    {
        Frame x { left[i], right[i] };
        capture.write (x);

        if (clock.mayHaveLeftStep (beat))
        {
            const StepClock::Position position = clock.positionAt (beat, grid);
            if (! clock.isCurrent (position))
                startStep (position, grid);
        }

        envelopes.advance();
        const int64_t stepTime = clock.samplesIntoStep();

        x = playback.play (stepTime, capture);
        x = pitch.process (x, envelopes[pitchLane], stepTime, clock.stepLengthSamples());
        x = ring.process (x, envelopes[ringLane]);
        x = crush.process (x, envelopes[crushLane]);
        x = filter.process (x, envelopes[filterLane]);
        x = gate.process (x, envelopes[gateLane], stepTime);
        x = pan.process (x, envelopes[panLane]);
        x = echo.process (x, envelopes[echoLane]);

        left[i] = x.left;
        right[i] = x.right;

        capture.advance();
        clock.advance();
        beat += grid.beatsPerSample;
    }

    clock.endBlock (beat);
}

//==============================================================================
// A step start, in this order: the new step and its index, wobble for a new pass, the lanes
// with chaos flips, then each lane's step-start work (SHUFFLE and PAN draw from the chaos
// generator after the wobble and the flips), and last the reader switch.
void Engine::startStep (const StepClock::Position& position, const StepClock::Grid& grid)
{
    const int64_t previousStep = clock.enterStep (position, grid);
    const int idx = StepClock::patternIndex (position.number, settings.steps);

    if (idx == 0)
        chaos.drawWobble (settings.chaos);

    uint32_t patternLanes = 0;
    for (int k = 0; k < kNumLanes; ++k)
        patternLanes |= ((settings.pattern[static_cast<size_t> (k)] >> idx) & 1u) << k;
    mask = chaos.flip (patternLanes, settings.chaos);
    envelopes.aimAt (mask);
    currentIndex.store (idx);
    currentMask.store (mask);

    stepKnobs = chaos.effectiveKnobs (settings);
    const TimeLanes::Step step { mask,
                                 idx,
                                 capture.writePosition(),
                                 clock.stepLengthSamples(),
                                 grid.nominalStep,
                                 grid.samplesPerBeat,
                                 rate };
    const Reader next = timeLanes.buildReader (step, stepKnobs, chaos);
    pitch.startStep (lit (pitchLane), stepKnobs[pitchLane]);
    pan.chooseSide (stepKnobs[panLane], idx, chaos);
    latchToneLanes (grid);
    playback.switchTo (next, position.number == previousStep + 1, capture, clock.samplesIntoStep());
    clock.restartStepTime (grid);
}

// FILTER, CRUSH, RING, GATE, ECHO and PAN hear only the knob values of the step start, so a
// knob change is heard from the next step on. A lane still heard at the step start (lit on
// the step before, or fading out) glides to its new settings over the crossfade's length;
// ECHO decides by whether its lines hold sound.
void Engine::latchToneLanes (const StepClock::Grid& grid)
{
    const int32_t glide = Playback::crossfadeSamples (rate);
    const auto glideFor = [this, glide] (Lane lane) { return envelopes.audible (lane) ? glide : 0; };
    ring.latch (stepKnobs[ringLane], rate, glideFor (ringLane));
    crush.latch (stepKnobs[crushLane], glideFor (crushLane));
    filter.latch (stepKnobs[filterLane], rate, glideFor (filterLane));
    gate.latch (stepKnobs[gateLane], clock.stepLengthSamples(), rate);
    pan.latch (stepKnobs[panLane]);
    echo.latch (stepKnobs[echoLane], grid.samplesPerBeat, glide);
}

void Engine::readerOut (const Reader& r, int64_t t, float& left, float& right)
{
    const Frame y = playback.readerOut (r, t, capture);
    left = y.left;
    right = y.right;
}
} // namespace kal
