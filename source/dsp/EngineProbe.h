#pragma once

#include "Engine.h"

#include <array>
#include <cstdint>

namespace kal
{
// A read-only look at an engine's running state, for tests and diagnostics. The engine needs
// none of it to run, and nothing can be changed through it. It is the one place outside the
// engine that sees the engine's units; each question names what it answers in the terms the
// engine's behaviour is described in:
//
//   step clock  currentStep, beatPosition, stepLength
//   chaos       chaosState, wobbleA, wobbleB, stepKnobs, settings
//   capture     captureWrite, captureLength
//   readers     reader, crossfadeLeft, crossfadeLength, grains, shuffleJump
//   lanes       pitchSemitones, panSide, panPosition, crushMargins
class EngineProbe
{
public:
    explicit EngineProbe (const Engine& engineToRead) noexcept : engine (engineToRead) {}

    // Global number of the current step (-1 before the first), the own beat count as left by
    // the last block, and the current step's length in samples (swing applied, at least 16).
    int64_t currentStep() const noexcept { return engine.clock.currentStep(); }
    double beatPosition() const noexcept { return engine.clock.beatPosition(); }
    double stepLength() const noexcept { return engine.clock.stepLengthSamples(); }

    // The chaos generator's state, the wobble of the current pass, the knob values every lane
    // took at the current step's start (knob + wobble, clamped), and the settings in use.
    uint32_t chaosState() const noexcept { return engine.chaos.generatorState(); }
    const std::array<float, kNumLanes>& wobbleA() const noexcept { return engine.chaos.wobbleA(); }
    const std::array<float, kNumLanes>& wobbleB() const noexcept { return engine.chaos.wobbleB(); }
    KnobPair stepKnobs (int lane) const noexcept { return engine.stepKnobs[static_cast<size_t> (lane)]; }
    const Engine::Settings& settings() const noexcept { return engine.settings; }

    // The capture index the next sample will be written to, and the buffer's length in samples.
    int64_t captureWrite() const noexcept { return engine.capture.writePosition(); }
    int32_t captureLength() const noexcept { return engine.capture.length(); }

    // The current step's reader, the samples left in the running crossfade (0 = none) and the
    // length of the last one, the grain voices, and SHUFFLE's remembered jump at a pattern index.
    const Engine::Reader& reader() const noexcept { return engine.playback.current(); }
    int32_t crossfadeLeft() const noexcept { return engine.playback.crossfadeLeft(); }
    int32_t crossfadeLength() const noexcept { return engine.playback.crossfadeLength(); }
    const std::array<Engine::Grain, 4>& grains() const noexcept { return engine.playback.grainVoices().voices(); }
    int32_t shuffleJump (int patternIndex) const { return engine.timeLanes.rememberedJump (patternIndex); }

    // PITCH's semitones in effect, PAN's side (-1 left, +1 right) and its smoothed position.
    float pitchSemitones() const noexcept { return engine.pitch.semitonesNow(); }
    float panSide() const noexcept { return engine.pan.currentSide(); }
    float panPosition() const noexcept { return engine.pan.currentPosition(); }

    // With the exact formulas (Engine::useExactFormulas), for each sample of the last block: the
    // distance of CRUSH's held values before quantisation from the nearest boundary between two
    // levels (infinity where CRUSH did not quantise). Empty for blocks longer than 8192 samples
    // and with the fast formulas.
    const float* crushMargins() const noexcept { return engine.crushMargins.data(); }
    int crushMarginCount() const noexcept { return engine.exactFormulas ? engine.marginCount : 0; }

private:
    const Engine& engine;
};
} // namespace kal
