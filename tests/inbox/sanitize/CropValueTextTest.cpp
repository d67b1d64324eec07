// The screen reader's value of the crop selection for bounds that a typed entry or a shadow on an
// odd selection can produce. Also run under UBSan, whose float-cast-overflow check catches a bound
// converted to a whole number outside the 64-bit range.

#include "inbox/CropGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillfern;

TEST(CropValueText, ReadsEveryBoundAsAWholeNumberWithoutFailing)
{
    struct Case {
        const char* name;
        QRectF selection;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"whole pixels", {10, 20, 300, 200}, "X 10, Y 20, width 300, height 200"},
        {"fractions dropped", {10.9, 20.2, 300.7, 200.5}, "X 10, Y 20, width 300, height 200"},
        {"negative width standardized", {110, 20, -100, 200}, "X 10, Y 20, width 100, height 200"},
        {"zero rectangle", {0, 0, 0, 0}, "X 0, Y 0, width 0, height 0"},
        {"1e30", {1e30, 0, 1e30, 1}, "X 9223372036854775807, Y 0, width 9223372036854775807, height 1"},
        {"-1e30", {-1e30, 0, 5, 1}, "X -9223372036854775808, Y 0, width 5, height 1"},
        {"not a number", {nan, nan, nan, nan}, "X 0, Y 0, width 0, height 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropGeometry::accessibilityValue(c.selection), QString::fromUtf8(c.expected)) << c.name;
}
