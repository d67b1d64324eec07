// Move and Rename and the folder choice with dialogs that answer later: the model waits for nothing,
// keeps the screenshot held until the answer comes, and takes the answer of the desktop portal's
// dialog as the program is wired (the live panel and picker on a private bus where the test plays
// the portal).

#include "model/AppModel.h"

#include "platform/LiveFolderPicker.h"
#include "platform/LiveSavePanel.h"
#include "support/ChildTestRun.h"
#include "support/FakeDesktopPortal.h"
#include "support/FileDialogOnScreen.h"
#include "support/ModelHarness.h"
#include "support/OneScreenshotModel.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;

class AppModelFileDialogsTest : public testing::OneScreenshotModel {
protected:
    QTemporaryDir elsewhere;
};

// The panel stays open across turns of the loop: the screenshot is held all along, and a second
// Move and Rename of it (which closes the first panel) keeps it held for the second.
TEST_F(AppModelFileDialogsTest, MoveAndRenameHoldsTheScreenshotUntilThePanelAnswers)
{
    AppModel& model = started();
    h.savePanel->holds = true;
    model.moveAndRename(id);
    h.settle();
    EXPECT_TRUE(model.protectedItems().contains(id)) << "held while the panel is open";

    model.moveAndRename(id);
    h.settle();
    ASSERT_EQ(h.savePanel->requests.size(), 2u);
    EXPECT_TRUE(model.protectedItems().contains(id)) << "the first panel's cancel let go of the second's screenshot";
    EXPECT_FALSE(model.inboxError());

    h.savePanel->answer = QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("Moved.png")));
    h.savePanel->close();
    h.settle();
    EXPECT_FALSE(model.protectedItems().contains(id));
    EXPECT_EQ(item().url, *h.savePanel->answer);
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("Moved.png"))));
    EXPECT_EQ(item().state, ScreenshotItem::State::permanent);
}

class AppModelPortalTest : public AppModelFileDialogsTest {
protected:
    void SetUp() override
    {
        QString error;
        if (!buses.start(&error))
            GTEST_SKIP() << "no private D-Bus daemon: " << error.toStdString();
        ASSERT_TRUE(buses.servePortal());
    }

    PortalBus buses;
    FakeDesktopPortal& portal = buses.portal;
};

// The live save panel asks the portal; the place chosen there is where the screenshot goes, and a
// place that is not on this computer moves nothing.
TEST_F(AppModelPortalTest, MoveAndRenameTakesThePlaceChosenInThePortalsDialog)
{
    AppModel& model = started([&](AppModelDependencies& d) { d.savePanel = std::make_shared<LiveSavePanel>(buses.bus()); });
    model.moveAndRename(id);
    ASSERT_TRUE(waitUntil([&] { return !portal.calls.empty(); }));
    EXPECT_EQ(portal.calls.back().options.value(QStringLiteral("current_name")).toString(), QStringLiteral("Shot.png"));
    EXPECT_TRUE(model.protectedItems().contains(id));

    const QUrl moved = QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("Invoice.png")));
    portal.respond(0, {moved.toString()});
    // The answer comes over the bus; the move then runs on the model's loop and runner.
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return !model.protectedItems().contains(id);
    }));
    EXPECT_EQ(item().url, moved);
    EXPECT_TRUE(QFile::exists(moved.toLocalFile()));
    EXPECT_FALSE(QFile::exists(shot.toLocalFile()));
    EXPECT_FALSE(model.inboxError());
}

// The live folder picker asks the portal for a folder, starting at the watched one; the folder
// chosen there is watched from then on; a cancel changes nothing.
TEST_F(AppModelPortalTest, TheFolderChoiceTakesTheFolderChosenInThePortalsDialog)
{
    AppModel& model = started([&](AppModelDependencies& d) { d.folderPicker = std::make_shared<LiveFolderPicker>(buses.bus()); });
    const QUrl before = *model.watchFolderURL();
    bool closed = false;
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings, [&] { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == 1; }));
    EXPECT_EQ(portal.calls.back().method, QStringLiteral("OpenFile"));
    EXPECT_EQ(portal.calls.back().options.value(QStringLiteral("current_folder")).toByteArray(),
              QFile::encodeName(before.toLocalFile()) + QByteArray(1, '\0'));
    portal.respond(1);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(model.watchFolderURL(), before);
    EXPECT_TRUE(h.watchFolderStore->saved.empty());

    closed = false;
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings, [&] { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == 2; }));
    portal.respond(0, {QUrl::fromLocalFile(elsewhere.path()).toString()});
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    h.settle();
    EXPECT_EQ(h.watchFolderStore->saved, std::vector<QUrl>{QUrl::fromLocalFile(QDir::cleanPath(elsewhere.path()))});
}

// A portal that takes the request and never answers it leaves no dialog the person can use: the
// next choice closes that request and asks anew, and the one who asked first hears it is over.
TEST_F(AppModelPortalTest, AChoiceThePortalNeverAnswersIsAskedAnew)
{
    AppModel& model = started([&](AppModelDependencies& d) { d.folderPicker = std::make_shared<LiveFolderPicker>(buses.bus()); });
    int firstClosed = 0;
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings, [&] { ++firstClosed; });
    ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == 1; }));
    const QString stale = portal.calls.back().handle;

    bool closed = false;
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings, [&] { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == 2 && portal.closed.contains(stale); }))
        << "Choose did nothing while the first request stood";
    EXPECT_EQ(firstClosed, 1);

    portal.respond(0, {QUrl::fromLocalFile(elsewhere.path()).toString()});
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    h.settle();
    EXPECT_EQ(h.watchFolderStore->saved, std::vector<QUrl>{QUrl::fromLocalFile(QDir::cleanPath(elsewhere.path()))});
    EXPECT_EQ(firstClosed, 1);
}

// Move and Rename and the folder choice as the program runs them where no portal runs: the model
// opens our own dialog on a real X server, and the person's keys and clicks come through XTest.
// Return on a folder of the list only opens it, and a name already taken is refused in the dialog,
// which keeps what was typed; the screenshot moves once the person picks a free name.
TEST_F(AppModelFileDialogsTest, OwnDialogX11Child)
{
    if (qgetenv("QF_MODEL_FILE_DIALOG_X11_ROLE") != "dialog")
        GTEST_SKIP() << "helper of the X11 Move and Rename test";
    auto panel = std::make_shared<LiveSavePanel>(&testing::noPortalBus);
    auto picker = std::make_shared<LiveFolderPicker>(&testing::noPortalBus);
    AppModel& model = started([&](AppModelDependencies& d) {
        d.savePanel = panel;
        d.folderPicker = picker;
    });
    ASSERT_TRUE(QDir().mkpath(folder.path + QStringLiteral("/Receipts")));
    {
        QFile taken(folder.path + QStringLiteral("/Receipts/Taken.png"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    const auto settled = [&](const std::function<bool()>& condition, int timeoutMs = testing::kLastGuardMs) {
        return testing::waitOnScreen(
            [&] {
                h.settle();
                return condition();
            },
            timeoutMs);
    };

    model.moveAndRename(id);
    testing::FileDialogOnScreen screen;
    ASSERT_TRUE(settled([&] { return panel->dialog().ownDialog() != nullptr; }));
    ASSERT_TRUE(screen.take(panel->dialog().ownDialog()));
    ASSERT_TRUE(screen.clickRow(QStringLiteral("Receipts")));
    screen.key(XKB_KEY_Return);
    ASSERT_TRUE(settled([&] { return !screen.dialog || screen.dialog->folder() == folder.path + QStringLiteral("/Receipts"); }));
    ASSERT_TRUE(screen.settled());
    h.settle();
    EXPECT_EQ(item().url, shot) << "Return on the folder moved the screenshot into it";
    EXPECT_TRUE(QFile::exists(shot.toLocalFile()));
    ASSERT_TRUE(screen.dialog);
    EXPECT_TRUE(model.protectedItems().contains(id));

    // A name taken in Receipts: the dialog says so and stays, with the name.
    QLineEdit* name = screen.field("fileNameEdit");
    ASSERT_TRUE(screen.retype(name, QStringLiteral("Taken")));
    screen.key(XKB_KEY_Return);
    ASSERT_TRUE(settled([&] { return !screen.dialog || !screen.dialog->refusal().isEmpty(); }));
    ASSERT_TRUE(screen.dialog) << "the dialog closed, and with it the name typed";
    EXPECT_TRUE(screen.dialog->refusal().contains(QStringLiteral("already exists")));
    EXPECT_EQ(name->text(), QStringLiteral("Taken"));
    h.settle();
    EXPECT_EQ(item().url, shot);
    EXPECT_FALSE(model.inboxError());
    screen.save(QStringLiteral("move-and-rename-refused-taken"));

    ASSERT_TRUE(screen.retype(name, QStringLiteral("Invoice")));
    screen.click(screen.acceptButton());
    ASSERT_TRUE(settled([&] { return !model.protectedItems().contains(id); }));
    EXPECT_EQ(item().url, QUrl::fromLocalFile(folder.path + QStringLiteral("/Receipts/Invoice.png")));
    EXPECT_TRUE(QFile::exists(folder.path + QStringLiteral("/Receipts/Invoice.png")));
    EXPECT_FALSE(model.inboxError());

    // Settings > Choose…: Return on a folder opens it; the watched folder stays until Choose.
    bool closed = false;
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings, [&] { closed = true; });
    testing::FileDialogOnScreen chooser;
    ASSERT_TRUE(settled([&] { return picker->dialog().ownDialog() != nullptr; }));
    ASSERT_TRUE(chooser.take(picker->dialog().ownDialog()));
    ASSERT_TRUE(chooser.clickRow(QStringLiteral("Receipts")));
    chooser.key(XKB_KEY_Return);
    ASSERT_TRUE(settled([&] { return closed || chooser.dialog->folder() == folder.path + QStringLiteral("/Receipts"); }, 15000))
        << "shown: " << chooser.dialog->folder().toStdString() << ", focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    ASSERT_TRUE(chooser.settled());
    h.settle();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(h.watchFolderStore->saved.empty()) << "Return made Receipts the watched folder";
    chooser.click(chooser.acceptButton());
    ASSERT_TRUE(settled([&] { return closed; }));
    h.settle();
    EXPECT_EQ(h.watchFolderStore->saved, std::vector<QUrl>{QUrl::fromLocalFile(folder.path + QStringLiteral("/Receipts"))});
}

TEST_F(AppModelFileDialogsTest, OwnDialogTakesOnlyWhatThePersonMeantOnARealDisplay)
{
    XvfbServer server{{.screen = "1024x768x24", .windowManager = true}};
    if (!server.isRunning())
        GTEST_SKIP() << "Xvfb could not start: " << server.failure().toStdString();
    ASSERT_TRUE(server.hasWindowManager());
    testing::runChildTest(server, "QF_MODEL_FILE_DIALOG_X11_ROLE", "dialog",
                          QStringLiteral("AppModelFileDialogsTest.OwnDialogX11Child"));
}

} // namespace
} // namespace quillfern
