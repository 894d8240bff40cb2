#include "Engine.h"

#include <algorithm>
#include <limits>

namespace kal
{
void Engine::prepare (double newSampleRate)
{
    rate = newSampleRate;
    crushMargins.assign (kMarginLog, std::numeric_limits<float>::infinity());
    marginCount = 0;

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
// One block, in chunks: a chunk ends where the next step starts, so a step start always comes
// before a chunk's first sample. Each unit takes the chunk in turn, top to bottom of the chain.
void Engine::process (float* left, float* right, int numSamples, const Transport& transport)
{
    if (! isPrepared() || numSamples <= 0)
        return;
    if (exactFormulas)
        run<formulas::Exact> (left, right, numSamples, transport);
    else
        run<formulas::Fast> (left, right, numSamples, transport);
}

template <class Formulas>
void Engine::run (float* left, float* right, int numSamples, const Transport& transport)
{
    // The exact formulas note CRUSH's margins for the block, where it fits the log.
    float* margins = nullptr;
    if constexpr (Formulas::exact)
    {
        marginCount = numSamples <= static_cast<int> (crushMargins.size()) ? numSamples : 0;
        std::fill_n (crushMargins.begin(), marginCount, std::numeric_limits<float>::infinity());
        if (marginCount > 0)
            margins = crushMargins.data();
    }

    const StepClock::Grid grid = StepClock::gridFor (transport.bpm, rate, settings);
    double beat = clock.startBeat (transport);
    echo.followTempo (grid.samplesPerBeat);
    clock.followGrid (grid);

    for (int i = 0; i < numSamples;)
    {
        if (startsStep (beat, grid))
            startStep (clock.positionAt (beat, grid), grid);

        // The chunk runs on to the sample before the next step start.
        const int most = std::min (kMaxChunk, numSamples - i);
        int n = 1;
        beat += grid.beatsPerSample;
        while (n < most && ! startsStep (beat, grid))
        {
            beat += grid.beatsPerSample;
            ++n;
        }

        runChunk<Formulas> (left + i, right + i, n, margins != nullptr ? margins + i : nullptr);
        i += n;
    }

    clock.endBlock (beat);
}

template <class Formulas>
void Engine::runChunk (float* left, float* right, int n, float* margins)
{
    envelopes.advance (n);
    const int64_t stepTime = clock.samplesIntoStep();

    playback.play<Formulas> (left, right, n, stepTime, capture);
    pitch.process<Formulas> (left, right, envelopes.chunk (pitchLane), n, stepTime, clock.stepLengthSamples());

    // The filter's states wait on a long chain of operations from sample to sample. RING while
    // closed (it only runs its oscillator then) and GATE and PAN, each a chain of its own that
    // takes the filter's output sample by sample, step inside the filter's loop.
    const bool ringClosed = envelopes.isClosed (ringLane) && ! ring.gliding();
    const bool gateClosed = envelopes.isClosed (gateLane);
    Ring::Oscillator oscillator = ring.oscillator();
    Gate::Edge edge = gate.edge();
    Pan::Mover mover = pan.mover();
    const bool panIdle = mover.isIdle (envelopes.isClosed (panLane));
    if (! ringClosed)
        ring.process<Formulas> (left, right, envelopes.chunk (ringLane), n, envelopes.isClosed (ringLane));
    if (! envelopes.isClosed (crushLane))
        crush.process<Formulas> (left, right, envelopes.chunk (crushLane), n, margins);
    const float* gateLevels = envelopes.chunk (gateLane);
    const float* panLevels = envelopes.chunk (panLane);
    filter.process<Formulas> (left, right, envelopes.chunk (filterLane), n, [&] (int i)
    {
        if (ringClosed)
            oscillator.tick();
        if (gateClosed)
            edge.tick (stepTime + i);
        else
            edge.step (stepTime + i, gateLevels[i], left[i], right[i]);
        if (! panIdle)
            mover.step (panLevels[i], left[i], right[i]);
    });
    if (ringClosed)
        ring.resume (oscillator);
    gate.resume (edge);
    if (! panIdle)
        pan.resume (mover);
    echo.process (left, right, envelopes.chunk (echoLane), n, envelopes.isClosed (echoLane));

    clock.advance (n);
}

void Engine::useExactFormulas (bool exact) noexcept
{
    if (exact == exactFormulas)
        return;
    exactFormulas = exact;
    marginCount = 0;
    playback.forgetWindows();
    pitch.forgetPhaseStep();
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
    const Frame y = exactFormulas ? playback.readerOut<formulas::Exact> (r, t, capture)
                                  : playback.readerOut<formulas::Fast> (r, t, capture);
    left = y.left;
    right = y.right;
}
} // namespace kal
