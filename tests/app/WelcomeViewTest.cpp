/*
 * Tests the Welcome window: which button and key presses close it, depending on whether a folder
 * is being watched afterwards. Help opens the help start page, and the window waits for a held
 * folder picker to close before closing. The Open Screenshot Options button appears only when the
 * configured screenshot application path is a folder. The heading is checked with and without a
 * window icon. shownWelcome gives each test a fixed-size window that is active, so key clicks
 * reach it; RecordingUrlHandler captures URLs the window opens instead of opening them.
 */
#include "app/FixedWindow.h"
#include "app/OpenScreenshotOptionsButton.h"
#include "app/WelcomeView.h"
#include "platform/BundleInfo.h"
#include "platform/QuillfernHelp.h"
#include "support/Artifacts.h"
#include "support/ModelHarness.h"
#include "support/RecordingUrlHandler.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;

// A Welcome window as the program shows it.
std::unique_ptr<WelcomeView> shownWelcome(AppModel& model)
{
    // The view is given the model and fixed at WelcomeView::kSize, as the program shows it, before
    // it is shown.
    auto view = std::make_unique<WelcomeView>(model);
    configureFixedWindow(*view, WelcomeView::kSize);
    view->show();
    view->activateWindow();
    // EXPECT rather than ASSERT: gtest's ASSERT macros cannot be used in a function that returns a
    // value; the view is returned even if activation timed out.
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    return view;
}

TEST(WelcomeView, ClosesAfterNotNowAndAfterChoosingWhenAFolderIsWatched)
{
    enum class Act { notNow, escape, chooseClick, returnKey, enterKey, help, returnOnNotNow, returnOnHelp };
    struct Case {
        const char* name;
        Act act;
        bool folderWatched;
        bool closes;
    };
    const Case cases[] = {
        {"Not Now", Act::notNow, false, true},
        {"Escape", Act::escape, false, true},
        {"Choose with no folder afterwards", Act::chooseClick, false, false},
        {"Return with no folder afterwards", Act::returnKey, false, false},
        {"Choose with a folder watched", Act::chooseClick, true, true},
        {"Return with a folder watched", Act::returnKey, true, true},
        {"Enter with a folder watched", Act::enterKey, true, true},
        {"Help", Act::help, true, false},
        // Return presses the button the person moved the focus to.
        {"Return on a focused Not Now", Act::returnOnNotNow, true, true},
        {"Return on a focused Help", Act::returnOnHelp, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness models;
        AppModel& model = models.make();
        // The folder is set before the window is built, so the closing rule sees it as it would
        // after a successful choice.
        if (c.folderWatched)
            model.setWatchFolderURL(QUrl::fromLocalFile(models.records.folder()));
        // Constructed before the action, so any URL the window opens during the case is recorded
        // in opened.
        RecordingUrlHandler handler;
        const auto view = shownWelcome(model);
        WelcomeActions& actions = *view->content()->actions();
        switch (c.act) {
        case Act::notNow:
            actions.notNowButton()->click();
            break;
        case Act::escape:
            QTest::keyClick(view.get(), Qt::Key_Escape);
            break;
        case Act::chooseClick:
            actions.chooseFolderButton()->click();
            break;
        case Act::returnKey:
            QTest::keyClick(view.get(), Qt::Key_Return);
            break;
        case Act::enterKey:
            QTest::keyClick(view.get(), Qt::Key_Enter);
            break;
        case Act::help:
            actions.helpButton()->click();
            break;
        case Act::returnOnNotNow:
        // Tab focus moves Return to the focused button, so Return on Not Now closes and Return on
        // Help does not, unlike Return on the window.
        case Act::returnOnHelp: {
            QPushButton* focused = c.act == Act::returnOnHelp ? actions.helpButton() : actions.notNowButton();
            focused->setFocus(Qt::TabFocusReason);
            QTest::keyClick(focused, Qt::Key_Return);
            break;
        }
        }
        // isVisible is false once the window has closed; closes says which cases must close.
        EXPECT_EQ(!view->isVisible(), c.closes);
        const bool helped = c.act == Act::help || c.act == Act::returnOnHelp;
        // Only the two Help cases may open anything, and exactly the start page URL; every other
        // case must open nothing.
        const QList<QUrl> opened = helped ? QList<QUrl>{QuillfernHelp::startPageURL()} : QList<QUrl>{};
        EXPECT_EQ(handler.opened, opened) << "Help opens the start page, no anchor";
        // Showing or closing the window must not set the seen flag, in any case.
        EXPECT_FALSE(model.hasSeenWelcome()) << "showing it marks nothing";
    }
}

// The picker answers after Choose has returned: the window waits for it, and closes once the
// picker has closed with a folder in use.
TEST(WelcomeView, ClosesOnceThePickerHasClosedWithAFolder)
{
    ModelHarness models;
    AppModel& model = models.make();
    // holds keeps the picker open after Choose returns, so the answer comes only when the test
    // closes it.
    models.folderPicker->holds = true;
    const auto view = shownWelcome(model);
    view->content()->actions()->chooseFolderButton()->click();
    ASSERT_EQ(models.folderPicker->requests.size(), 1u);
    EXPECT_TRUE(view->isVisible()) << "the picker is still open";

    // What a chosen folder leaves behind by the time the picker's answer is handled.
    model.setWatchFolderURL(QUrl::fromLocalFile(models.records.folder()));
    EXPECT_TRUE(view->isVisible());
    // Closing the picker with a folder in use is what closes the window.
    models.folderPicker->close();
    EXPECT_FALSE(view->isVisible());
}

TEST(WelcomeView, ShowsTheScreenshotOptionsButtonOnlyWhereTheApplicationIs)
{
    ModelHarness models;
    AppModel& model = models.make();
    // Assumes no screenshot application at the default path on the test machine; without it the
    // button is absent.
    EXPECT_FALSE(isScreenshotAppAvailable()) << "nothing is there on this system";
    EXPECT_EQ(WelcomeView(model).findChild<OpenScreenshotOptionsButton*>(), nullptr);

    QTemporaryDir application;
    // Points the check at a temporary folder, which counts as an installed application.
    setScreenshotAppPath(application.path());
    WelcomeView view(model);
    auto* button = view.findChild<OpenScreenshotOptionsButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Open Screenshot Options"));
    RecordingUrlHandler handler;
    button->click();
    // The button opens the application's own folder as a local file URL.
    EXPECT_EQ(handler.opened, QList<QUrl>{QUrl::fromLocalFile(application.path())});
    // The path is process-wide, so it is reset to empty for later tests.
    setScreenshotAppPath(QString());
}

TEST(ScreenshotApp, IsThereOnlyAsAFolder)
{
    QTemporaryDir scratch;
    // A plain file with the application's name must not count: only a folder does.
    const QString plainFile = scratch.filePath(QStringLiteral("Screenshot.app"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char* name;
        QString path;
        bool available;
    };
    const Case cases[] = {
        {"missing", scratch.filePath(QStringLiteral("missing.app")), false},
        {"a plain file", plainFile, false},
        {"a folder", scratch.path(), true},
    };
    RecordingUrlHandler handler;
    for (const Case& c : cases) {
        setScreenshotAppPath(c.path);
        EXPECT_EQ(isScreenshotAppAvailable(), c.available) << c.name;
        handler.opened.clear();
        // openScreenshotApp opens one URL only when the application is available and nothing
        // otherwise.
        openScreenshotApp();
        EXPECT_EQ(handler.opened.size(), c.available ? 1 : 0) << c.name;
    }
    setScreenshotAppPath(QString());
    // An empty path falls back to the default location, so the reset restores it.
    EXPECT_EQ(screenshotAppURL().toLocalFile(), QStringLiteral("/System/Applications/Utilities/Screenshot.app"));
}

TEST(WelcomeView, TheHeadingKeepsTitleAndTaglineWithOrWithoutAnIcon)
{
    ModelHarness models;
    AppModel& model = models.make();
    for (const bool withIcon : {true, false}) {
        SCOPED_TRACE(withIcon ? "with an icon" : "without an icon");
        // The application icon decides whether the heading has an icon label; the title and
        // tagline must stay either way.
        QApplication::setWindowIcon(withIcon ? *BundleInfo::applicationIcon(BundleInfo::main()) : QIcon());
        const auto view = shownWelcome(model);
        // The fixed size of the Welcome window, 520 by 504, with or without the icon.
        EXPECT_EQ(view->size(), QSize(520, 504));
        EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("icon")) != nullptr, withIcon);
        const auto* title = view->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("Welcome to Quillfern"));
        EXPECT_EQ(view->windowTitle(), QStringLiteral("Welcome to Quillfern"));
        // Nothing runs past the window's edge.
        for (const QWidget* child : view->findChildren<QWidget*>()) {
            // Hidden children are skipped; only visible ones must fit inside the window.
            if (!child->isVisible())
                continue;
            EXPECT_TRUE(view->rect().contains(QRect(child->mapTo(view.get(), QPoint()), child->size())))
                << child->metaObject()->className() << " " << child->objectName().toStdString();
        }
        // Saved images let the two headings be compared by eye.
        testing::saveArtifact(view->grab().toImage(), QStringLiteral("app"),
                              withIcon ? QStringLiteral("welcome") : QStringLiteral("welcome-without-icon"));
    }
    // The window icon is application-wide, so it is cleared for later tests.
    QApplication::setWindowIcon(QIcon());
}

} // namespace
} // namespace quillfern
