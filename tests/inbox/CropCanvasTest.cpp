/*
 * Drives a CropCanvas through simulated mouse, keyboard and accessibility input, then checks the
 * crop selection held by an ImageEditorState. Each test builds a fresh CanvasWindow. It sizes the
 * canvas to 1000 x 500 points over a 4000 x 1000 image and routes the canvas's dragged and
 * nudgeRequested signals into the state. After each signal it copies the state's selection back
 * onto the canvas. The tests therefore read the selection from the state, not the canvas. Expected
 * rectangles are in image pixels and are compared with sameRect.
 */
#include "inbox/CropCanvas.h"
#include "inbox/ImageEditorState.h"
#include "support/SameRect.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace quillfern;

namespace {

using quillfern::testing::sameRect;

// Formats a rectangle as (x, y, width, height) so a failed expectation prints the selection it
// actually got.
std::string described(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// A canvas in a window of its own, wired to an editor state as the editor wires it: a 4000 x 1000
// image in 1000 x 500 points (a quarter of a point per pixel, the image drawn from y = 125).
class CanvasWindow {
public:
    CanvasWindow()
        : state(ScreenshotItem{}, false, false)
    {
        auto* layout = new QVBoxLayout(&window);
        // With no margins the canvas fills the window, so resizing the window to 1000 x 500 gives
        // the canvas exactly that size. The constructor's last expectation checks this, and every
        // point-to-pixel number in the tests depends on it.
        layout->setContentsMargins(0, 0, 0, 0);
        canvas = new CropCanvas(&window);
        layout->addWidget(canvas);
        QImage image(4000, 1000, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        canvas->setImage(CropImageLevels(image));
        // The state is told the image size before its selection is copied to the canvas, so the
        // canvas starts by showing the state's selection for this image.
        state.imageLoaded(image.size());
        canvas->setSelection(state.selection);
        // Each drag goes through the state using the canvas's current point-to-pixel mapping, and
        // the result is pushed back for the canvas to show. The drags counter records every report
        // for the click-threshold test.
        QObject::connect(canvas, &CropCanvas::dragged, canvas, [this](QPointF start, QPointF current) {
            state.drag(canvas->mapping(), start, current);
            canvas->setSelection(state.selection);
            ++drags;
        });
        // Arrow keys reach the state as an arrow plus modifiers, and the new selection is copied
        // back to the canvas the same way as for drags.
        QObject::connect(canvas, &CropCanvas::nudgeRequested, canvas,
                         [this](CropGeometry::Arrow arrow, CropGeometry::NudgeModifiers modifiers) {
                             state.nudge(arrow, modifiers);
                             canvas->setSelection(state.selection);
                         });
        window.resize(1000, 500);
        window.show();
        window.activateWindow();
        canvas->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_EQ(canvas->size(), QSize(1000, 500));
    }

    // Writes the selection to both state and canvas so the two agree before any input arrives.
    void select(const QRectF& selection)
    {
        state.selection = selection;
        canvas->setSelection(selection);
    }

    QWidget window;
    CropCanvas* canvas = nullptr;
    ImageEditorState state;
    int drags = 0;
};

} // namespace

TEST(CropCanvas, DragDrawsANewSelectionFromThePressPoint)
{
    struct Case {
        const char* name;
        QPoint press;
        QPoint move;
        QRectF expected;
    };
    // At a quarter point per pixel, with the image starting at y = 125, press (100, 150) maps to
    // pixel (400, 100) and move (300, 200) maps to (1200, 300). That gives 400, 100, 800, 200
    // whichever way the drag runs. Points off the image clamp to its edges: y = 20 lies above it
    // and becomes 0, and x = 1200 lies past 1000 points and becomes 4000.
    const Case cases[] = {
        {"down and right", {100, 150}, {300, 200}, {400, 100, 800, 200}},
        {"up and left", {300, 200}, {100, 150}, {400, 100, 800, 200}},
        {"from the band above to past the right edge", {500, 20}, {1200, 300}, {2000, 0, 2000, 700}},
        {"leaving the canvas above and to the left", {500, 300}, {-80, -60}, {0, 0, 2000, 700}},
    };
    for (const Case& c : cases) {
        // A fresh window per case, so no selection carries over from the previous case.
        CanvasWindow w;
        QTest::mousePress(w.canvas, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(w.canvas, c.move);
        QTest::mouseRelease(w.canvas, Qt::LeftButton, {}, c.move);
        EXPECT_TRUE(sameRect(w.state.selection, c.expected)) << c.name << ": " << described(w.state.selection);
    }
}

TEST(CropCanvas, AClickThatMovesLessThanTwoPointsChangesNothing)
{
    CanvasWindow w;
    w.select({10, 20, 30, 40});
    // A move of one point on each axis stays under the threshold, so no dragged signal is sent and
    // the earlier selection survives.
    QTest::mousePress(w.canvas, Qt::LeftButton, {}, {100, 150});
    QTest::mouseMove(w.canvas, {101, 151});
    QTest::mouseRelease(w.canvas, Qt::LeftButton, {}, {101, 151});
    EXPECT_EQ(w.drags, 0);
    EXPECT_TRUE(sameRect(w.state.selection, {10, 20, 30, 40}));

    // Once it counts, every move reports, also one back near the start.
    QTest::mousePress(w.canvas, Qt::LeftButton, {}, {100, 150});
    // Two points along x passes the threshold. The move back to one point from the press still
    // reports, so the threshold only matters before the first report.
    QTest::mouseMove(w.canvas, {102, 150});
    QTest::mouseMove(w.canvas, {101, 150});
    QTest::mouseRelease(w.canvas, Qt::LeftButton, {}, {101, 150});
    EXPECT_EQ(w.drags, 2);
}

TEST(CropCanvas, StaysLeftToRightInARightToLeftWindow)
{
    CanvasWindow w;
    // The window turns right-to-left but the canvas keeps left-to-right, so the same press and
    // move give the same pixel rectangle as a plain drag.
    w.window.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(w.canvas->layoutDirection(), Qt::LeftToRight);
    QTest::mousePress(w.canvas, Qt::LeftButton, {}, {100, 150});
    QTest::mouseMove(w.canvas, {300, 200});
    QTest::mouseRelease(w.canvas, Qt::LeftButton, {}, {300, 200});
    EXPECT_TRUE(sameRect(w.state.selection, {400, 100, 800, 200})) << "the image is not mirrored";
}

TEST(CropCanvas, ArrowKeysMoveAndResizeTheSelection)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        QRectF expected;
    };
    // A plain arrow steps one pixel and Shift steps ten; Alt grows the width or height instead of
    // moving. Ctrl, Meta and the keypad flag leave the plain one-pixel step, so up takes y from
    // 100 to 99.
    const Case cases[] = {
        {"right", Qt::Key_Right, Qt::NoModifier, false, {101, 100, 50, 40}},
        {"shift-left", Qt::Key_Left, Qt::ShiftModifier, false, {90, 100, 50, 40}},
        {"alt-right resizes", Qt::Key_Right, Qt::AltModifier, false, {100, 100, 51, 40}},
        {"shift-alt-down resizes by ten", Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier, false, {100, 100, 50, 50}},
        {"ctrl changes nothing", Qt::Key_Up, Qt::ControlModifier, false, {100, 99, 50, 40}},
        {"super changes nothing", Qt::Key_Up, Qt::MetaModifier, false, {100, 99, 50, 40}},
        {"the keypad flag is ignored", Qt::Key_Down, Qt::KeypadModifier, false, {100, 101, 50, 40}},
        {"a held key repeats the step", Qt::Key_Down, Qt::ShiftModifier, true, {100, 110, 50, 40}},
    };
    for (const Case& c : cases) {
        CanvasWindow w;
        w.select({100, 100, 50, 40});
        if (c.autoRepeat) {
            // QTest::keyClick cannot mark a press as auto-repeated, so the repeat event is built
            // and sent directly. The canvas must accept it and still move ten pixels with Shift.
            QKeyEvent repeat(QEvent::KeyPress, c.key, c.modifiers, QString(), true);
            QApplication::sendEvent(w.canvas, &repeat);
            EXPECT_TRUE(repeat.isAccepted()) << c.name;
        } else {
            QTest::keyClick(w.canvas, c.key, c.modifiers);
        }
        EXPECT_TRUE(sameRect(w.state.selection, c.expected)) << c.name << ": " << described(w.state.selection);
    }
}

TEST(CropCanvas, TakesTheArrowsBeforeTheWindowsShortcuts)
{
    CanvasWindow w;
    w.select({100, 100, 50, 40});
    // This window-wide Alt+Right shortcut competes with the canvas's resize key.
    QAction action(&w.window);
    action.setShortcut(QKeySequence(Qt::AltModifier | Qt::Key_Right));
    w.window.addAction(&action);
    int fired = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++fired; });

    // With the canvas focused, the canvas gets the key: the action does not fire and the width
    // grows from 50 to 51.
    QTest::keyClick(w.canvas, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(sameRect(w.state.selection, {100, 100, 51, 40}));

    // Elsewhere in the window the shortcut works, so the test would see it fire.
    w.canvas->clearFocus();
    QTest::keyClick(&w.window, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(fired, 1);
}

TEST(CropCanvas, IsOneAdjustableElementForScreenReaders)
{
    CanvasWindow w;
    w.select({100, 100, 50, 40});
    // The canvas is expected to present itself as a single slider with no children, whose value
    // text spells out the selection.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(w.canvas);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Crop selection"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("X 100, Y 100, width 50, height 40"));
    EXPECT_EQ(element->text(QAccessible::Description),
              QStringLiteral("Use the arrow keys to move the selection. Hold Shift to move 10 pixels at a time. Hold "
                             "Alt to change its size."));

    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    for (const QString& name : {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction(),
                                QStringLiteral("Move Selection Up"), QStringLiteral("Move Selection Down")})
        EXPECT_TRUE(names.contains(name)) << name.toStdString();

    struct Step {
        QString action;
        QRectF expected;
    };
    // Increase and decrease move x by ten pixels, from 100 to 110 and back. The up and down
    // actions move y by ten. Each step starts from the previous step's result.
    const Step steps[] = {
        {QAccessibleActionInterface::increaseAction(), {110, 100, 50, 40}},
        {QAccessibleActionInterface::decreaseAction(), {100, 100, 50, 40}},
        {QStringLiteral("Move Selection Up"), {100, 90, 50, 40}},
        {QStringLiteral("Move Selection Down"), {100, 100, 50, 40}},
    };
    for (const Step& step : steps) {
        actions->doAction(step.action);
        EXPECT_TRUE(sameRect(w.state.selection, step.expected)) << step.action.toStdString();
    }
    // The value text follows the selection after an action, so x now reads 110.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("X 110, Y 100, width 50, height 40"));
}

TEST(CropCanvas, IsAtLeast300PointsTall)
{
    CanvasWindow w;
    // Shrinking the window to 100 points tall must not lower the canvas's minimum below 300
    // points, either as a size hint or as a set minimum.
    w.window.resize(600, 100);
    EXPECT_GE(w.canvas->minimumSizeHint().height(), 300);
    EXPECT_GE(w.canvas->minimumHeight(), 300);
}
