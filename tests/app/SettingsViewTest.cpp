/*
 * Tests the settings window as a whole through SettingsHarness, where view() builds the view
 * without showing it, open() shows it, settle() runs pending work and close() hides it. The tests
 * cover what the view reads from the system each time it comes on screen, tab order and window
 * titles, a fixed window size that follows the current pane, the model's settings error as a
 * window-modal alert, shortcut recording with global hot keys suspended, and a failed preference
 * write shown at the top. saveWindow records pictures of the window under a name.
 */
#include "app/GeneralSettingsPane.h"
#include "app/KeyboardSettingsPane.h"
#include "app/SettingsForm.h"
#include "app/SettingsLabel.h"
#include "app/SettingsView.h"
#include "app/ShortcutRecorder.h"
#include "app/ShortcutRecorderButtons.h"
#include "platform/JsonPreferenceStore.h"
#include "services/GlobalHotKeyError.h"
#include "support/SettingsHarness.h"
#include "support/X11KeyEvents.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

// The three reads logged, in this order, each time the window comes on screen.
const QStringList kRefreshes = {QStringLiteral("loginItems.status"), QStringLiteral("analyzer.unavailability"),
                                QStringLiteral("screenshotLocation.currentFolder")};

// The view is built before the loop, and the log is cleared before each opening, so each of the
// two openings must log exactly the three reads; a tab switch afterwards must log none.
TEST(SettingsView, ReadsTheSystemAgainEachTimeTheTabsComeOnScreen)
{
    SettingsHarness h;
    h.view();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        h.harness.log.calls.clear();
        h.open();
        EXPECT_EQ(h.harness.log.calls, kRefreshes);
        h.harness.log.calls.clear();
        h.view().setCurrentTab(SettingsView::Tab::keyboard);
        h.settle();
        EXPECT_TRUE(h.harness.log.calls.isEmpty()) << "another tab is no new showing";
        h.close();
    }
}

// Five tabs in this order, each with an icon; the window title is the tab's name followed by the
// window's name, and a reopened window starts at General again.
TEST(SettingsView, OpensAtGeneralAndTheWindowIsTitledAfterTheTab)
{
    SettingsHarness h;
    SettingsView& view = h.open();
    EXPECT_EQ(view.currentTab(), SettingsView::Tab::general);
    EXPECT_EQ(h.frame->windowTitle(), QStringLiteral("General — Quillfern Settings"));
    const QStringList titles = {QStringLiteral("General"), QStringLiteral("Screenshots"), QStringLiteral("Popup"),
                                QStringLiteral("Keyboard"), QStringLiteral("Intelligence")};
    ASSERT_EQ(view.tabs()->count(), titles.size());
    for (int index = 0; index < titles.size(); ++index) {
        EXPECT_EQ(view.tabs()->tabText(index), titles[index]);
        EXPECT_FALSE(view.tabs()->tabIcon(index).isNull());
        view.tabs()->setCurrentIndex(index);
        EXPECT_EQ(h.frame->windowTitle(), titles[index] + QStringLiteral(" — Quillfern Settings"));
    }
    h.close();
    h.open();
    EXPECT_EQ(view.currentTab(), SettingsView::Tab::general);
    EXPECT_EQ(h.frame->windowTitle(), QStringLiteral("General — Quillfern Settings"));
}

// A long status beside its label wraps in all the width the label leaves, not in a third of it.
TEST(SettingsForm, ALabelledRowsValueTakesTheRestOfTheRow)
{
    SettingsForm form;
    SettingsForm::Section* section = form.addSection();
    // A status long enough to wrap onto several lines.
    auto* value = new QLabel(QStringLiteral("Quillfern can’t watch this folder right now because the disk it is on "
                                            "isn’t connected. Connect it again, or choose another folder."));
    value->setWordWrap(true);
    auto* label = new QLabel(QStringLiteral("Status"));
    section->addRow(SettingsForm::labelledRow(label, value));
    form.show();
    QCoreApplication::processEvents();
    const int rowWidth = value->parentWidget()->width();
    // The value may fall short of the rest of the row by at most 12 pixels, and with that width it
    // takes no more than four lines.
    EXPECT_GE(value->width(), rowWidth - label->width() - 12) << "row " << rowWidth << ", label " << label->width();
    EXPECT_LE(value->height(), 4 * value->fontMetrics().lineSpacing()) << "it wraps in few lines";
}

// The window's minimum and maximum sizes are equal, so the user can't resize it; the size changes
// only as the current pane's height changes, smaller for Intelligence.
TEST(SettingsView, TheWindowIsAsTallAsTheChosenPaneAndKeepsItsSize)
{
    SettingsHarness h;
    SettingsView& view = h.open();
    const QSize general = h.frame->size();
    EXPECT_EQ(h.frame->minimumSize(), h.frame->maximumSize()) << "the window cannot be resized";
    EXPECT_GE(general.width(), 540);
    view.setCurrentTab(SettingsView::Tab::intelligence);
    h.settle();
    EXPECT_LT(h.frame->height(), general.height());
    EXPECT_EQ(h.frame->minimumSize(), h.frame->maximumSize());

    // A pane that grows takes the window with it: the second footer line of the naming section.
    view.setCurrentTab(SettingsView::Tab::general);
    h.settle();
    // Suggested naming adds a second footer line to the naming section, so the General pane and
    // the window grow past their first height.
    h.model().setScreenshotNaming(ScreenshotNaming::suggested);
    h.settle();
    EXPECT_GT(h.frame->height(), general.height());
}

// An error set while the window is closed waits; opening shows it in a window-modal alert on the
// frame.
TEST(SettingsView, AnErrorSetWhileClosedShowsOnOpeningAndDismissingItClearsIt)
{
    SettingsHarness h;
    h.view();
    // Texts that look like markup are the model's words and show as they are.
    h.model().setSettingsError(ScopedError::make(QStringLiteral("Couldn’t <b>Do</b> It"), QStringLiteral("Try <i>again</i>.")));
    h.settle();
    EXPECT_EQ(h.view().errorAlert(), nullptr) << "nothing shows while the window is closed";

    h.open();
    QMessageBox* alert = h.view().errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->parentWidget(), h.frame.get());
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn’t <b>Do</b> It"));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Try <i>again</i>."));
    // The informative text sits in a label of its own, which is also checked for plain text, so
    // the markup shows as written.
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        if (label->text() == alert->informativeText()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("OK"));

    // OK clears the model's error, and the view at once has no alert.
    alert->buttons().front()->click();
    EXPECT_FALSE(h.model().settingsError().has_value());
    EXPECT_EQ(h.view().errorAlert(), nullptr);
    // An error right after, before the closed alert is gone, gets an alert of its own.
    h.model().setSettingsError(ScopedError::make(QStringLiteral("Next"), QStringLiteral("Again.")));
    h.harness.settle();
    ASSERT_NE(h.view().errorAlert(), nullptr);
    EXPECT_TRUE(h.view().errorAlert()->isVisible());
    EXPECT_EQ(h.view().errorAlert()->text(), QStringLiteral("Next"));
}

TEST(SettingsView, ANewerErrorReplacesTheTextsAndAnErrorTheModelDropsClosesTheAlert)
{
    SettingsHarness h;
    h.open();
    h.model().setSettingsError(ScopedError::make(QStringLiteral("First"), QStringLiteral("One.")));
    h.settle();
    QMessageBox* alert = h.view().errorAlert();
    ASSERT_NE(alert, nullptr);
    // A newer error reuses the same alert with the new texts and leaves the window title alone.
    h.model().setSettingsError(ScopedError::make(QStringLiteral("Second"), QStringLiteral("Two.")));
    h.settle();
    EXPECT_EQ(h.view().errorAlert(), alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Second"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Two."));
    EXPECT_EQ(h.frame->windowTitle(), QStringLiteral("General — Quillfern Settings"));

    // When the model drops the error, the alert goes; the same texts set again count as a new
    // error.
    h.model().setSettingsError(std::nullopt);
    h.settle();
    EXPECT_EQ(h.view().errorAlert(), nullptr);
    // The same texts reported again are a new error, shown again.
    h.model().setSettingsError(ScopedError::make(QStringLiteral("Second"), QStringLiteral("Two.")));
    h.settle();
    ASSERT_NE(h.view().errorAlert(), nullptr);
    // Closing the window dismisses its alert, which clears the model's error.
    h.close();
    EXPECT_FALSE(h.model().settingsError().has_value()) << "closing the window dismisses its alert";
}

// Starts the Keyboard pane's recorder with a click.
ShortcutRecorder& startRecording(SettingsHarness& h)
{
    h.view().setCurrentTab(SettingsView::Tab::keyboard);
    h.settle();
    ShortcutRecorder& recorder = *h.view().keyboardPane()->recorder();
    recorder.buttons()->toggleButton()->click();
    h.settle();
    return recorder;
}

TEST(SettingsView, LeavingTheKeyboardTabOrClosingWhileRecordingResumesTheHotKeysSilently)
{
    // Both ways of stopping are tried, each on a fresh harness.
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "closing" : "another tab");
        SettingsHarness h;
        h.open();
        std::vector<bool> suspensions;
        // Records each suspend call, so the test can check there is exactly one suspend and one
        // resume, in that order.
        h.harness.hotKeys->onSetSuspended = [&](bool suspended) { suspensions.push_back(suspended); };
        ShortcutRecorder& recorder = startRecording(h);
        ASSERT_TRUE(recorder.isRecording());
        EXPECT_TRUE(h.harness.hotKeys->suspended);
        h.harness.announcer.announcements.clear();

        // Either way, recording stops, the hot keys are resumed, and nothing is announced.
        if (closes)
            h.close();
        else
            h.view().setCurrentTab(SettingsView::Tab::general);
        h.settle();
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(suspensions, (std::vector<bool>{true, false}));
        EXPECT_FALSE(h.harness.hotKeys->suspended);
        EXPECT_TRUE(h.harness.announcer.announcements.isEmpty());
    }
}

TEST(SettingsView, AFailureToSuspendTheHotKeysShowsUnderTheRecorder)
{
    SettingsHarness h;
    h.open();
    // Every call that suspends the hot keys throws a registration failure for this chord.
    h.harness.hotKeys->onSetSuspended = [](bool) {
        throw GlobalHotKeyError::registrationFailed(QStringLiteral("Super+Ctrl+Shift+B"), 1);
    };
    ShortcutRecorder& recorder = startRecording(h);
    // The failure becomes the model's hot-key error, shown under the recorder, while recording
    // goes on.
    EXPECT_TRUE(recorder.isRecording()) << "nothing else is undone";
    EXPECT_EQ(h.model().hotKeyError(), QStringLiteral("Quillfern couldn’t use Super+Ctrl+Shift+B. Choose a different shortcut."));
    SettingsLabel* error = h.view().keyboardPane()->hotKeyErrorLabel();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), *h.model().hotKeyError());
    h.saveWindow(QStringLiteral("keyboard-hotkey-error"));
}

TEST(SettingsView, PicturesOfEachPaneAndTheRecorderAtWork)
{
    SettingsHarness h;
    // A watched folder with a watching status, so the Screenshots picture shows a folder and its
    // status.
    h.model().setWatchFolderURL(QUrl::fromLocalFile(h.harness.records.folder()));
    h.model().setWatcherStatus(WatcherStatus::watching);
    SettingsView& view = h.open();
    const QString names[] = {QStringLiteral("general"), QStringLiteral("screenshots"), QStringLiteral("popup"),
                             QStringLiteral("keyboard"), QStringLiteral("intelligence")};
    for (int index = 0; index < view.tabs()->count(); ++index) {
        view.tabs()->setCurrentIndex(index);
        h.saveWindow(names[index]);
    }
    ShortcutRecorder& recorder = startRecording(h);
    h.saveWindow(QStringLiteral("keyboard-recording"));
    // An Alt+A chord typed while recording leaves the recorder holding a rejection, pictured next.
    typeX11Chord(recorder.buttons()->toggleButton(), X11Keys::a, Qt::AltModifier);
    h.saveWindow(QStringLiteral("keyboard-rejection"));
    EXPECT_TRUE(recorder.rejection().has_value());
}


TEST(SettingsView, AFailedPreferenceWriteShowsAtTheTopWithItsReasonUntilAWriteSucceeds)
{
    SettingsHarness h;
    // The configuration folder's place is taken by a file, as by a folder another user owns: the
    // settings file cannot be written.
    const QString config = h.harness.records.folder() + QStringLiteral("/config");
    // An empty file made where the configuration folder would be.
    QFile blocker(config);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppModelDependencies dependencies = h.harness.dependencies();
    // A store whose file lies under that blocked path replaces the default; make rebuilds the
    // model with it.
    dependencies.defaults =
        std::make_shared<JsonPreferenceStore>(config + QStringLiteral("/Quillfern/preferences.json"), &h.harness.runner);
    h.harness.make(std::move(dependencies));
    SettingsView& view = h.open();
    EXPECT_FALSE(view.writeFailureLine()->isVisible());

    h.model().setShowsDeleteImmediately(true);
    // The store answers at once; the write comes later, off the window's thread.
    EXPECT_EQ(h.model().dependencies().defaults->boolValue(QStringLiteral("quillfern.delete-immediately-command")), true);
    EXPECT_FALSE(view.writeFailureLine()->isVisible());
    // The failure shows only once the deferred write has run during the settle, as one plain-text
    // line naming the blocked path.
    h.settle();
    QLabel* line = view.writeFailureLine();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Settings can’t be saved"))) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(config)) << line->text().toStdString();
    h.saveWindow(QStringLiteral("general-preferences-not-saved"));

    // With the blocking file gone, the next change writes successfully and the line hides again.
    ASSERT_TRUE(QFile::remove(config));
    h.model().setShowsDeleteImmediately(false);
    h.settle();
    EXPECT_FALSE(view.writeFailureLine()->isVisible());
}

} // namespace
} // namespace quillfern
