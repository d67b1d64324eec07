// The notices of Settings > Screenshots about where screenshots are saved, and their buttons.

#include "app/DismissScreenshotLocationChangeButton.h"
#include "app/FolderLineLabel.h"
#include "app/HelpLink.h"
#include "app/SaveScreenshotsHereButton.h"
#include "app/ScreenshotLocationChanged.h"
#include "app/ScreenshotLocationMismatch.h"
#include "app/SettingsLabel.h"
#include "app/UndoScreenshotLocationButton.h"
#include "app/UseMacOSFolderButton.h"
#include "support/ManualMainLoop.h"
#include "support/RecordingHelpOpener.h"
#include "support/SettingsHarness.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace quillfern {
namespace {

using namespace quillfern::testing;

// Two fixed folders whose last components differ, so the notices name each by its last component
// alone: Screenshots for the tool's folder, Shots for the watched one.
const QUrl kToolFolder = QUrl::fromLocalFile(QStringLiteral("/home/pat/Pictures/Screenshots"));
const QUrl kWatched = QUrl::fromLocalFile(QStringLiteral("/home/pat/Shots"));

// Every notice test starts with the harness's fixed font, so the texts lay out the same on any
// machine; the manual clock and loop hold the notices' queued work until runUntilIdle, and
// useFolder and saveHere count calls of the two callbacks.
struct NoticeFixture : ::testing::Test {
    void SetUp() override { QApplication::setFont(SettingsHarness::fixedFont()); }

    ManualClock clock;
    ManualMainLoop loop{clock};
    int useFolder = 0;
    int saveHere = 0;
};

TEST_F(NoticeFixture, TheMismatchNoticeNamesBothFoldersOnlyWhenTheToolCanBePointedHere)
{
    // The fourth argument is called by Use This Folder… and the fifth by Save Screenshots Here…,
    // so each counter reaching 1 shows that each button calls only its own callback.
    ScreenshotLocationMismatch notice(loop, kToolFolder, kWatched, [this] { ++useFolder; }, [this] { ++saveHere; });
    notice.show();
    // The texts are read only after the loop has run what show() queued.
    loop.runUntilIdle();
    EXPECT_EQ(notice.folderLine()->text(), QStringLiteral("Your screenshot tool saves screenshots to Screenshots"));
    ASSERT_NE(notice.watchFolderLine(), nullptr);
    EXPECT_EQ(notice.watchFolderLine()->text(), QStringLiteral("Quillfern watches Shots"));
    EXPECT_EQ(notice.hint()->text(), QStringLiteral("Or change it in your screenshot tool’s settings."));
    notice.useFolderButton()->click();
    notice.saveScreenshotsHereButton()->click();
    EXPECT_EQ(useFolder, 1);
    EXPECT_EQ(saveHere, 1);

    // Without the watched folder: the tool's folder with Use This Folder…, and the hint.
    notice.setFolders(kToolFolder, std::nullopt);
    // With no watched folder the Save Screenshots Here… button goes away; delivering the pending
    // deferred deletions makes it really go, so findChildren below proves it is destroyed and not
    // just detached.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(notice.watchFolderLine(), nullptr);
    EXPECT_EQ(notice.saveScreenshotsHereButton(), nullptr);
    EXPECT_TRUE(notice.findChildren<SaveScreenshotsHereButton*>().isEmpty());
    EXPECT_EQ(notice.useFolderButton()->text(), QStringLiteral("Use This Folder…"));
    EXPECT_EQ(notice.useFolderButton()->toolTip(),
              QStringLiteral("Open the folder picker at this folder so Quillfern can watch it"));
}

// When both folders end in Screenshots the last components alone can't tell them apart, so both
// lines switch to paths under home written with ~.
TEST_F(NoticeFixture, TwoFoldersOfOneNameAreToldApartAndAToolWithoutASettingGetsNoHint)
{
    const QString home = QDir::homePath();
    const QUrl tool = QUrl::fromLocalFile(home + QStringLiteral("/Pictures/Screenshots"));
    const QUrl watched = QUrl::fromLocalFile(home + QStringLiteral("/Documents/Screenshots"));
    ScreenshotLocationMismatch notice(loop, tool, watched, [] {}, [] {});
    // The watched folder given here is what the tool's folder name is compared against;
    // setHintShown(false) stands for a tool with no folder setting of its own.
    notice.setWatchedFolderForNames(watched);
    notice.setHintShown(false);
    notice.show();
    loop.runUntilIdle();
    EXPECT_EQ(notice.folderLine()->text(),
              QStringLiteral("Your screenshot tool saves screenshots to ~/Pictures/Screenshots"));
    ASSERT_NE(notice.watchFolderLine(), nullptr);
    EXPECT_EQ(notice.watchFolderLine()->text(), QStringLiteral("Quillfern watches ~/Documents/Screenshots"));
    // Only the hint goes; the help link stays for a tool without a setting.
    EXPECT_FALSE(notice.hint()->isVisible());
    EXPECT_TRUE(notice.helpLink()->isVisible());

    // Names that differ stay names.
    notice.setWatchedFolderForNames(kWatched);
    // After the switch to Shots, the names differ again, so the line goes back to the bare last
    // component.
    EXPECT_EQ(notice.folderLine()->text(), QStringLiteral("Your screenshot tool saves screenshots to Screenshots"));
}

TEST_F(NoticeFixture, TheHelpButtonOpensTheFolderMismatchPage)
{
    RecordingHelpOpener opener;
    // No watched folder and empty callbacks: only the help link is exercised, and the recording
    // opener keeps each page URL it is asked to open.
    ScreenshotLocationMismatch notice(loop, kToolFolder, std::nullopt, {}, {});
    EXPECT_EQ(notice.helpLink()->text(), QStringLiteral("?"));
    EXPECT_EQ(notice.helpLink()->accessibleName(), QStringLiteral("Help"));
    notice.helpLink()->click();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QuillfernHelp::pageURL(QuillfernHelp::Anchor::folderMismatch));
}

// The change notice names only the last component, shows a symbol in place of the folder's own
// image, greys its text, and keeps the full path in the tooltip.
TEST_F(NoticeFixture, TheChangeNoticeLoadsTheNameOnlyAndOffersUndoAndDismiss)
{
    int undos = 0;
    int dismissals = 0;
    ScreenshotLocationChanged notice(loop, kWatched, [&] { ++undos; }, [&] { ++dismissals; });
    notice.show();
    loop.runUntilIdle();
    EXPECT_EQ(notice.folderLine()->text(), QStringLiteral("Your screenshot tool now saves screenshots to Shots"));
    EXPECT_EQ(notice.folderLine()->label()->symbol(), QStringLiteral("checkmark.circle"));
    // The folder's own image is not loaded; the label shows only the symbol and the name.
    EXPECT_FALSE(notice.folderLine()->label()->showsImage());
    EXPECT_EQ(notice.folderLine()->label()->textLabel()->foregroundRole(), QPalette::PlaceholderText);
    EXPECT_EQ(notice.folderLine()->toolTip(), QStringLiteral("/home/pat/Shots"));
    notice.undoButton()->click();
    notice.dismissButton()->click();
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(dismissals, 1);
}

// The buttons are checked on their own, outside any notice.
TEST_F(NoticeFixture, TheButtonsSayWhatTheyDo)
{
    SaveScreenshotsHereButton withFolder(kWatched, {});
    EXPECT_EQ(withFolder.text(), QStringLiteral("Save Screenshots Here…"));
    // The accessible name carries the folder's name; without a folder it falls back to the visible
    // text.
    EXPECT_EQ(withFolder.accessibleName(), QStringLiteral("Save Screenshots to Shots…"));
    EXPECT_EQ(withFolder.toolTip(), QStringLiteral("Have your screenshot tool save every screenshot in this folder"));
    SaveScreenshotsHereButton withoutFolder(std::nullopt, {});
    EXPECT_EQ(withoutFolder.accessibleName(), QStringLiteral("Save Screenshots Here…"));

    DismissScreenshotLocationChangeButton dismiss({});
    // The dismiss button shows only an icon, so it is kept at least 28 by 28 and its name for
    // assistive tools comes from the accessibility interface, not from visible text.
    EXPECT_GE(dismiss.sizeHint().width(), 28);
    EXPECT_GE(dismiss.sizeHint().height(), 28);
    EXPECT_EQ(dismiss.toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(dismiss.toolTip(), QStringLiteral("Hide this notice"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&dismiss);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Dismiss"));

    UndoScreenshotLocationButton undo({});
    EXPECT_EQ(undo.text(), QStringLiteral("Undo"));
    // Undo keeps a fixed width, not stretching with its row.
    EXPECT_EQ(undo.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

} // namespace
} // namespace quillfern
