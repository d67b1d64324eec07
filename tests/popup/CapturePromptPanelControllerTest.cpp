#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptHostingView.h"
#include "popup/CapturePromptPanelController.h"
#include "popup/CapturePromptView.h"
#include "popup/PanelPlacement.h"
#include "popup/PromptDecisionButtons.h"
#include "popup/PromptDetails.h"
#include "popup/PromptFilenameField.h"
#include "support/DeferredRunner.h"
#include "support/PopupHarness.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

constexpr WId kEditor = 0x400001; // the window the person works in

class PanelController : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = &h.make();
        h.windows->existing = {kEditor};
        h.windows->active = kEditor;
    }

    CaptureDecisionPanel* panel() const { return h.controller->panel(); }
    CapturePromptView* card() const { return h.controller->hostingView()->card(); }

    PopupHarness h;
    AppModel* model = nullptr;
};

TEST_F(PanelController, ShowsAtTheBottomRightWithoutTakingFocus)
{
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->isVisible());
    // The window asks not to take focus (the live X11 test checks that the desktop obeys).
    EXPECT_FALSE(panel()->acceptsFocus());
    EXPECT_TRUE(panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(panel()->isActiveWindow());
    EXPECT_EQ(h.windows->hintedWindows, std::vector<WId>{panel()->winId()}) << "floating hints after the map";
    EXPECT_EQ(panel()->windowTitle(), QStringLiteral("Screenshot Decision"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(panel())->role(), QAccessible::Dialog);

    // The card's bottom right corner 24 from the visible frame's; the panel's at its corner.
    const QRectF frame = h.controller->panelFrame();
    EXPECT_EQ(frame.x() + frame.width(), 1440);
    EXPECT_EQ(frame.y(), 0);
    EXPECT_EQ(frame.width(), 488);
    EXPECT_EQ(panel()->geometry().bottomRight(), QPoint(1439, 899)) << "Qt's y grows downwards";
    EXPECT_EQ(h.controller->content()->item.id, item.id);
    EXPECT_EQ(h.controller->screenFrame(), PopupHarness::laptopScreen().visibleFrame);
}

TEST_F(PanelController, TheCardIsAsTallAsThePanelLetsItBe)
{
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    CapturePromptView* shown = card();
    ASSERT_TRUE(shown);
    // The height the controller gave the panel is the card's own height for its width.
    EXPECT_EQ(panel()->height(), shown->heightForWidth(CapturePromptView::kWidth) + 48);
    EXPECT_EQ(shown->geometry(), QRect(24, 24, 440, panel()->height() - 48));

    // A long error stacks nothing but adds lines; the panel grows with it, its bottom staying put.
    const int before = panel()->height();
    model->setPromptError(ScopedError::make(QStringLiteral("Couldn’t Save the Window"),
                                            QString(QStringLiteral("The screenshot hasn’t changed. ")).repeated(6)));
    h.settle();
    EXPECT_GT(panel()->height(), before);
    EXPECT_EQ(panel()->height(), card()->heightForWidth(CapturePromptView::kWidth) + 48);
    EXPECT_EQ(panel()->geometry().bottom(), 899);
}

TEST_F(PanelController, APanelTooTallForTheScreenScrolls)
{
    h.screens->screenList = {{QRectF(0, 0, 800, 400), QRectF(0, 0, 800, 380)}};
    h.screens->main = h.screens->screenList.front();
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    ASSERT_TRUE(h.controller->content());
    EXPECT_TRUE(h.controller->content()->scrolls);
    EXPECT_TRUE(h.controller->hostingView()->scrolls());
    EXPECT_EQ(h.controller->panelFrame(), QRectF(800 - 488, 0, 488, 380)) << "cut to the visible frame";
}

TEST_F(PanelController, UpdatesOncePerTurnAndOnlyWhenTheSnapshotChanged)
{
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    const int changes = h.controller->contentChangeCount();
    const int measurements = h.controller->measurementCount();
    const QRect geometry = panel()->geometry();
    CapturePromptView* shown = card();

    // Changes that leave the snapshot equal replace nothing, measure nothing, move nothing.
    model->setLastTemporaryDuration(TemporaryDuration::oneHour);
    model->setSelectedItemIDs({item.id});
    EXPECT_TRUE(h.controller->isUpdateScheduled());
    h.settle();
    EXPECT_FALSE(h.controller->isUpdateScheduled());
    EXPECT_EQ(h.controller->contentChangeCount(), changes);
    EXPECT_EQ(h.controller->measurementCount(), measurements);
    EXPECT_EQ(panel()->geometry(), geometry);

    // Three changes in one turn: one update, one new snapshot, the same card for the same record.
    model->setPromptFocusRequest(1);
    model->setPromptFocusRequest(2);
    model->setPromptContentGeneration(4);
    h.model.loop.runOneTurn();
    EXPECT_EQ(h.controller->contentChangeCount(), changes + 1);
    EXPECT_EQ(card(), shown);
    EXPECT_EQ(card()->content().focusRequest, 2);
}

TEST_F(PanelController, StaysOnItsScreenUntilHiddenAndFollowsDisplayChanges)
{
    const PanelScreen left{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 780)};
    const PanelScreen right{QRectF(1000, 0, 1200, 900), QRectF(1000, 0, 1200, 880)};
    h.screens->screenList = {left, right};
    h.screens->main = left;
    const ScreenshotItem first = h.addRecord("a.png");
    h.captureRects.insert(first.url, QRectF(1100, 100, 400, 300));
    h.present(first);
    EXPECT_EQ(h.controller->screenFrame(), right.visibleFrame) << "where the screenshot was taken";

    // Another screenshot while it shows: no move to another screen.
    const ScreenshotItem second = h.addRecord("b.png");
    h.captureRects.insert(second.url, QRectF(10, 10, 400, 300));
    model->enqueuePrompt(second.id);
    model->resolvePrompts({first.id});
    h.settle();
    EXPECT_EQ(h.controller->content()->item.id, second.id);
    EXPECT_EQ(h.controller->screenFrame(), right.visibleFrame);

    // The right display goes away: the popup moves to the one that overlaps it most, else the main.
    h.screens->screenList = {left};
    h.controller->screenParametersChanged();
    h.settle();
    EXPECT_EQ(h.controller->screenFrame(), left.visibleFrame);
    EXPECT_EQ(h.controller->panelFrame().x() + 488, 1000);
}

TEST_F(PanelController, HidingClearsTheCardOnTheNextTurnUnlessShownAgain)
{
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    model->resolvePrompts({item.id});
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(h.controller->observesModel());
    EXPECT_TRUE(h.controller->content()) << "kept until the next turn";
    h.settle();
    EXPECT_FALSE(h.controller->content());
    EXPECT_EQ(card(), nullptr);
    EXPECT_EQ(h.controller->measuredHeightCount(), 0u);

    // Shown again before the reset came: it keeps its card.
    h.present(item);
    CapturePromptView* shown = card();
    model->resolvePrompts({item.id});
    model->enqueuePrompt(item.id);
    h.settle();
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(card(), shown);
}

TEST_F(PanelController, EngagedWhileFocusedOrWhileThePointerIsOverTheCard)
{
    EXPECT_FALSE(h.controller->isUserEngaged()) << "no panel";
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    const QRectF frame = h.controller->panelFrame();
    struct Case {
        const char* name;
        QPointF pointer;
        bool engaged;
    };
    const Case cases[] = {
        {"far away", QPointF(100, 100), false},
        {"on the transparent margin", QPointF(frame.x() + 10, frame.y() + 100), false},
        {"over the card", QPointF(frame.x() + 30, frame.y() + 100), true},
    };
    for (const Case& c : cases) {
        h.screens->mouse = c.pointer;
        EXPECT_EQ(h.controller->isUserEngaged(), c.engaged) << c.name;
    }
    h.screens->mouse = QPointF(100, 100);
    h.controller->focus();
    QApplication::processEvents();
    EXPECT_TRUE(h.controller->isUserEngaged()) << "focused";
    model->resolvePrompts({item.id});
    EXPECT_FALSE(h.controller->isUserEngaged()) << "hidden";
}

// The screenshot lies on a server that stopped answering: its file is looked at on a worker that
// does not answer until the test lets it, never on this thread. The popup shows once the look has
// had its time, takes the focus asked for meanwhile, and gets its picture's height when the
// answer comes.
TEST(PanelControllerOnAFileThatDoesNotAnswer, ShowsOnceTheLookHasHadItsTimeAndTakesItsSizeWhenItAnswers)
{
    PopupHarness h;
    DeferredRunner stuck(h.model.loop);
    h.fileLooks = &stuck;
    AppModel& model = h.make();
    h.windows->existing = {kEditor};
    h.windows->active = kEditor;
    const ScreenshotItem item = h.addRecord("a.png", QSize(1920, 1080));

    model.enqueuePrompt(item.id);
    h.settle();
    h.controller->focus();
    EXPECT_EQ(h.pixelSizeReads, 0);
    EXPECT_EQ(stuck.pendingCount(), 1);
    EXPECT_TRUE(h.controller->isShowPending());
    EXPECT_FALSE(h.controller->panel() && h.controller->panel()->isVisible()) << "a healthy disk answers first";

    h.advance(CapturePromptPanelController::kFileLookPatience);
    ASSERT_TRUE(h.controller->panel());
    h.windows->existing.insert(h.controller->panel()->winId());
    QApplication::processEvents();
    EXPECT_TRUE(h.controller->panel()->isVisible());
    EXPECT_EQ(h.controller->previousApp(), kEditor) << "the focus asked for while it waited";
    ASSERT_TRUE(h.controller->content());
    EXPECT_EQ(h.controller->content()->previewPixelSize, std::nullopt);
    EXPECT_EQ(h.pixelSizeReads, 0);
    EXPECT_EQ(stuck.pendingCount(), 1) << "one look waits on the server; the next waits for it";

    // The server answers: the picture takes its height.
    while (stuck.runAll() > 0)
        h.settle();
    EXPECT_EQ(h.controller->content()->previewPixelSize, QSize(1920, 1080));

    // Hidden while a show waits for its look: it never shows.
    model.resolvePrompts({item.id});
    h.settle();
    const ScreenshotItem next = h.addRecord("b.png");
    model.enqueuePrompt(next.id);
    h.settle();
    model.resolvePrompts({next.id});
    h.advance(CapturePromptPanelController::kFileLookPatience);
    EXPECT_FALSE(h.controller->panel()->isVisible());
}

TEST_F(PanelController, FocusRemembersTheWindowToGiveFocusBackTo)
{
    h.controller->focus();
    EXPECT_EQ(h.controller->previousApp(), std::nullopt) << "nothing to focus while hidden";

    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    h.windows->existing.insert(panel()->winId());
    h.controller->focus();
    QApplication::processEvents();
    EXPECT_EQ(h.controller->previousApp(), kEditor);
    EXPECT_EQ(h.windows->active, panel()->winId());
    EXPECT_TRUE(panel()->isActiveWindow());
    EXPECT_TRUE(panel()->acceptsFocus());
    EXPECT_EQ(h.windows->activations.back(), panel()->winId());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(card()->temporaryButton())) << "Temporary has the card's focus";

    // Hidden after focus: the editor gets focus back.
    h.windows->activations.clear();
    model->resolvePrompts({item.id});
    h.settle();
    EXPECT_EQ(h.windows->activations, std::vector<WId>{kEditor});
    EXPECT_FALSE(panel()->acceptsFocus()) << "a shown panel never takes focus by itself";
}

TEST_F(PanelController, AClickElsewhereForgetsTheWindowToReturnTo)
{
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    h.controller->focus();
    QApplication::processEvents();
    ASSERT_EQ(h.controller->previousApp(), kEditor);

    // The person clicks into another window: the panel loses focus.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(panel()->isActiveWindow());
    EXPECT_EQ(h.controller->previousApp(), std::nullopt);
    EXPECT_FALSE(panel()->acceptsFocus());
    h.windows->activations.clear();
    model->resolvePrompts({item.id});
    h.settle();
    EXPECT_TRUE(h.windows->activations.empty());
}

TEST_F(PanelController, OurOwnWindowIsNeverTheOneToReturnTo)
{
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    QWidget inbox;
    inbox.show();
    h.windows->active = inbox.winId();
    h.controller->focus();
    EXPECT_EQ(h.controller->previousApp(), std::nullopt);
}

TEST_F(PanelController, APressIntoTheFilenameFieldTakesFocusRememberingNothing)
{
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    QLineEdit* field = card()->details()->field()->lineEdit();
    QTest::mouseClick(field, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(panel()->isActiveWindow());
    EXPECT_EQ(h.controller->previousApp(), std::nullopt);
    h.windows->activations.clear();
    model->resolvePrompts({item.id});
    h.settle();
    EXPECT_TRUE(h.windows->activations.empty()) << "hiding activates nothing";
}

TEST_F(PanelController, ANoticeUnderTheButtonsPlacesThePanelAgain)
{
    model->setShowPopupThumbnail(false);
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    const int before = panel()->height();
    const int measurements = h.controller->measurementCount();
    card()->showNotice(QStringLiteral("Text copied"));
    h.settle();
    EXPECT_GT(panel()->height(), before) << "the card is not cut off under its notice";
    EXPECT_EQ(panel()->height(), card()->heightForWidth(CapturePromptView::kWidth) + 48);
    EXPECT_EQ(h.controller->measurementCount(), measurements) << "the snapshot did not change";
    EXPECT_EQ(panel()->geometry().bottom(), 899);

    h.advance(CapturePromptView::kNoticeTime);
    EXPECT_FALSE(card()->notice());
    EXPECT_EQ(panel()->height(), before);
}

// With auto-dismiss on, the countdown must not keep (and maybe rename) the screenshot while the
// popup asks whether to delete it, and take the popup away from under its own question.
TEST_F(PanelController, TheCountdownWaitsWhileTheDeleteQuestionIsOpen)
{
    using namespace std::chrono_literals;
    // The countdown runs in a started model.
    model->start();
    h.settle();
    model->setDeletesChosenImmediately(true);
    model->setPopupAutoSaveSeconds(3);
    model->setPopupAutoSaveEnabled(true);
    const ScreenshotItem item = h.addRecord("a.png");
    h.present(item);
    h.screens->mouse = QPointF(100, 100);
    h.advance(300ms);
    card()->moveToTrash();
    QDialog* question = panel()->findChild<QDialog*>();
    ASSERT_TRUE(question && question->isVisible());
    EXPECT_TRUE(h.controller->isUserEngaged());

    ASSERT_TRUE(model->popupAutoSaveScheduler().remaining(item.id)) << "the countdown runs";
    h.advance(10s);
    EXPECT_EQ(model->items().front().state, ScreenshotItem::State::pending);
    EXPECT_TRUE(panel()->isVisible());

    question->reject();
    QApplication::processEvents();
    EXPECT_FALSE(h.controller->isUserEngaged());
    h.advance(4s);
    EXPECT_EQ(model->items().front().state, ScreenshotItem::State::permanent) << "answered: the countdown goes on";
}

// The card alone takes clicks, with a compositing manager or without; without one the margin is cut
// away as well. A compositing manager starting or stopping while the popup shows changes it over.
TEST_F(PanelController, TheMarginLetsClicksThroughAndFollowsTheCompositingManager)
{
    const ScreenshotItem item = h.addRecord("a.png");
    const auto expectCardShape = [&](const QRegion& region, const char* what) {
        ASSERT_FALSE(region.isEmpty()) << what;
        EXPECT_FALSE(region.contains(QPoint(10, 10))) << what << ": the margin";
        EXPECT_FALSE(region.contains(QPoint(26, 26))) << what << ": outside the rounded corner";
        EXPECT_TRUE(region.contains(QPoint(244, panel()->height() / 2))) << what << ": the card";
    };
    struct Step {
        const char* name;
        bool compositing;
    };
    const Step steps[] = {{"shown without", false}, {"one starts", true}, {"it stops", false}};
    h.windows->compositing = steps[0].compositing;
    h.present(item);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (h.windows->compositing != step.compositing)
            h.windows->setCompositing(step.compositing);
        const auto input = h.windows->inputRegions.find(panel()->winId());
        ASSERT_NE(input, h.windows->inputRegions.end());
        expectCardShape(input->second, "input");
        if (step.compositing)
            EXPECT_TRUE(panel()->mask().isEmpty()) << "see-through: nothing cut away";
        else
            expectCardShape(panel()->mask(), "mask");
        EXPECT_EQ(h.controller->hostingView()->paintsShadow(), step.compositing);
    }
}

} // namespace
} // namespace quillfern
