#pragma once

#include "../LaneTables.h"
#include "../Random.h"
#include "../Settings.h"

#include <array>
#include <cstdint>

namespace kal
{
// Chaos: lanes that flip on or off for a single step, and knob offsets (wobble) that change
// from pass to pass through the pattern. Its generator is also the one SHUFFLE and PAN draw
// from at a step start, after the wobble and the flips.
class Chaos
{
public:
    static constexpr uint32_t kSeed = 987654321u;
    static constexpr float kWobbleDepth = 0.35f; // wobble spans +-0.35 x chaos
    static constexpr float kFlipChance = 0.45f;  // of a first flip, times chaos
    static constexpr int kSecondFlipReach = 5;   // a second flip lands 1..5 lanes after the first

    // A new pass: fresh wobble for every lane. All 24 draws are made even at chaos 0, so the
    // generator's sequence does not depend on the chaos setting.
    void drawWobble (float chaos);

    // The step's lanes with chaos applied: one lane toggled with probability 0.45 x chaos and,
    // above chaos 0.5, sometimes a second one a few lanes on. Nothing is drawn at chaos 0.
    uint32_t flip (uint32_t laneMask, float chaos);

    // One draw for the lanes that choose at random (SHUFFLE, PAN).
    float draw() noexcept { return drawUniform (state); }

    // Every lane's knobs as the lanes hear them this pass: clamp (knob + wobble, 0, 1).
    std::array<KnobPair, kNumLanes> effectiveKnobs (const EngineSettings& settings) const;

    uint32_t generatorState() const noexcept { return state; }
    const std::array<float, kNumLanes>& wobbleA() const noexcept { return wobbleForA; }
    const std::array<float, kNumLanes>& wobbleB() const noexcept { return wobbleForB; }

private:
    uint32_t state = kSeed;
    std::array<float, kNumLanes> wobbleForA {}, wobbleForB {};
};
} // namespace kal
