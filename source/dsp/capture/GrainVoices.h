#pragma once

#include "../Chunk.h"
#include "../Formulas.h"
#include "../Frame.h"
#include "CaptureBuffer.h"
#include "Reader.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kal
{
// One grain: a Hann-windowed read of the capture buffer from a fixed start.
struct Grain
{
    double position = 0.0; // capture position of the grain's first sample
    int32_t count = 0;     // samples played so far
    int32_t length = 0;    // samples
    bool active = false;
};

// GRAIN's four voices. A reader in GRAIN mode starts a grain every half grain length, each
// reading the input from one grain length plus a random spray behind the live position; up to
// four overlap, and their window sum is normalised where it exceeds 1. The voices belong to the
// engine, not to a reader: grains still sounding when the GRAIN steps end resume at the next.
class GrainVoices
{
public:
    static constexpr int32_t kMinLength = 64;
    static constexpr uint32_t kSeed = 12345u;
    static constexpr double kLongestSeconds = 0.25;

    // Silences every voice and sizes the window table for the longest grain. Allocates; the
    // generator keeps its state.
    void prepare (double sampleRate);

    // The output of reader r (in GRAIN mode) at reader time t: starts a grain when one is due,
    // then plays the voices.
    template <class Formulas = formulas::Fast>
    Frame play (const Reader& r, int64_t t, const CaptureBuffer& capture);

    // True when n samples from reader time t can be played after the chunk's input is captured
    // in one go: no voice, sounding or due, reads an index the chunk writes over.
    bool readsBehind (const Reader& r, int64_t t, int n, const CaptureBuffer& capture) const;
    // The output of reader r over n samples from reader time t, into left and right; the same as
    // n calls of play(), voice by voice. Only where readsBehind() says so.
    template <class Formulas>
    void playRun (const Reader& r, int64_t t, int n, const CaptureBuffer& capture, float* left, float* right);

    // Starts a grain in the first free voice; false when all four sound.
    bool start (double position, int32_t length);
    // One sample of the sounding voices, each advanced by one.
    template <class Formulas = formulas::Fast>
    Frame mix (const CaptureBuffer& capture);

    // Forgets the window table, as after a switch between the fast and the exact formulas.
    void forgetWindows() noexcept { hannFilled = 0; }

    const std::array<Grain, 4>& voices() const noexcept { return grains; }

private:
    template <class Formulas>
    double window (int32_t count, int32_t length);
    template <class Formulas>
    void mixRun (const CaptureBuffer& capture, int from, int to, double* sumL, double* sumR, double* wsum);
    static int dueSample (int64_t t, int n, int32_t half);

    std::array<Grain, 4> grains {};
    uint32_t seed = kSeed;
    double sampleRate = 48000.0;

    std::vector<double> hannTable; // Hann window of grains hannLength long, valid up to hannFilled
    int32_t hannLength = 0;
    int32_t hannFilled = 0;
};
} // namespace kal
