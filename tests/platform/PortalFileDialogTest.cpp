// The save panel and the folder picker as the program wires them: the desktop portal's dialog when a
// portal runs on the session bus, our own dialog when none does. The bus is a private one of the
// test's, on which the test plays the portal.

#include "platform/DesktopFileDialog.h"
#include "platform/FileBrowserDialog.h"
#include "platform/LiveFolderPicker.h"
#include "platform/LiveSavePanel.h"
#include "platform/PortalFileChooser.h"
#include "support/Artifacts.h"
#include "support/FakeDesktopPortal.h"

#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillfern;

namespace {

using Route = DesktopFileDialog::Route;

class PortalFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        if (!buses.start(&error))
            GTEST_SKIP() << "no private D-Bus daemon: " << error.toStdString();
        ASSERT_TRUE(folder.isValid());
    }

    // Runs the portal on the bus.
    void servePortal() { ASSERT_TRUE(buses.servePortal()); }
    std::function<QDBusConnection()> bus() { return buses.bus(); }
    SavePanel::Request moveRequest() const
    {
        return {QStringLiteral("Move and Rename Screenshot"), QStringLiteral("Move"),
                QStringLiteral("The screenshot will be kept permanently at the location you choose."),
                {QStringLiteral("image/png")}, QStringLiteral("Shot 1.png"), QUrl::fromLocalFile(folder.path())};
    }
    bool waitForCalls(std::size_t count)
    {
        return waitUntil([&] { return portal.calls.size() >= count; });
    }

    PortalBus buses;
    PrivateBusPeers& peers = buses.peers;
    FakeDesktopPortal& portal = buses.portal;
    QTemporaryDir folder;
};

QString documentStorePath()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/") + QString::number(getuid());
    return runtime + QStringLiteral("/doc/1a2b3c/Shot.png");
}

// Move and Rename asks the portal for a place with the file's name and folder, and takes what the
// person answers there; our own dialog never opens.
TEST_F(PortalFileDialogTest, TheSavePanelAsksThePortalAndTakesItsAnswer)
{
    servePortal();
    struct Case {
        const char* name;
        uint response;
        QStringList uris;
        std::optional<QUrl> answer;
    };
    const QUrl moved = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Kept/Invoice.png")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Kept"))));
    const Case cases[] = {
        {"chosen", 0, {moved.toString()}, moved},
        {"chosen, with a path to tidy", 0, {QUrl::fromLocalFile(folder.path() + QStringLiteral("/Kept/./Invoice.png")).toString()}, moved},
        {"cancelled by the person", 1, {}, std::nullopt},
        {"ended another way", 2, {}, std::nullopt},
        {"success without a place", 0, {}, std::nullopt},
    };
    LiveSavePanel panel(bus());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = portal.calls.size();
        bool answered = false;
        std::optional<QUrl> answer;
        panel.run(moveRequest(), [&](std::optional<QUrl> url) {
            answered = true;
            answer = url;
        });
        ASSERT_TRUE(waitForCalls(before + 1));
        EXPECT_EQ(panel.dialog().route(), Route::portal);
        EXPECT_FALSE(answered) << "the person has not answered yet";
        const FakeDesktopPortal::Call& call = portal.calls.back();
        EXPECT_EQ(call.method, QStringLiteral("SaveFile"));
        EXPECT_EQ(call.title, QStringLiteral("Move and Rename Screenshot"));
        EXPECT_EQ(call.options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Move"));
        EXPECT_EQ(call.options.value(QStringLiteral("current_name")).toString(), QStringLiteral("Shot 1.png"));
        EXPECT_EQ(call.options.value(QStringLiteral("current_folder")).toByteArray(),
                  QFile::encodeName(folder.path()) + QByteArray(1, '\0'));
        EXPECT_TRUE(call.options.value(QStringLiteral("modal")).toBool());
        EXPECT_TRUE(call.handle.endsWith(QLatin1Char('/') + call.options.value(QStringLiteral("handle_token")).toString()));
        // Under the offscreen platform there is no X11 window to name.
        EXPECT_EQ(call.parentWindow, QString());

        portal.respond(c.response, c.uris);
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(panel.dialog().route(), Route::none);
        EXPECT_FALSE(panel.dialog().ownDialog());
    }
}

// A place the person cannot keep using is refused: our own dialog opens on the screenshot's folder
// and says why, and the person chooses again or cancels there.
TEST_F(PortalFileDialogTest, APlaceThatIsNotAFolderOnThisComputerIsRefusedAndOurDialogSaysWhy)
{
    servePortal();
    const QString refused[] = {
        QStringLiteral("smb://server/share/Shot.png"),
        QStringLiteral("sftp://host/home/me/Shot.png"),
        QStringLiteral("file://otherhost/home/me/Shot.png"),
        // The document portal's per-session copy, which is gone after a logout.
        QUrl::fromLocalFile(documentStorePath()).toString(),
    };
    LiveSavePanel panel(bus());
    for (const QString& uri : refused) {
        SCOPED_TRACE(uri.toStdString());
        bool answered = false;
        std::optional<QUrl> answer;
        panel.run(moveRequest(), [&](std::optional<QUrl> url) {
            answered = true;
            answer = url;
        });
        ASSERT_TRUE(waitForCalls(1));
        ASSERT_TRUE(waitUntil([&] { return panel.dialog().route() == Route::portal; }));
        portal.respond(0, {uri});
        ASSERT_TRUE(waitUntil([&] { return panel.dialog().route() == Route::own; }));
        EXPECT_FALSE(answered);
        FileBrowserDialog* dialog = panel.dialog().ownDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog->folder(), QDir::cleanPath(folder.path()));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("message"));
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->text().startsWith(DesktopFileDialog::refusalText(QUrl(uri)))) << message->text().toStdString();
        EXPECT_TRUE(message->text().endsWith(moveRequest().message));
        if (uri.startsWith(QLatin1String("smb:"))) {
            EXPECT_TRUE(quillfern::testing::saveArtifact(dialog->grab().toImage(), QStringLiteral("save-panel"),
                                                         QStringLiteral("portal-place-refused")));
        }
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        EXPECT_EQ(answer, std::nullopt);
        portal.calls.clear();
    }
}

// What the portal's dialog gives is looked at before it is taken: a place that is not there (as a
// dialog gives for a name that is not text, under the stand-in name it shows), a name that is not
// text, a file where a folder is asked for, a name another file holds (the portal's dialog lets
// the person say Replace): our own dialog opens instead, says why, and nothing is answered yet.
TEST_F(PortalFileDialogTest, APlaceThatCannotBeTakenIsRefusedInOurDialogWithItsReason)
{
    servePortal();
    const QByteArray root = QFile::encodeName(QDir::cleanPath(folder.path()));
    ASSERT_EQ(::mkdir((root + "/Caf\xe9").constData(), 0700), 0);
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Kept"))));
    for (const char* name : {"Taken.png", "Kept/Notes.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString base = QUrl::fromLocalFile(folder.path()).toString(QUrl::FullyEncoded);
    enum class Asks { save, folderOnly };
    struct Case {
        const char* name;
        Asks asks;
        QString uri;
        // A piece of the reason shown; empty: the place is taken.
        QString reason;
    };
    const Case cases[] = {
        {"a folder not there", Asks::save, base + QStringLiteral("/Nope/Shot.png"), QStringLiteral("doesn’t exist")},
        {"the stand-in name of a name not text", Asks::save,
         base + QStringLiteral("/Caf%EF%BF%BD%20(invalid%20encoding)/Shot.png"), QStringLiteral("doesn’t exist")},
        {"a folder whose name is not text", Asks::save, base + QStringLiteral("/Caf%E9/Shot.png"),
         QStringLiteral("isn’t readable text")},
        {"a name another file holds", Asks::save, base + QStringLiteral("/Taken.png"), QStringLiteral("already exists")},
        {"a free name", Asks::save, base + QStringLiteral("/Kept/Invoice.png"), {}},
        {"a folder not there", Asks::folderOnly, base + QStringLiteral("/Nope"), QStringLiteral("doesn’t exist")},
        {"a folder whose name is not text", Asks::folderOnly, base + QStringLiteral("/Caf%E9"), QStringLiteral("isn’t readable text")},
        {"a file", Asks::folderOnly, base + QStringLiteral("/Kept/Notes.txt"), QStringLiteral("is a file")},
        {"a folder", Asks::folderOnly, base + QStringLiteral("/Kept"), {}},
    };
    LiveSavePanel panel(bus());
    LiveFolderPicker picker(bus());
    const FolderPicker::Request folderRequest{QStringLiteral("Choose Screenshot Folder"), QStringLiteral("Watched."),
                                              QStringLiteral("Choose"), QUrl::fromLocalFile(folder.path())};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(c.asks == Asks::save ? " (save)" : " (folder)"));
        const DesktopFileDialog& dialog = c.asks == Asks::save ? panel.dialog() : picker.dialog();
        bool answered = false;
        std::optional<QUrl> answer;
        const auto take = [&](std::optional<QUrl> url) {
            answered = true;
            answer = url;
        };
        if (c.asks == Asks::save)
            panel.run(moveRequest(), take);
        else
            picker.chooseFolder(folderRequest, take);
        ASSERT_TRUE(waitForCalls(1));
        ASSERT_TRUE(waitUntil([&] { return dialog.route() == Route::portal; }));
        portal.respond(0, {c.uri});
        ASSERT_TRUE(waitUntil([&] { return answered || dialog.route() == Route::own; }));
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(answered);
            EXPECT_EQ(answer, QUrl(c.uri));
        } else {
            ASSERT_FALSE(answered) << "taken: " << answer.value_or(QUrl()).toString().toStdString();
            FileBrowserDialog* own = dialog.ownDialog();
            ASSERT_TRUE(own);
            const QString message = own->findChild<QLabel*>(QStringLiteral("message"))->text();
            EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
            own->reject();
            ASSERT_TRUE(waitUntil([&] { return answered; }));
            EXPECT_EQ(answer, std::nullopt);
        }
        portal.calls.clear();
    }
    EXPECT_EQ(QFile(folder.filePath(QStringLiteral("Taken.png"))).size(), 0);
}

// A portal whose OpenFile drops the start folder (its file chooser older than version 4) would open
// on recent files: the folder picker asked for a start folder opens our own dialog there, and asks
// the portal only without one. The save panel, whose start folder every version takes, asks it.
TEST_F(PortalFileDialogTest, APortalThatDropsTheStartFolderIsPassedOverForAFolderToStartIn)
{
    servePortal();
    portal.chooserVersion = 3;
    LiveFolderPicker picker(bus());
    FolderPicker::Request request{QStringLiteral("Choose Screenshot Folder"), QStringLiteral("Watched."),
                                  QStringLiteral("Choose"), QUrl::fromLocalFile(folder.path())};
    std::vector<std::optional<QUrl>> answers;
    picker.chooseFolder(request, [&](std::optional<QUrl> url) { answers.push_back(url); });
    ASSERT_TRUE(waitUntil([&] { return picker.dialog().route() == Route::own; }));
    EXPECT_TRUE(portal.calls.empty());
    ASSERT_TRUE(picker.dialog().ownDialog());
    EXPECT_EQ(picker.dialog().ownDialog()->folder(), QDir::cleanPath(folder.path()));
    picker.dialog().ownDialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));

    request.directory.reset();
    picker.chooseFolder(request, [&](std::optional<QUrl> url) { answers.push_back(url); });
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(picker.dialog().route(), Route::portal);
    portal.respond(1);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));

    LiveSavePanel panel(bus());
    panel.run(moveRequest(), [&](std::optional<QUrl> url) { answers.push_back(url); });
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(portal.calls.back().method, QStringLiteral("SaveFile"));
    portal.respond(1);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
}

// No portal, a portal that turns the request down, no bus at all: our own dialog opens, shown and
// not run, and its answer is the panel's.
TEST_F(PortalFileDialogTest, WithoutAWorkingPortalOurOwnDialogOpensWithoutWaiting)
{
    enum class Bus { noPortal, portalRefuses, notConnected };
    for (const Bus kind : {Bus::noPortal, Bus::portalRefuses, Bus::notConnected}) {
        SCOPED_TRACE(static_cast<int>(kind));
        if (kind == Bus::portalRefuses) {
            servePortal();
            portal.mode = FakeDesktopPortal::Mode::refuses;
        }
        LiveSavePanel panel(kind == Bus::notConnected ? std::function<QDBusConnection()>([] { return QDBusConnection(QStringLiteral("nowhere")); })
                                                      : bus());
        std::optional<QUrl> answer;
        bool answered = false;
        panel.run(moveRequest(), [&](std::optional<QUrl> url) {
            answered = true;
            answer = url;
        });
        ASSERT_TRUE(waitUntil([&] { return panel.dialog().route() == Route::own; }));
        EXPECT_EQ(portal.calls.size(), kind == Bus::portalRefuses ? 1u : 0u);
        FileBrowserDialog* dialog = panel.dialog().ownDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("message"))->text(), moveRequest().message);
        EXPECT_FALSE(answered);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        EXPECT_EQ(answer, QUrl::fromLocalFile(folder.filePath(QStringLiteral("Shot 1.png"))));
        portal.calls.clear();
    }
}

// A portal that takes a request and never answers holds nobody: asking again closes the open
// request, answers it with none and asks anew; the portal's own request object is closed.
TEST_F(PortalFileDialogTest, AskingAgainClosesARequestThePortalNeverAnswered)
{
    servePortal();
    LiveFolderPicker picker(bus());
    std::vector<std::optional<QUrl>> answers;
    const FolderPicker::Request request{QStringLiteral("Choose Screenshot Folder"),
                                        QStringLiteral("Quillfern will watch this folder for new screenshots."),
                                        QStringLiteral("Choose"), QUrl::fromLocalFile(folder.path())};
    picker.chooseFolder(request, [&](std::optional<QUrl> url) { answers.push_back(url); });
    ASSERT_TRUE(waitForCalls(1));
    const FakeDesktopPortal::Call first = portal.calls.front();
    EXPECT_EQ(first.method, QStringLiteral("OpenFile"));
    EXPECT_EQ(first.title, request.title);
    EXPECT_TRUE(first.options.value(QStringLiteral("directory")).toBool());
    EXPECT_FALSE(first.options.value(QStringLiteral("multiple")).toBool());
    EXPECT_EQ(first.options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Choose"));
    EXPECT_EQ(first.options.value(QStringLiteral("current_folder")).toByteArray(),
              QFile::encodeName(folder.path()) + QByteArray(1, '\0'));
    ASSERT_TRUE(waitUntil([&] { return picker.dialog().route() == Route::portal; }));

    picker.chooseFolder(request, [&](std::optional<QUrl> url) { answers.push_back(url); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::nullopt);
    ASSERT_TRUE(waitForCalls(2));
    ASSERT_TRUE(waitUntil([&] { return portal.closed.contains(first.handle); }));

    // A late answer to the first request is not taken for the second.
    const QString shots = folder.filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(shots));
    std::swap(portal.calls.front(), portal.calls.back());
    portal.respond(0, {QUrl::fromLocalFile(folder.filePath(QStringLiteral("Wrong"))).toString()});
    std::swap(portal.calls.front(), portal.calls.back());
    portal.respond(0, {QUrl::fromLocalFile(shots).toString()});
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1], QUrl::fromLocalFile(shots));
}

// A portal that never answers the call itself: the request fails within its time, so the person
// gets our own dialog instead of nothing.
TEST_F(PortalFileDialogTest, APortalThatNeverTakesTheRequestFailsInItsTime)
{
    servePortal();
    portal.mode = FakeDesktopPortal::Mode::hangs;
    PortalFileChooser chooser(*buses.client, std::chrono::milliseconds(100));
    std::optional<PortalFileChooser::Answer> answer;
    chooser.saveFile({}, {QStringLiteral("Title"), QStringLiteral("Move"), QStringLiteral("a.png"), folder.path()},
                     [&](const PortalFileChooser::Answer& given) { answer = given; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, PortalFileChooser::Answer::Kind::failed);
    EXPECT_FALSE(chooser.isOpen());
}

// A Response signal on the request's path from anyone but the portal is not its answer.
TEST_F(PortalFileDialogTest, AnAnswerFromAnotherSenderIsIgnored)
{
    servePortal();
    PortalFileChooser chooser(*buses.client);
    std::optional<PortalFileChooser::Answer> answer;
    chooser.saveFile({}, {QStringLiteral("Title"), QStringLiteral("Move"), QStringLiteral("a.png"), folder.path()},
                     [&](const PortalFileChooser::Answer& given) { answer = given; });
    ASSERT_TRUE(waitForCalls(1));
    QDBusConnection& stranger = peers.connect(QStringLiteral("stranger"));
    QVariantMap results;
    results.insert(QStringLiteral("uris"), QStringList{QStringLiteral("file:///etc/passwd")});
    QDBusMessage forged = QDBusMessage::createSignal(portal.calls.back().handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    forged << 0u << results;
    ASSERT_TRUE(peers.deliver(stranger, forged, *buses.client));
    EXPECT_FALSE(answer) << "the stranger's answer was taken";
    portal.respond(1);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, PortalFileChooser::Answer::Kind::cancelled);
}

} // namespace
