/*
 * Tests how AdaptiveActionRow and TrustedHeightRow size and place a row of buttons. sizeThatFits
 * takes an optional proposed width, where nullopt or infinity means none, and returns the row's
 * size; placeSubviews returns one frame per item within the given bounds. items builds fixed-size
 * RowItems and wrappingItem adds a height that depends on the width it is laid out at, so stacking
 * can be checked to ask heights at the line width. Frame checks go through expectFrames with a
 * small tolerance because cell widths come from divisions.
 */
#include "popup/AdaptiveActionRow.h"
#include "popup/TrustedHeightRow.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillfern;

namespace {

using Distribution = AdaptiveActionRow::Distribution;

// Each item has a fixed size and no height function.
std::vector<RowItem> items(std::initializer_list<double> widths, double height = 28)
{
    std::vector<RowItem> result;
    for (double width : widths)
        result.push_back({QSizeF(width, height), {}});
    return result;
}

// A wrapping label: its text needs 2000 square points, at least one 20-point line.
RowItem wrappingItem(double idealWidth)
{
    // Height is max(20, ceil(2000 / width / 20) * 20): width 200 gives 2000/200/20 = 0.5, so 20;
    // width 50 gives 2, so 40; width 100 gives exactly 1, so 20.
    return {QSizeF(idealWidth, 20), [](double width) { return std::max(20.0, std::ceil(2000 / width / 20) * 20); }};
}

// Sizes are checked first so the loop never indexes past either vector; 0.01 absorbs thirds like
// 101.333.
void expectFrames(const std::vector<QRectF>& actual, const std::vector<QRectF>& expected, const char* name)
{
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 0.01) << name << " #" << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 0.01) << name << " #" << i;
        EXPECT_NEAR(actual[i].width(), expected[i].width(), 0.01) << name << " #" << i;
        EXPECT_NEAR(actual[i].height(), expected[i].height(), 0.01) << name << " #" << i;
    }
}

// The 8 spaces cells and stacked lines alike: three equal cells of the widest, 100, need 3 * 100 +
// 2 * 8 = 316, and three stacked lines need 3 * 28 + 16.
const AdaptiveActionRow kEqual{Distribution::equalWidths, 8, 0};
// The 24 is the gap before the trailing button: 100 + 24 + 60 = 184, while a leading pair is
// spaced by 8: 100 + 8 + 60 + 24 + 50 = 242.
const AdaptiveActionRow kLeadingTrailing{Distribution::leadingAndTrailing, 8, 24};

} // namespace

TEST(ButtonRows, AdaptiveRowSizeStaysOnOneLineWhileItFits)
{
    struct Case {
        const char* name;
        AdaptiveActionRow row;
        std::vector<RowItem> buttons;
        std::optional<double> proposed;
        QSizeF size;
    };
    // 315.6 is within half a point of the needed 316 and stays on one line; 315 stacks. The
    // tallest button (34) sets the line's height. Two wrapping items need 150 + 8 + 150 = 308,
    // more than 200, so they stack at heights asked at 200 (20 each); at 50 each is 40. The
    // leading/trailing pair needs 150 + 24 + 120 = 294 > 100, so it stacks, at 20 each.
    const Case cases[] = {
        {"no buttons, nothing offered", kEqual, {}, std::nullopt, QSizeF(0, 0)},
        {"no buttons, width offered", kEqual, {}, 200, QSizeF(200, 0)},
        {"equal widths, nothing offered", kEqual, items({80, 100, 90}), std::nullopt, QSizeF(316, 28)},
        {"equal widths, infinite width", kEqual, items({80, 100, 90}), INFINITY, QSizeF(316, 28)},
        {"equal widths, 320 fits", kEqual, items({80, 100, 90}), 320, QSizeF(320, 28)},
        {"equal widths, 315.6 fits within half a point", kEqual, items({80, 100, 90}), 315.6, QSizeF(315.6, 28)},
        {"equal widths, 315 stacks", kEqual, items({80, 100, 90}), 315, QSizeF(315, 3 * 28 + 16)},
        {"tallest button sets the line", kEqual, {{QSizeF(80, 28), {}}, {QSizeF(90, 34), {}}}, 400, QSizeF(400, 34)},
        {"leading and trailing, nothing offered", kLeadingTrailing, items({100, 60}), std::nullopt, QSizeF(184, 28)},
        {"leading and trailing, three buttons", kLeadingTrailing, items({100, 60, 50}), std::nullopt, QSizeF(242, 28)},
        {"leading and trailing, 300", kLeadingTrailing, items({100, 60}), 300, QSizeF(300, 28)},
        {"one leading and trailing button", kLeadingTrailing, items({100}), std::nullopt, QSizeF(100, 28)},
        {"stacked wrapping buttons at the row's width", kEqual, {wrappingItem(150), wrappingItem(150)}, 200,
            QSizeF(200, 20 + 8 + 20)},
        {"stacked wrapping button narrower than its text", kLeadingTrailing, {wrappingItem(150), wrappingItem(120)}, 100,
            QSizeF(100, 20 + 8 + 20)},
        {"stacked wrapping button in a narrow row", kEqual, {wrappingItem(150), wrappingItem(150)}, 50,
            QSizeF(50, 40 + 8 + 40)},
    };
    for (const Case& c : cases) {
        const QSizeF size = c.row.sizeThatFits(c.proposed, c.buttons);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9) << c.name;
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9) << c.name;
    }
}

TEST(ButtonRows, AdaptiveRowPlacesCellsOrStacks)
{
    // Bounds away from the origin, so that an edge taken for a width shows.
    const double x = 12;
    const double y = 7;
    // (320 - 16) / 3 = 101.333, so the second cell starts at 101.333 + 8 = 109.333.
    const double third = (320 - 16) / 3.0;
    // About 99.87, narrower than the widest button: the cells shrink rather than stack.
    const double narrowThird = (315.6 - 16) / 3.0;
    struct Case {
        const char* name;
        AdaptiveActionRow row;
        std::vector<RowItem> buttons;
        QRectF bounds;
        std::vector<QRectF> frames;
    };
    // Stacked lines step by 28 + 8 = 36. A 28-high cell in 40 is centred at (40 - 28) / 2 = 6, and
    // (300 - 8) / 2 = 146 per cell. The trailing button ends at the edge: 300 - 60 = 240, and 150
    // - 60 = 90 when stacked. A 20-high button in 28 sits at 4. A stacked button wider than the
    // row is cut to the row's width.
    const Case cases[] = {
        {"no buttons", kEqual, {}, QRectF(x, y, 300, 28), {}},
        {"equal cells across 320", kEqual, items({80, 100, 90}), QRectF(x, y, 320, 28),
            {QRectF(x, y, third, 28), QRectF(x + 109.333, y, third, 28), QRectF(x + 218.667, y, third, 28)}},
        {"equal cells across 315.6, narrower than the widest", kEqual, items({80, 100, 90}), QRectF(x, y, 315.6, 28),
            {QRectF(x, y, narrowThird, 28), QRectF(x + narrowThird + 8, y, narrowThird, 28),
                QRectF(x + 2 * (narrowThird + 8), y, narrowThird, 28)}},
        {"stacked across 315, each as wide as the row", kEqual, items({80, 100, 90}), QRectF(x, y, 315, 100),
            {QRectF(x, y, 315, 28), QRectF(x, y + 36, 315, 28), QRectF(x, y + 72, 315, 28)}},
        {"cells centred on a taller bounds", kEqual, items({80, 100}), QRectF(x, y, 300, 40),
            {QRectF(x, y + 6, 146, 28), QRectF(x + 154, y + 6, 146, 28)}},
        {"leading and trailing, 140 apart", kLeadingTrailing, items({100, 60}), QRectF(x, y, 300, 28),
            {QRectF(x, y, 100, 28), QRectF(x + 240, y, 60, 28)}},
        {"leading pair and a trailing button", kLeadingTrailing, items({100, 60, 50}), QRectF(x, y, 300, 28),
            {QRectF(x, y, 100, 28), QRectF(x + 108, y, 60, 28), QRectF(x + 250, y, 50, 28)}},
        {"own heights centred", kLeadingTrailing, {{QSizeF(100, 28), {}}, {QSizeF(60, 20), {}}}, QRectF(x, y, 300, 28),
            {QRectF(x, y, 100, 28), QRectF(x + 240, y + 4, 60, 20)}},
        {"one leading and trailing button sits leading", kLeadingTrailing, items({100}), QRectF(x, y, 300, 28),
            {QRectF(x, y, 100, 28)}},
        {"one button stacked sits leading, as wide as the row", kLeadingTrailing, items({100}), QRectF(x, y, 80, 28),
            {QRectF(x, y, 80, 28)}},
        {"stacked: own widths, the last trailing", kLeadingTrailing, items({100, 60}), QRectF(x, y, 150, 64),
            {QRectF(x, y, 100, 28), QRectF(x + 90, y + 36, 60, 28)}},
        {"stacked: a button wider than the row takes the row", kLeadingTrailing, items({100, 160}), QRectF(x, y, 150, 64),
            {QRectF(x, y, 100, 28), QRectF(x, y + 36, 150, 28)}},
        {"stacked: heights asked at the line width", kEqual, {wrappingItem(150), wrappingItem(150)}, QRectF(x, y, 50, 88),
            {QRectF(x, y, 50, 40), QRectF(x, y + 48, 50, 40)}},
    };
    for (const Case& c : cases)
        expectFrames(c.row.placeSubviews(c.bounds, c.buttons), c.frames, c.name);
}

TEST(ButtonRows, TrustedHeightRowTrustsTheFirstItemsHeight)
{
    // The second item is taller, but only the first item's height (28) is used.
    const std::vector<RowItem> two{{QSizeF(90, 28), {}}, {QSizeF(70, 40), {}}};
    struct Case {
        const char* name;
        std::vector<RowItem> items;
        std::optional<double> proposed;
        QSizeF size;
    };
    // With nothing offered the width is the widest times the count plus spacing: 2 * 90 + 8 = 188.
    const Case cases[] = {
        {"nothing offered: the widest times the count", two, std::nullopt, QSizeF(188, 28)},
        {"infinite width counts as none", two, INFINITY, QSizeF(188, 28)},
        {"offered width", two, 300, QSizeF(300, 28)},
        {"offered width narrower than the items", two, 100, QSizeF(100, 28)},
        {"no items", {}, std::nullopt, QSizeF(0, 0)},
    };
    const TrustedHeightRow row{8};
    for (const Case& c : cases)
        EXPECT_EQ(row.sizeThatFits(c.proposed, c.items), c.size) << c.name;

    // Each column is (300 - 8) / 2 = 146 wide; the second starts at 5 + 146 + 8 = 159.
    expectFrames(row.placeSubviews(QRectF(5, 3, 300, 30), two), {QRectF(5, 3, 146, 30), QRectF(159, 3, 146, 30)},
                 "two columns");
    // (4 - 8) / 2 is negative, so the width is clamped to 0 and the second column starts at 5 + 0
    // + 8 = 13.
    expectFrames(row.placeSubviews(QRectF(5, 3, 4, 30), two), {QRectF(5, 3, 0, 30), QRectF(13, 3, 0, 30)},
                 "narrower than the spacing");
    expectFrames(row.placeSubviews(QRectF(5, 3, 300, 30), {}), {}, "no items");
}
