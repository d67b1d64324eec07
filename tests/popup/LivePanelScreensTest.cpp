/*
 * Checks PanelCoordinates and LivePanelScreens. PanelCoordinates moves rectangles and points
 * between Qt's global coordinates, with y growing downwards, and panel coordinates, which start at
 * the anchor screen's bottom-left with y growing upwards. LivePanelScreens reports Qt's real
 * screens and cursor in panel coordinates.
 */
#include "popup/LivePanelScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace quillfern;

TEST(LivePanelScreens, CoordinatesTurnQtsDownwardYUpAtTheFirstScreensBottom)
{
    struct Case {
        const char* name;
        QRectF anchor;
        QRectF qt;
        QRectF panel;
    };
    // Panel x is Qt x minus the anchor's x, and panel y is the anchor's bottom minus the
    // rectangle's bottom: for the screen to the right, 1080 − (300 + 1024) = −244.
    const Case cases[] = {
        {"the first screen itself", QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
        {"a work area below a top bar", QRectF(0, 0, 1920, 1080), QRectF(0, 32, 1920, 1048), QRectF(0, 0, 1920, 1048)},
        {"a screen above the first", QRectF(0, 0, 1920, 1080), QRectF(0, -900, 1600, 900), QRectF(0, 1080, 1600, 900)},
        {"a screen to the right, lower", QRectF(0, 0, 1920, 1080), QRectF(1920, 300, 1280, 1024),
            QRectF(1920, -244, 1280, 1024)},
        {"first screen away from the origin", QRectF(100, 50, 800, 600), QRectF(100, 50, 800, 600), QRectF(0, 0, 800, 600)},
        {"the popup on that screen", QRectF(100, 50, 800, 600), QRectF(412, 250, 488, 400), QRectF(312, 0, 488, 400)},
    };
    for (const Case& c : cases) {
        const PanelCoordinates coordinates{c.anchor};
        EXPECT_EQ(coordinates.fromQt(c.qt), c.panel) << c.name;
        EXPECT_EQ(QRectF(coordinates.toQt(c.panel)), c.qt) << c.name;
        // A point is a rectangle's top-left corner in Qt, its bottom-left plus its height here.
        EXPECT_EQ(coordinates.fromQt(c.qt.topLeft()), QPointF(c.panel.x(), c.panel.y() + c.panel.height())) << c.name;
    }
}

// QRect's right and bottom are inclusive, so the right edge rounded to 498 gives right() 497, and
// the bottom edge 899.5, rounded to 900, gives bottom() 899.
TEST(LivePanelScreens, PlacedFramesRoundByTheirEdges)
{
    const PanelCoordinates coordinates{QRectF(0, 0, 1000, 1000)};
    // Edges at 10.6 and 498.4 from the left; 100.5 and 500.25 from the bottom, so 899.5 and 499.75 from the top.
    EXPECT_EQ(coordinates.toQt(QRectF(10.6, 100.5, 487.8, 399.75)), QRect(QPoint(11, 500), QPoint(497, 899)));
    // A frame ending at the screen's bottom right keeps ending there.
    EXPECT_EQ(coordinates.toQt(QRectF(511.7, 0, 488.3, 300.4)), QRect(QPoint(512, 700), QPoint(999, 999)));
}

// Needs a running QGuiApplication with a screen; the primary comes first and anchors the
// coordinates, so its frame starts at the origin.
TEST(LivePanelScreens, ReadsQtsScreensAndPointer)
{
    LivePanelScreens live;
    const auto screens = live.screens();
    ASSERT_FALSE(screens.empty());
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QRect geometry = primary->geometry();
    EXPECT_EQ(screens.front().frame, QRectF(0, 0, geometry.width(), geometry.height()));
    EXPECT_TRUE(screens.front().frame.contains(screens.front().visibleFrame));
    EXPECT_EQ(live.mainScreen(), screens.front());

    QCursor::setPos(geometry.x() + 30, geometry.y() + 40);
    // The cursor sits 40 below the primary's top, which is height − 40 above its bottom.
    EXPECT_EQ(live.mouseLocation(), QPointF(30, geometry.height() - 40));
}
