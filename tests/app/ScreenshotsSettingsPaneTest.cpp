/*
 * Tests the Screenshots settings pane in two layers: table checks of the pure functions that
 * choose what the location row shows and which watcher status kind applies, then pane tests
 * through SettingsHarness. openScreenshots opens the window, switches to the Screenshots tab and
 * settles before any widget is read, so model values set before it are what the pane first shows.
 * Later model changes reach the pane only after a settle. The harness's fake screenshot location
 * gives the tool's folder, whether it may be changed, and the list of folders written to it.
 */
#include "app/FolderLineLabel.h"
#include "app/FolderNameLabel.h"
#include "app/SaveScreenshotsHereButton.h"
#include "app/ScreenshotLocationChanged.h"
#include "app/ScreenshotLocationMismatch.h"
#include "app/ScreenshotLocationRow.h"
#include "app/ScreenshotsSettingsPane.h"
#include "app/SettingsForm.h"
#include "app/SettingsLabel.h"
#include "app/DismissScreenshotLocationChangeButton.h"
#include "app/WatcherStatusLabel.h"
#include "support/SettingsHarness.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using RowKind = ScreenshotLocationRow::Content::Kind;
using Match = ScreenshotFolderMatch;

const QUrl kPaneWatched = QUrl::fromLocalFile(QStringLiteral("/home/pat/Shots"));
const QUrl kPaneToolFolder = QUrl::fromLocalFile(QStringLiteral("/home/pat/Pictures/Screenshots"));

// Each case pairs Inputs (folder match, watched folder, whether the tool's folder may be changed,
// recorded change, whether the tool has a folder setting) with the Content expected, showing the
// order of precedence.
TEST(ScreenshotLocationRow, ShowsTheChangeThenTheMismatchThenTheMatch)
{
    const ScreenshotLocationChange change{kPaneWatched, QStringLiteral("~/Desktop")};
    struct Case {
        const char* name;
        ScreenshotLocationRow::Inputs inputs;
        ScreenshotLocationRow::Content content;
    };
    // A recorded change wins even when the folders differ. In a mismatch the third Content field
    // holds the watched folder only when the third input is true: in "differing, the tool's folder
    // can be changed" that is kPaneWatched, and with false it is nullopt. The fourth Content field
    // follows the last input, so a tool without a setting gets no hint.
    const Case cases[] = {
        {"a recorded change, folders matching", {Match::matches(), kPaneWatched, false, change, true},
         {RowKind::changed, kPaneWatched, {}, true, {}}},
        {"a recorded change, folders differing", {Match::differs(kPaneToolFolder), kPaneWatched, true, change, true},
         {RowKind::changed, kPaneWatched, {}, true, {}}},
        {"differing, the tool's folder can be changed", {Match::differs(kPaneToolFolder), kPaneWatched, true, std::nullopt, true},
         {RowKind::mismatch, kPaneToolFolder, kPaneWatched, true, kPaneWatched}},
        {"differing, it cannot", {Match::differs(kPaneToolFolder), kPaneWatched, false, std::nullopt, true},
         {RowKind::mismatch, kPaneToolFolder, std::nullopt, true, kPaneWatched}},
        {"differing, a tool without a folder setting: no hint", {Match::differs(kPaneToolFolder), kPaneWatched, false, std::nullopt, false},
         {RowKind::mismatch, kPaneToolFolder, std::nullopt, false, kPaneWatched}},
        {"matching", {Match::matches(), kPaneWatched, true, std::nullopt, true}, {RowKind::matches, {}, {}, true, {}}},
        {"not known", {Match::unknown(), std::nullopt, false, std::nullopt, true}, {RowKind::nothing, {}, {}, true, {}}},
    };
    for (const Case& c : cases) {
        // The case name labels any failure, since the cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenshotLocationRow::Content::of(c.inputs), c.content);
    }
}

// Having no folder wins over any status. A status of watching while the watcher isn't watching is
// shown as a problem, not as watching.
TEST(ScreenshotsSettingsPane, TheStatusKindComesFromTheFolderAndTheWatcher)
{
    using K = WatcherStatusLabel::Kind;
    struct Case {
        bool hasFolder;
        WatcherStatus status;
        bool isWatching;
        K kind;
    };
    const Case cases[] = {
        {false, WatcherStatus::watching, false, K::notChosen},
        {true, WatcherStatus::notChosen, false, K::notChosen},
        {true, WatcherStatus::volumeNotConnected, false, K::disconnected},
        {true, WatcherStatus::notFound, false, K::problem},
        {true, WatcherStatus::watching, true, K::watching},
        {true, WatcherStatus::watching, false, K::problem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(WatcherStatusLabel::kindFor(c.hasFolder, c.status, c.isWatching), c.kind);
    }
}

// Opens the window, moves to the Screenshots tab and settles, so the returned pane has taken in
// the model's current values.
ScreenshotsSettingsPane& openScreenshots(SettingsHarness& h)
{
    h.open();
    h.view().setCurrentTab(SettingsView::Tab::screenshots);
    h.settle();
    return *h.view().screenshotsPane();
}

// With no folder chosen, there is nothing to compare the tool's folder with, so the location row
// stays hidden.
TEST(ScreenshotsSettingsPane, NoFolderShowsNotSelectedAndNothingToCompare)
{
    SettingsHarness h;
    ScreenshotsSettingsPane& pane = openScreenshots(h);
    EXPECT_EQ(pane.folderLabel()->text(), QStringLiteral("Not selected"));
    EXPECT_EQ(pane.statusLabel()->kind(), WatcherStatusLabel::Kind::notChosen);
    EXPECT_EQ(pane.statusLabel()->label()->text(), QStringLiteral("Choose a screenshot folder"));
    EXPECT_FALSE(pane.locationRow()->isVisible());
    EXPECT_EQ(pane.chooseButton()->accessibleName(), QStringLiteral("Choose Screenshot Folder"));
    EXPECT_EQ(pane.chooseButton()->toolTip(), QStringLiteral("Choose the folder where your screenshot tool saves screenshots"));
}

// A real folder under a temporary parent: the label shows its last component and the tooltip the
// full path.
TEST(ScreenshotsSettingsPane, TheWatchedFolderAndItsStatusShow)
{
    SettingsHarness h;
    QTemporaryDir parent;
    const QString path = parent.filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(path));
    h.model().setWatchFolderURL(QUrl::fromLocalFile(path));
    h.model().setWatcherStatus(WatcherStatus::watching);
    ScreenshotsSettingsPane& pane = openScreenshots(h);
    EXPECT_EQ(pane.folderLabel()->text(), QStringLiteral("Shots"));
    EXPECT_EQ(pane.folderLabel()->toolTip(), path);
    EXPECT_EQ(pane.statusLabel()->kind(), WatcherStatusLabel::Kind::watching);

    // The status kind follows a later model change only after the settle.
    h.model().setWatcherStatus(WatcherStatus::volumeNotConnected);
    h.settle();
    EXPECT_EQ(pane.statusLabel()->kind(), WatcherStatusLabel::Kind::disconnected);
}

// A recorded change with no second value still shows the change notice.
TEST(ScreenshotsSettingsPane, ARecordedChangeShowsUntilItIsDismissed)
{
    SettingsHarness h;
    h.model().setWatchFolderURL(kPaneWatched);
    h.model().setLastScreenshotLocationChange(ScreenshotLocationChange{kPaneWatched, std::nullopt});
    ScreenshotsSettingsPane& pane = openScreenshots(h);
    ASSERT_TRUE(pane.locationRow()->isVisible());
    auto* notice = qobject_cast<ScreenshotLocationChanged*>(pane.locationRow()->shown());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->folderLine()->text(), QStringLiteral("Your screenshot tool now saves screenshots to Shots"));
    h.saveWindow(QStringLiteral("screenshots-changed"));

    // Dismissing clears the model's recorded change at once; the row hides only after the settle
    // lets the pane follow the model.
    notice->dismissButton()->click();
    EXPECT_FALSE(h.model().lastScreenshotLocationChange().has_value());
    h.settle();
    EXPECT_FALSE(pane.locationRow()->isVisible());
}

TEST(ScreenshotsSettingsPane, SaveScreenshotsHereAsksFirstAndCancelChangesNothing)
{
    SettingsHarness h;
    // A name with markup in it, and a tool folder different from the watched one, so the row shows
    // the mismatch notice and the alert text must stay literal.
    h.model().setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/home/pat/<b>Shots")));
    h.harness.screenshotLocation->folder = kPaneToolFolder;
    ScreenshotsSettingsPane& pane = openScreenshots(h);
    auto* notice = qobject_cast<ScreenshotLocationMismatch*>(pane.locationRow()->shown());
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(notice->saveScreenshotsHereButton(), nullptr);
    h.saveWindow(QStringLiteral("screenshots-mismatch"));

    // Save Screenshots Here… first asks, with a window-modal alert of two buttons whose escape
    // button rejects.
    notice->saveScreenshotsHereButton()->click();
    QMessageBox* alert = pane.locationAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(pane.isConfirmingLocationChange());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QStringLiteral("Save Screenshots to “<b>Shots”?"));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttonRole(alert->escapeButton()), QMessageBox::RejectRole);
    // Escape cancels, so after settling the pane is no longer confirming and nothing was written
    // to the tool's setting.
    QTest::keyClick(alert, Qt::Key_Escape);
    h.settle();
    EXPECT_FALSE(pane.isConfirmingLocationChange());
    EXPECT_TRUE(h.harness.screenshotLocation->writes.empty());
}

TEST(ScreenshotsSettingsPane, TheMismatchFollowsTheModelsFoldersAndConfirmingPointsTheToolHere)
{
    SettingsHarness h;
    const QUrl watched = QUrl::fromLocalFile(h.harness.records.folder());
    h.model().setWatchFolderURL(watched);
    h.harness.screenshotLocation->folder = kPaneToolFolder;
    // With the tool's folder not changeable, the mismatch notice comes without the Save
    // Screenshots Here… button.
    h.harness.screenshotLocation->canChange = false;
    ScreenshotsSettingsPane& pane = openScreenshots(h);
    auto* notice = qobject_cast<ScreenshotLocationMismatch*>(pane.locationRow()->shown());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->saveScreenshotsHereButton(), nullptr) << "the tool's folder can't be changed here";

    // Where the setting can be written, the notice offers to save screenshots into the watched folder.
    h.harness.screenshotLocation->canChange = true;
    // The changed canChange takes effect only on a new showing, so the window is closed and opened
    // again; the same pane object is used after reopening.
    h.close();
    h.open();
    h.view().setCurrentTab(SettingsView::Tab::screenshots);
    h.settle();
    notice = qobject_cast<ScreenshotLocationMismatch*>(pane.locationRow()->shown());
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(notice->saveScreenshotsHereButton(), nullptr);
    notice->saveScreenshotsHereButton()->click();
    QMessageBox* alert = pane.locationAlert();
    ASSERT_NE(alert, nullptr);
    // The alert has two buttons, so the one that isn't the escape button is the confirming one.
    QAbstractButton* confirm = nullptr;
    for (QAbstractButton* button : alert->buttons()) {
        if (button != alert->escapeButton())
            confirm = button;
    }
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    h.settle();
    // Confirming writes the watched folder's absolute path once; the model then counts the folders
    // as matching, the row turns to the change notice, and no error alert appears.
    ASSERT_EQ(h.harness.screenshotLocation->writes.size(), 1u);
    EXPECT_EQ(h.harness.screenshotLocation->writes.front(), QDir(h.harness.records.folder()).absolutePath());
    EXPECT_EQ(h.model().screenshotFolderMatch(), ScreenshotFolderMatch::matches());
    EXPECT_NE(qobject_cast<ScreenshotLocationChanged*>(pane.locationRow()->shown()), nullptr);
    EXPECT_FALSE(h.view().errorAlert());
}

// The default harness has no screenshot application, so the section keeps its header and footer
// but hides its box of controls.
TEST(ScreenshotsSettingsPane, FloatingThumbnailHasOnlyItsHeaderAndFooterWithoutAScreenshotApplication)
{
    SettingsHarness h;
    ScreenshotsSettingsPane& pane = openScreenshots(h);
    auto* section = static_cast<SettingsForm::Section*>(pane.floatingThumbnailSection());
    ASSERT_NE(section->header(), nullptr);
    EXPECT_EQ(section->header()->text(), QStringLiteral("Floating Thumbnail"));
    EXPECT_FALSE(section->box()->isVisible());
    ASSERT_NE(section->footer(), nullptr);
    EXPECT_TRUE(section->footer()->isVisible());
}

// Each case names a pane getter for the toggle, its preference key, and the model getter it should
// set, called through member pointers.
TEST(ScreenshotsSettingsPane, EachToggleWritesItsSetting)
{
    struct Case {
        QCheckBox* (ScreenshotsSettingsPane::*toggle)() const;
        const char* key;
        bool (AppModel::*value)() const;
    };
    const Case cases[] = {
        {&ScreenshotsSettingsPane::nonCaptureImagesToggle, "quillfern.include-non-capture-images",
         &AppModel::includesNonCaptureImages},
        {&ScreenshotsSettingsPane::deleteImmediatelyCommandToggle, "quillfern.delete-immediately-command",
         &AppModel::showsDeleteImmediately},
        {&ScreenshotsSettingsPane::deletesChosenToggle, "quillfern.delete-immediately-chosen",
         &AppModel::deletesChosenImmediately},
        {&ScreenshotsSettingsPane::deletesExpiredToggle, "quillfern.delete-immediately-expired",
         &AppModel::deletesExpiredImmediately},
    };
    SettingsHarness h;
    ScreenshotsSettingsPane& pane = openScreenshots(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QCheckBox* toggle = (pane.*c.toggle)();
        // Every toggle starts off. A click sets the model and the preference store at once; the
        // box shows checked after the settle.
        ASSERT_FALSE(toggle->isChecked());
        toggle->click();
        EXPECT_TRUE((h.model().*c.value)());
        EXPECT_EQ(h.harness.preferences->boolValue(QString::fromLatin1(c.key)), true);
        h.settle();
        EXPECT_TRUE(toggle->isChecked());
    }
}

} // namespace
} // namespace quillfern
