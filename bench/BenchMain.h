#pragma once

#include <benchmark/benchmark.h>

namespace kalbench
{
// Google Benchmark's own main, for the programs that set something up before the benchmarks run
// (JUCE's GUI, scenarios registered at run time).
inline int runBenchmarks (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace kalbench
