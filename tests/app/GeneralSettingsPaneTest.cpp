/*
 * Tests of Settings' General pane, each opened through SettingsHarness with its fake login-items
 * service, preference store and records. The login toggle and its notice follow the status the
 * model reads from the fake. The menu bar and naming choices write their preference keys. Clear
 * Inbox Records first asks in a window-modal box whose default and Escape button is the reject
 * button. The updates toggle is checked over the live update component, which writes to a
 * preference file in a temporary folder. All update tests share the program's single
 * SoftwareUpdateModel and put it back with resetSharedUpdateModel when done.
 */
#include "app/ClearInboxRecordsButton.h"
#include "app/GeneralSettingsPane.h"
#include "app/LoginItemStatusRow.h"
#include "app/LoginItemsSettingsButton.h"
#include "app/PopupNamingPicker.h"
#include "app/SettingsLabel.h"
#include "app/SoftwareUpdateModel.h"
#include "app/SoftwareUpdater.h"
#include "app/SoftwareUpdaterLiveFactory.h"
#include "platform/FirstThatFits.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/LiveSoftwareUpdateComponent.h"
#include "platform/SystemColor.h"
#include "platform/UpdateBundleKeys.h"
#include "support/FakeUpdateFeedSource.h"
#include "support/FakeUpdatePresenter.h"
#include "support/ManualMainLoop.h"
#include "support/RecordBuilder.h"
#include "support/SettingsHarness.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using Status = LoginItemService::Status;

// Opened anew, the Settings window starts at General, so the pane is returned without choosing a
// tab.
GeneralSettingsPane& openGeneral(SettingsHarness& h)
{
    h.open();
    return *h.view().generalPane();
}

TEST(GeneralSettingsPane, TheLoginToggleAndNoticeFollowTheLoginItemsStatus)
{
    struct Case {
        Status status;
        bool checked;
        const char* notice; // none: no notice
        // Whether the notice's button to the desktop's login settings shows.
        bool button;
    };
    const Case cases[] = {
        {Status::notRegistered, false, nullptr, false},
        {Status::enabled, true, nullptr, false},
        {Status::requiresApproval, true, "Waiting for your approval in your desktop’s startup applications.", true},
        {Status::notFound, false,
         "Opening at login isn’t available for this copy of Quillfern: its program file can’t be found. Reinstall "
         "Quillfern and try again.",
         false},
    };
    // One harness and pane serve every case in turn: each case sets the fake's status, has the
    // model read it again, and settles before checking.
    SettingsHarness h;
    GeneralSettingsPane& pane = openGeneral(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        h.harness.loginItems->currentStatus = c.status;
        h.model().refreshLoginItemStatus();
        h.settle();
        EXPECT_EQ(pane.loginToggle()->isChecked(), c.checked);
        LoginItemStatusRow* row = pane.loginStatusRow();
        // The row shows only for a status with a notice; notRegistered and enabled show none.
        EXPECT_EQ(row->isVisible(), c.notice != nullptr);
        if (c.notice) {
            EXPECT_EQ(row->notice()->text(), QString::fromUtf8(c.notice));
            EXPECT_EQ(row->settingsButton()->isVisible(), c.button);
        }
        if (c.status == Status::notFound)
            h.saveWindow(QStringLiteral("general-login-not-found"));
    }
    // The approval notice's button shows the person where login items are managed.
    h.harness.loginItems->currentStatus = Status::requiresApproval;
    h.model().refreshLoginItemStatus();
    h.settle();
    pane.loginStatusRow()->settingsButton()->click();
    EXPECT_EQ(h.harness.loginItems->settingsOpened, 1);
}

// The click asks the model to register. Comparing with launchesAtLogin rather than true makes the
// check hold whatever the registration did.
TEST(GeneralSettingsPane, TheLoginToggleShowsTheStatusTheModelReadsNotTheClick)
{
    SettingsHarness h;
    GeneralSettingsPane& pane = openGeneral(h);
    ASSERT_FALSE(pane.loginToggle()->isChecked());
    pane.loginToggle()->click();
    EXPECT_EQ(pane.loginToggle()->isChecked(), h.model().launchesAtLogin());
}

TEST(GeneralSettingsPane, AFailedRegistrationPutsTheToggleBackOffAndShowsTheAlert)
{
    SettingsHarness h;
    // The fake's registration fails with this error, so the click ends with the toggle off and the
    // alert shown.
    h.harness.loginItems->registerError = LoginItemError{QStringLiteral("The session refused it.")};
    GeneralSettingsPane& pane = openGeneral(h);
    pane.loginToggle()->click();
    h.settle();
    EXPECT_EQ(h.harness.loginItems->registrations, 1);
    EXPECT_FALSE(pane.loginToggle()->isChecked());
    QMessageBox* alert = h.view().errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn’t Turn On Launch at Login"));

    // Once it works, the toggle follows the registration on and off.
    QTest::keyClick(alert, Qt::Key_Escape);
    h.settle();
    h.harness.loginItems->registerError.reset();
    pane.loginToggle()->click();
    EXPECT_TRUE(pane.loginToggle()->isChecked());
    pane.loginToggle()->click();
    EXPECT_FALSE(pane.loginToggle()->isChecked());
    EXPECT_EQ(h.harness.loginItems->unregistrations, 1);
}

TEST(GeneralSettingsPane, TheMenuBarToggleChangesTheModelsSetting)
{
    SettingsHarness h;
    GeneralSettingsPane& pane = openGeneral(h);
    // On unless turned off. The click writes false both to the model and under the preference key.
    ASSERT_TRUE(pane.menuBarToggle()->isChecked());
    pane.menuBarToggle()->click();
    EXPECT_FALSE(h.model().menuBarEnabled());
    EXPECT_EQ(h.harness.preferences->boolValue(QStringLiteral("quillfern.menu-bar-enabled")), false);
    // A change from elsewhere shows without coming back as an edit.
    h.model().setMenuBarEnabled(true);
    h.settle();
    EXPECT_TRUE(pane.menuBarToggle()->isChecked());
}

TEST(GeneralSettingsPane, ClearInboxRecordsAsksFirstAndCancelKeepsEverything)
{
    SettingsHarness h;
    const QUrl file = h.harness.file(QStringLiteral("Shot.png"));
    // The record is written before the window opens, so the model has loaded it and the button is
    // enabled.
    h.harness.records.writeRecords({RecordBuilder().url(file)});
    GeneralSettingsPane& pane = openGeneral(h);
    ASSERT_EQ(h.model().items().size(), 1u);
    ASSERT_TRUE(pane.clearButton()->isEnabled());

    pane.clearButton()->click();
    QMessageBox* dialog = pane.clearDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(pane.isConfirmingClearRecords());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->text(), QStringLiteral("Clear Inbox Records?"));
    EXPECT_EQ(dialog->informativeText(),
              QStringLiteral("Quillfern forgets every screenshot in the Inbox, with its description and deletion "
                             "timer. The files stay where they are, and Temporary screenshots won’t be moved to Trash."));
    // The Clear Records button is found by its role, not by its position among the two.
    const QList<QAbstractButton*> buttons = dialog->buttons();
    ASSERT_EQ(buttons.size(), 2);
    QAbstractButton* clear = nullptr;
    for (QAbstractButton* button : buttons) {
        if (dialog->buttonRole(button) == QMessageBox::DestructiveRole)
            clear = button;
    }
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear Records"));
    // The button's text colour must be the system red resolved against the button's own palette.
    EXPECT_EQ(clear->palette().color(QPalette::ButtonText), resolvedColor(SystemColor::red, clear->palette()));
    // Default and Escape are the same button, and it has the reject role, so both keys cancel.
    EXPECT_EQ(dialog->escapeButton(), dialog->defaultButton());
    EXPECT_EQ(dialog->buttonRole(dialog->defaultButton()), QMessageBox::RejectRole);
    h.saveWindow(QStringLiteral("general-clear-dialog"));
    // The box alone is saved as a second picture, beside the whole window saved above.
    QImage picture = dialog->grab().toImage();
    saveArtifact(picture, QStringLiteral("settings"), QStringLiteral("general-clear-dialog-alert"));

    // Return takes Cancel, the default: it clears only on Clear Records once the person has moved
    // the focus there, as Return presses the focused button on this system (DialogReturnKeyTest).
    QTest::keyClick(dialog, Qt::Key_Return);
    h.settle();
    EXPECT_FALSE(pane.isConfirmingClearRecords());
    EXPECT_EQ(h.model().items().size(), 1u);

    // A second click opens a new box, which pane.clearDialog() returns, and Escape cancels it just
    // as Return did.
    pane.clearButton()->click();
    QTest::keyClick(pane.clearDialog(), Qt::Key_Escape);
    h.settle();
    EXPECT_FALSE(pane.isConfirmingClearRecords());
    EXPECT_EQ(h.model().items().size(), 1u);
}

TEST(GeneralSettingsPane, ClearRecordsEmptiesTheInboxAndLeavesTheFiles)
{
    SettingsHarness h;
    const QUrl file = h.harness.file(QStringLiteral("Shot.png"));
    {
        // A real file of three bytes is written, so the existence check after clearing sees that
        // the file was left where it was.
        QFile png(file.toLocalFile());
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write("png");
    }
    h.harness.records.writeRecords({RecordBuilder().url(file)});
    GeneralSettingsPane& pane = openGeneral(h);
    ASSERT_EQ(h.model().items().size(), 1u);

    pane.clearButton()->click();
    QMessageBox* dialog = pane.clearDialog();
    ASSERT_NE(dialog, nullptr);
    QAbstractButton* clear = nullptr;
    for (QAbstractButton* button : dialog->buttons()) {
        if (dialog->buttonRole(button) == QMessageBox::DestructiveRole)
            clear = button;
    }
    ASSERT_NE(clear, nullptr);
    clear->click();
    h.settle();
    EXPECT_TRUE(h.model().items().empty());
    EXPECT_TRUE(QFileInfo::exists(file.toLocalFile()));
    // With the inbox now empty, the button turns off.
    EXPECT_FALSE(pane.clearButton()->isEnabled());
}

TEST(GeneralSettingsPane, ClearInboxRecordsIsOffWhileTheInboxIsEmpty)
{
    SettingsHarness h;
    h.harness.records.writeRecords({RecordBuilder().url(h.harness.file(QStringLiteral("Shot.png")))});
    GeneralSettingsPane& pane = openGeneral(h);
    EXPECT_TRUE(pane.clearButton()->isEnabled());
    // The last record goes while the pane is shown.
    h.model().removeRecords({h.model().items().front().id});
    h.settle();
    EXPECT_FALSE(pane.clearButton()->isEnabled());
}

TEST(GeneralSettingsPane, TheNamingMenuChoosesAndTheFooterFollows)
{
    SettingsHarness h;
    GeneralSettingsPane& pane = openGeneral(h);
    PopupNamingPicker* picker = pane.namingPicker();
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("The original filename"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("The suggested filename"));
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("New screenshots keep"));
    EXPECT_FALSE(pane.suggestedNameFooterLine()->isVisible());

    // Down on the focused menu moves to the second item. The model and the preference change at
    // once, while the footer only shows after the settle.
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(h.model().screenshotNaming(), ScreenshotNaming::suggested);
    EXPECT_EQ(h.harness.preferences->stringValue(QStringLiteral("quillfern.popup-naming")), QStringLiteral("suggested"));
    h.settle();
    EXPECT_TRUE(pane.suggestedNameFooterLine()->isVisible());
    EXPECT_EQ(pane.suggestedNameFooterLine()->text(),
              QStringLiteral("If no suggested name is ready, the original filename is used."));

    // Up goes back to the original filename, which hides the footer again.
    QTest::keyClick(picker, Qt::Key_Up);
    h.settle();
    EXPECT_EQ(h.model().screenshotNaming(), ScreenshotNaming::original);
    EXPECT_FALSE(pane.suggestedNameFooterLine()->isVisible());
}

TEST(GeneralSettingsPane, TheNamingLabelGoesAboveTheMenuWhenBothDoNotFit)
{
    SettingsHarness h;
    GeneralSettingsPane& pane = openGeneral(h);
    // Page 0 of the naming row puts the label and the menu side by side; page 1 stacks the label
    // above the menu.
    EXPECT_EQ(pane.namingRow()->currentIndex(), 0);
    // A large text size: the label and the menu no longer fit side by side in the pane's width.
    QFont large = SettingsHarness::fixedFont();
    large.setPointSize(16);
    // The font set on the pane reaches its children, and the settle lets the layout measure again
    // and switch page.
    pane.setFont(large);
    h.settle();
    EXPECT_EQ(pane.namingRow()->currentIndex(), 1);
    EXPECT_EQ(pane.namingPicker()->currentIndex(), 0) << "the other form shows the same choice";
    h.saveWindow(QStringLiteral("general-naming-stacked"));
}

// Puts the program's one update model back as it was before any updater started.
void resetSharedUpdateModel()
{
    // Both actions are emptied and every flag is set false. The fixture's destructor calls this,
    // as does the test that drives the model alone.
    SoftwareUpdateModel& model = SoftwareUpdateModel::shared();
    model.setCheckForUpdatesAction({});
    model.setSetChecksForUpdatesAutomaticallyAction({});
    model.setAvailable(false);
    model.setCanCheckForUpdates(false);
    model.setChecksForUpdatesAutomatically(false);
}

// The program's update component over a preference file in a temporary folder, started behind
// the program's update model as the composition root starts it. By default it is the component the
// program itself makes from this build's settings; with a feed, one that carries a key and asks
// that feed. The model is the program's one, so it is emptied again afterwards.
class LiveUpdatesOverPreferenceFile {
public:
    // folder_ is declared before preferences_, and loop_ and preferences_ before updater_, so each
    // exists when the next is built from it. The keyed factory captures this and reaches those
    // members when it runs.
    explicit LiveUpdatesOverPreferenceFile(FakeUpdateFeedSource* feed = nullptr)
        : preferences_(std::make_shared<JsonPreferenceStore>(folder_.filePath(QStringLiteral("preferences.json"))))
        , updater_(SoftwareUpdateModel::shared(), loop_, feed ? keyedFactory(feed) : liveSoftwareUpdateComponentFactory(preferences_, {}))
    {
        // With a feed, starting runs the first check at once, which the fetch count in the
        // running-check test relies on.
        updater_.start();
    }
    // The shared model is reset in the destructor's body, before the updater and the loop are
    // destroyed.
    ~LiveUpdatesOverPreferenceFile() { resetSharedUpdateModel(); }

    // The automatic-check setting as the preference file holds it now.
    std::optional<bool> storedSetting() const
    {
        // A second store opened on the same path reads the file itself; nullopt means the key was
        // never written there.
        return JsonPreferenceStore(preferences_->filePath())
            .boolValue(QString::fromLatin1(LiveSoftwareUpdateComponent::kAutomaticChecksKey));
    }

    SoftwareUpdater& updater() { return updater_; }

private:
    // The component is built and started as the program builds it, but on the fixture's manual
    // loop and clock, with a fake presenter and a no-op URL opener.
    SoftwareUpdateComponentFactory keyedFactory(FakeUpdateFeedSource* feed)
    {
        return [this, feed](SoftwareUpdateComponent::Delegate& delegate) {
            LiveSoftwareUpdateComponent::Environment environment;
            environment.mainLoop = &loop_;
            environment.clock = &clock_;
            environment.preferences = preferences_.get();
            // The fixture keeps its feed to answer it; the component asks it through a forwarder.
            environment.feed = std::make_unique<ForwardingFeed>(*feed);
            environment.presenter = std::make_unique<FakeUpdatePresenter>();
            environment.openUrl = [](const QUrl&) {};
            // Version "1.0", build 1, the same as upToDateFeed's answer.
            environment.currentVersion = QStringLiteral("1.0");
            environment.currentBuild = 1;
            auto component = std::make_unique<LiveSoftwareUpdateComponent>(std::move(environment), delegate);
            component->start();
            return component;
        };
    }

    // The component takes ownership of its feed, so it gets this forwarder holding a reference,
    // and the test's own feed must outlive the fixture. Each test declares its feed before the
    // fixture, so the fixture is destroyed first.
    struct ForwardingFeed final : UpdateFeedSource {
        explicit ForwardingFeed(FakeUpdateFeedSource& to)
            : target(to)
        {
        }
        bool isConfigured() const override { return target.isConfigured(); }
        void fetch(std::function<void(Result)> done) override { target.fetch(std::move(done)); }
        FakeUpdateFeedSource& target;
    };

    QTemporaryDir folder_;
    ManualClock clock_;
    ManualMainLoop loop_{clock_};
    std::shared_ptr<JsonPreferenceStore> preferences_;
    SoftwareUpdater updater_;
};

// The feed answers each fetch at once with a verified release of the same version and build the
// keyed component reports as current.
FakeUpdateFeedSource upToDateFeed()
{
    FakeUpdateFeedSource feed;
    feed.answerAtOnce = FakeUpdateFeedSource::verified(
        {QStringLiteral("1.0"), 1, QUrl(QStringLiteral("https://quillfern.example/download.html")), {}});
    return feed;
}

// A build without the feed's key, as the program makes its update component from it: the toggle
// promises nothing (off, greyed out) and the footer says where updates come from instead.
TEST(GeneralSettingsPane, WithoutAnUpdateKeyTheToggleIsOffAndTheFooterNamesTheInstaller)
{
    if (bundle::kUpdatePublicKey[0] != '\0')
        GTEST_SKIP() << "this build was configured with an update key";
    LiveUpdatesOverPreferenceFile updates;
    // Even without a key, the component is made and started behind the model.
    ASSERT_NE(updates.updater().controller(), nullptr) << "the live program starts its component";
    SettingsHarness h;
    GeneralSettingsPane& pane = openGeneral(h);
    EXPECT_EQ(pane.updatesToggle()->text(), QStringLiteral("Automatically check for updates"));
    EXPECT_FALSE(pane.updatesToggle()->isChecked());
    EXPECT_FALSE(pane.updatesToggle()->isEnabled());
    EXPECT_FALSE(pane.updateChecksFooterLine()->isVisible()) << "no promise of daily checks";
    EXPECT_TRUE(pane.updatesFromInstallerFooterLine()->isVisible());
    // With no key, nothing is ever written to the preference file.
    EXPECT_EQ(updates.storedSetting(), std::nullopt);
    h.saveWindow(QStringLiteral("general-updates-unkeyed"));
}

TEST(GeneralSettingsPane, TheUpdatesToggleChangesTheSettingInThePreferenceFile)
{
    FakeUpdateFeedSource feed = upToDateFeed();
    LiveUpdatesOverPreferenceFile updates(&feed);
    SettingsHarness h;
    GeneralSettingsPane& pane = openGeneral(h);
    EXPECT_TRUE(pane.updatesToggle()->isChecked()) << "on unless turned off";
    EXPECT_TRUE(pane.updatesToggle()->isEnabled()) << "a component that can check";
    EXPECT_TRUE(pane.updateChecksFooterLine()->isVisible());
    EXPECT_FALSE(pane.updatesFromInstallerFooterLine()->isVisible());
    // The toggle shows on while the file holds no value.
    EXPECT_EQ(updates.storedSetting(), std::nullopt) << "the default is not written";

    // Each click flips the previous state, so the order false, then true, is the order in which
    // the file must hold the values.
    for (const bool checks : {false, true}) {
        SCOPED_TRACE(checks);
        pane.updatesToggle()->click();
        h.settle();
        EXPECT_EQ(updates.storedSetting(), checks);
        EXPECT_EQ(pane.updatesToggle()->isChecked(), checks);
    }
}

// A check under way keeps "Check for Updates…" disabled, not the toggle.
TEST(GeneralSettingsPane, TheUpdatesToggleStaysUsableWhileACheckRuns)
{
    FakeUpdateFeedSource feed; // keeps the request unanswered
    LiveUpdatesOverPreferenceFile updates(&feed);
    SettingsHarness h;
    GeneralSettingsPane& pane = openGeneral(h);
    // The start's fetch stays unanswered, so the model cannot start another check, yet the toggle
    // can still be clicked, and turning it off is written.
    ASSERT_EQ(feed.fetches, 1) << "the check at start runs";
    EXPECT_FALSE(SoftwareUpdateModel::shared().canCheckForUpdates());
    EXPECT_TRUE(pane.updatesToggle()->isEnabled());
    pane.updatesToggle()->click();
    h.settle();
    EXPECT_FALSE(pane.updatesToggle()->isChecked());
    EXPECT_EQ(updates.storedSetting(), false);
}

// The person's click reaches the model before the component, so the toggle never shows the old value
// while the component takes it.
TEST(GeneralSettingsPane, TheUpdatesToggleStoresTheValueInTheModelFirst)
{
    // No component here: the model's set action is replaced by one that records each call.
    SoftwareUpdateModel& model = SoftwareUpdateModel::shared();
    model.setAvailable(true);
    model.setChecksForUpdatesAutomatically(true);
    std::vector<std::pair<bool, bool>> calls; // the value sent, and the model's value then
    // Each call records the model's value at the moment the action runs, so a model already
    // updated shows the sent value twice.
    model.setSetChecksForUpdatesAutomaticallyAction([&](bool checks) { calls.emplace_back(checks, model.checksForUpdatesAutomatically()); });
    {
        SettingsHarness h;
        GeneralSettingsPane& pane = openGeneral(h);
        pane.updatesToggle()->click();
        h.settle();
        EXPECT_FALSE(pane.updatesToggle()->isChecked());
    }
    resetSharedUpdateModel();
    // One call, sending false, and the model already held false when it ran.
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

} // namespace
} // namespace quillfern
