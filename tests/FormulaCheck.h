#pragma once

// The engine on its fast formulas against the same engine on the exact library formulas
// (kal::Engine::useExactFormulas), one scenario rendered twice side by side. Every output sample
// must agree within kFormulaTolerance. CRUSH quantises, so a value that rounds one way with the
// exact formulas may round to the neighbouring level with the fast ones: a sample further apart
// is allowed only where CRUSH's value before quantisation (in the exact render) lay within
// kBoundaryMargin of a boundary between two levels.

#include "GoldenScenarios.h"
#include "dsp/EngineProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace golden
{
inline constexpr float kFormulaTolerance = 2.5e-7f;
inline constexpr float kBoundaryMargin = 1.0e-6f;

struct FormulaComparison
{
    int64_t samples = 0;          // output samples compared
    int64_t beyondTolerance = 0;  // samples further apart than the tolerance
    int64_t atBoundary = 0;       // of those, samples where CRUSH's value lay at a level boundary
    float largest = 0.0f;         // the largest difference anywhere
    std::string firstFault;       // the first sample beyond the tolerance away from a boundary

    bool holds() const { return beyondTolerance == atBoundary; }
};

inline float differenceOf (float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0.0f : std::numeric_limits<float>::infinity();
    return a == b ? 0.0f : std::abs (a - b);
}

inline FormulaComparison compareFormulas (const Scenario& sc)
{
    ScenarioRun fast (sc, [] (MorphProcessor& p) { p.engine.useExactFormulas (false); });
    ScenarioRun exact (sc, [] (MorphProcessor& p) { p.engine.useExactFormulas (true); });

    FormulaComparison c;
    while (fast.next())
    {
        if (! exact.next())
        {
            ADD_FAILURE() << sc.name << ": the exact render ended first";
            break;
        }
        const kal::EngineProbe probe (exact.processor().engine);
        const auto& a = fast.output();
        const auto& b = exact.output();
        for (int ch = 0; ch < sc.outputs; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const float d = differenceOf (a.getSample (ch, i), b.getSample (ch, i));
                ++c.samples;
                c.largest = std::max (c.largest, d);
                if (! (d > kFormulaTolerance))
                    continue;
                ++c.beyondTolerance;
                const float margin = i < probe.crushMarginCount() ? probe.crushMargins()[i]
                                                                   : std::numeric_limits<float>::infinity();
                if (margin <= kBoundaryMargin)
                    ++c.atBoundary;
                else if (c.firstFault.empty())
                {
                    std::ostringstream where;
                    where << "sample " << fast.blockStart() + i << " channel " << ch << ": fast " << a.getSample (ch, i)
                          << ", exact " << b.getSample (ch, i) << ", CRUSH margin " << margin;
                    c.firstFault = where.str();
                }
            }
    }
    return c;
}
} // namespace golden
