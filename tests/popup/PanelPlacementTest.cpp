/*
 * Checks the pure functions that decide where the prompt panel goes, all in panel coordinates with
 * y growing upwards. screenIndex and chooseScreenFrame pick a screen by the capture rectangle's
 * overlap, then the pointer, then the main screen, then the first. reselectScreenFrame picks again
 * when screens change. placementArea turns the choice into an area, and placement sets the
 * 440-wide card with its 24-point margin inside it. FakePanelScreens hands back a fixed screen
 * list, main screen and pointer.
 */
#include "popup/PanelPlacement.h"
#include "support/FakePromptPresenter.h"

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

// Two screens side by side, the second offset upwards, each with a strip taken by panels.
const PanelScreen kLeft{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 770)};
// kRight's frame starts 200 up, and its visible frame leaves out 40 at the bottom.
const PanelScreen kRight{QRectF(1000, 200, 1200, 900), QRectF(1000, 240, 1200, 860)};
// kAbove starts where kLeft's frame ends, at y 800.
const PanelScreen kAbove{QRectF(0, 800, 1000, 800), QRectF(0, 800, 1000, 780)};

FakePanelScreens screensOf(std::vector<PanelScreen> list, std::optional<PanelScreen> main, QPointF mouse)
{
    FakePanelScreens fake;
    fake.screenList = std::move(list);
    fake.main = main;
    fake.mouse = mouse;
    return fake;
}

} // namespace

TEST(PanelPlacement, ScreenIndexPrefersTheLargestOverlapThenThePointer)
{
    const std::vector<QRectF> frames{QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 100)};
    struct Case {
        const char* name;
        std::optional<QRectF> rect;
        std::vector<QRectF> frames;
        QPointF point;
        std::optional<std::size_t> expected;
    };
    // Overlap is by area: 90..120 covers 10 of the first and 20 of the second. A tie goes to the
    // lower index without asking the pointer. Screens hold their left and bottom edges but not
    // their right and top, so x 100 belongs to the second and y 100 to neither.
    const Case cases[] = {
        {"larger overlap on the second", QRectF(90, 10, 30, 30), frames, QPointF(5, 5), 1},
        {"equal overlaps: the first", QRectF(80, 10, 40, 30), frames, QPointF(150, 5), 0},
        {"no rectangle: the pointer's", std::nullopt, frames, QPointF(150, 5), 1},
        {"rectangle off every screen: the pointer's", QRectF(500, 500, 10, 10), frames, QPointF(150, 5), 1},
        {"touching edges do not overlap", QRectF(200, 0, 10, 10), frames, QPointF(5, 5), 0},
        {"pointer on a shared edge: the screen starting there", std::nullopt, frames, QPointF(100, 50), 1},
        {"pointer on the far edge: no screen", std::nullopt, frames, QPointF(200, 50), std::nullopt},
        {"pointer on the top edge: no screen", std::nullopt, frames, QPointF(50, 100), std::nullopt},
        {"pointer on the bottom edge", std::nullopt, frames, QPointF(50, 0), 0},
        {"no screens", QRectF(0, 0, 10, 10), {}, QPointF(5, 5), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenIndex(c.rect, c.frames, c.point), c.expected) << c.name;
}

TEST(PanelPlacement, CaptureRectangleIsMeasuredFromTheFirstScreensTop)
{
    // y becomes the first screen's height minus the stored top and height: 1000 − 0 − 100 = 900,
    // and 800 + 500 − 100 = 1200.
    EXPECT_EQ(captureRectInPanelCoordinates(QRectF(0, 0, 300, 100), 1000), QRectF(0, 900, 300, 100));
    EXPECT_EQ(captureRectInPanelCoordinates(QRectF(20, -500, 300, 100), 800), QRectF(20, 1200, 300, 100));
}

TEST(PanelPlacement, ChoosesTheScreenTheScreenshotWasTakenOn)
{
    struct Case {
        const char* name;
        std::vector<PanelScreen> screens;
        std::optional<PanelScreen> main;
        QPointF mouse;
        std::optional<QRectF> captureRect; // as stored: y down from the first screen's top
        std::optional<QRectF> expected;
    };
    // With kLeft 800 high, the stored (900, 100, 400, 200) lands at y 500..700 and spans 100
    // points of kLeft's width but 300 of kRight's, so kRight wins. A main screen is returned even
    // when the list is empty.
    const Case cases[] = {
        // Stored y -500 lies above the first screen: only the converted rectangle reaches kAbove.
        {"capture rectangle above the first screen", {kLeft, kAbove}, kLeft, QPointF(10, 10), QRectF(0, -500, 400, 300),
            kAbove.visibleFrame},
        {"capture rectangle mostly on the right screen", {kLeft, kRight}, kLeft, QPointF(10, 10),
            QRectF(900, 100, 400, 200), kRight.visibleFrame},
        {"no capture rectangle: under the pointer", {kLeft, kRight}, kLeft, QPointF(1500, 500), std::nullopt,
            kRight.visibleFrame},
        {"rectangle on no screen: under the pointer", {kLeft, kRight}, kLeft, QPointF(1500, 500),
            QRectF(-3000, 0, 10, 10), kRight.visibleFrame},
        {"pointer on no screen: the main one", {kLeft, kRight}, kRight, QPointF(-50, -50), std::nullopt,
            kRight.visibleFrame},
        {"no main screen: the first", {kLeft, kRight}, std::nullopt, QPointF(-50, -50), std::nullopt,
            kLeft.visibleFrame},
        {"no screens: the main one", {}, kRight, QPointF(0, 0), QRectF(0, 0, 10, 10), kRight.visibleFrame},
        {"nothing at all", {}, std::nullopt, QPointF(0, 0), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const FakePanelScreens provider = screensOf(c.screens, c.main, c.mouse);
        // Each expectation is a visible frame, not the full frame.
        EXPECT_EQ(chooseScreenFrame(provider, c.captureRect), c.expected) << c.name;
    }
}

TEST(PanelPlacement, ReselectsTheScreenThatOverlapsTheOldOneMost)
{
    struct Case {
        const char* name;
        std::optional<QRectF> oldFrame;
        std::vector<PanelScreen> screens;
        std::optional<PanelScreen> main;
        std::optional<QRectF> expected;
    };
    // (900, 0, 1000, 800) spans 100 points of kLeft's width and 900 of kRight's, so kRight is
    // picked though neither matches. Without an old frame the main screen is used directly.
    const Case cases[] = {
        {"old screen still there", kRight.visibleFrame, {kLeft, kRight}, kLeft, kRight.visibleFrame},
        {"old screen gone, overlapping one wins", QRectF(900, 0, 1000, 800), {kLeft, kRight}, kLeft,
            kRight.visibleFrame},
        {"old screen gone, nothing overlaps: the main one", QRectF(5000, 0, 100, 100), {kLeft, kRight}, kRight,
            kRight.visibleFrame},
        {"no main screen: the first", QRectF(5000, 0, 100, 100), {kLeft, kRight}, std::nullopt, kLeft.visibleFrame},
        {"no old frame: the main one", std::nullopt, {kLeft, kRight}, kRight, kRight.visibleFrame},
        {"no screens", kLeft.visibleFrame, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reselectScreenFrame(c.oldFrame, c.screens, c.main), c.expected) << c.name;
}

TEST(PanelPlacement, AreaFallsBackToTheScreensThenToThePanelItself)
{
    const QRectF panel(100, 100, 488, 400);
    struct Case {
        const char* name;
        std::optional<QRectF> screenFrame;
        std::vector<PanelScreen> screens;
        std::optional<PanelScreen> main;
        PlacementArea expected;
    };
    // A chosen frame is used even when it is not in the screen list. With no screen at all, the
    // area is the card inside the panel, each side moved in by the 24-point margin (100 + 24 =
    // 124, 488 − 48 = 440), and the flag is false.
    const Case cases[] = {
        {"chosen screen", kRight.visibleFrame, {kLeft}, kLeft, {kRight.visibleFrame, true}},
        {"main screen", std::nullopt, {kLeft, kRight}, kRight, {kRight.visibleFrame, true}},
        {"first screen", std::nullopt, {kLeft, kRight}, std::nullopt, {kLeft.visibleFrame, true}},
        {"no screens: the card where it is", std::nullopt, {}, std::nullopt, {QRectF(124, 124, 440, 352), false}},
    };
    for (const Case& c : cases) {
        const FakePanelScreens provider = screensOf(c.screens, c.main, QPointF());
        EXPECT_EQ(placementArea(c.screenFrame, provider, panel), c.expected) << c.name;
    }
}

TEST(PanelPlacement, PlacesTheCardAtTheBottomRight)
{
    struct Case {
        const char* name;
        double height;
        QRectF area;
        QRectF card;
        bool scrolls;
    };
    // The card is 440 wide and sits 24 in from the area's right and bottom. Its height is the
    // content height rounded up, at least 1 and at most the area's height less 48, and scrolls is
    // set when it is cut. For 800 × 500: x = 800 − 24 − 440 = 336, with 452 of room. A non-finite
    // height counts as 0, and a narrow area pins the card to its left edge.
    const Case cases[] = {
        {"usual: rounded up, 24 from the edges", 300.2, QRectF(0, 0, 1920, 1055), QRectF(1456, 24, 440, 301), false},
        {"screen away from the origin", 300, QRectF(1920, 40, 1280, 984), QRectF(2736, 64, 440, 300), false},
        {"exactly as tall as fits", 452, QRectF(0, 0, 800, 500), QRectF(336, 24, 440, 452), false},
        {"taller than fits: cut and scrolling", 452.2, QRectF(0, 0, 800, 500), QRectF(336, 24, 440, 452), true},
        {"narrow screen: at its left edge", 200, QRectF(100, 0, 400, 600), QRectF(100, 24, 440, 200), false},
        {"no content: one point", 0, QRectF(0, 0, 800, 500), QRectF(336, 24, 440, 1), false},
        {"negative content: one point", -48, QRectF(0, 0, 800, 500), QRectF(336, 24, 440, 1), false},
        {"height not a number counts as 0", std::nan(""), QRectF(0, 0, 800, 500), QRectF(336, 24, 440, 1), false},
        {"infinite height counts as 0", INFINITY, QRectF(0, 0, 800, 500), QRectF(336, 24, 440, 1), false},
        {"screen lower than the margins", 100, QRectF(0, 10, 800, 30), QRectF(336, 34, 440, 1), true},
    };
    for (const Case& c : cases) {
        const PanelPlacement placed = placement(c.height, c.area);
        EXPECT_EQ(placed.cardFrame, c.card) << c.name;
        // The panel is the card grown by the 24-point margin on every side.
        EXPECT_EQ(placed.panelFrame, c.card.adjusted(-24, -24, 24, 24)) << c.name;
        EXPECT_EQ(placed.scrolls, c.scrolls) << c.name;
    }
}

TEST(PanelPlacement, FramesWithinHalfAPointAreNearlyEqual)
{
    const QRectF base(100, 200, 488, 400);
    struct Case {
        QRectF other;
        bool nearlyEqual;
    };
    // Components are compared one by one, each within 0.5 inclusive, not edges: the second case is
    // nearly equal though its right edge lies 1 further out.
    const Case cases[] = {
        {base, true},
        {QRectF(100.5, 199.5, 488.5, 399.5), true},
        {QRectF(100.51, 200, 488, 400), false},
        {QRectF(100, 199.49, 488, 400), false},
        {QRectF(100, 200, 487.4, 400), false},
        {QRectF(100, 200, 488, 401), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framesNearlyEqual(base, c.other), c.nearlyEqual) << c.other.x() << " " << c.other.y();
        // Checked both ways, so the comparison must be symmetric.
        EXPECT_EQ(framesNearlyEqual(c.other, base), c.nearlyEqual);
    }
}
