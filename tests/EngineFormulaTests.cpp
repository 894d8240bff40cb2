// Every golden scenario, rendered on the fast formulas and on the exact ones, agrees sample by
// sample within float rounding (see FormulaCheck.h).

#include "FormulaCheck.h"

#include <gtest/gtest.h>

#include <sstream>

namespace golden
{
namespace
{
class EngineFormulas : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (EngineFormulas, FastAgreesWithExactWithinRounding)
{
    const Scenario& sc = GetParam();
    const FormulaComparison c = compareFormulas (sc);
    EXPECT_GT (c.samples, 0);
    EXPECT_TRUE (c.holds()) << c.beyondTolerance - c.atBoundary << " of " << c.samples
                            << " samples beyond the tolerance away from a level boundary; first at " << c.firstFault;
    std::ostringstream largest;
    largest << c.largest;
    ::testing::Test::RecordProperty ("largestDifference", largest.str());
}

INSTANTIATE_TEST_SUITE_P (Scenarios, EngineFormulas, ::testing::ValuesIn (scenarios()),
                          [] (const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });
} // namespace
} // namespace golden
