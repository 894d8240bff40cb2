// Five minutes of the heaviest load (every lane lit on every step, chaos and swing at 100 %),
// rendered on the fast formulas and on the exact ones: every output sample agrees within float
// rounding, with CRUSH unlit and with it lit (see FormulaCheck.h). Long enough for the phases,
// the echo's feedback and the filters' states to drift apart if rounding added up anywhere.

#include "FormulaCheck.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace golden
{
namespace
{
TEST (LongRunFormulas, FiveMinutesOfEveryLaneAgree)
{
    const auto withoutCrush = [] (MorphProcessor& p)
    {
        wild (p);
        p.pattern[(size_t) kal::crushLane].store (0);
    };
    const Scenario cases[] = { { "CrushUnlit", withoutCrush, playingAt (120.0), 48000.0, 300.0 },
                               { "CrushLit", wild, playingAt (120.0), 48000.0, 300.0 } };
    for (const Scenario& sc : cases)
    {
        const FormulaComparison c = compareFormulas (sc);
        EXPECT_EQ (c.samples, 2 * 300 * 48000) << sc.name;
        EXPECT_TRUE (c.holds()) << sc.name << ": " << c.beyondTolerance - c.atBoundary
                                << " samples beyond the tolerance away from a level boundary; first at " << c.firstFault;
        std::ostringstream largest;
        largest << c.largest;
        ::testing::Test::RecordProperty (std::string ("largestDifference") + sc.name, largest.str());
    }
}
} // namespace
} // namespace golden
