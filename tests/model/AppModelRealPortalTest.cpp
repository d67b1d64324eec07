// Move and Rename and the folder choice through the desktop portal that a desktop runs:
// xdg-desktop-portal with its GTK backend on a session bus of the test's own, its dialogs on an X
// server of the test's own with a window manager. This test program runs again on that server under
// Qt's xcb platform with the model wired to the live panel and picker; a second X client plays the
// person, whose keys reach the portal's dialog through XTest as a keyboard's would.

#include "model/AppModel.h"

#include "platform/LiveFolderPicker.h"
#include "platform/LiveSavePanel.h"
#include "platform/PortalFileChooser.h"
#include "support/Artifacts.h"
#include "support/ChildTestRun.h"
#include "support/FileDialogOnScreen.h"
#include "support/ModelHarness.h"
#include "support/OneScreenshotModel.h"
#include "support/QtPrinting.h"
#include "support/RealDesktopPortal.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/X11TestClient.h"
#include "support/XvfbServer.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;

const char* const kRealPortalRole = "QF_REAL_PORTAL_ROLE";
const char* const kRealPortalBus = "QF_REAL_PORTAL_BUS";

void savePicture(const QImage& image, const char* name)
{
    EXPECT_TRUE(testing::saveArtifact(image, QStringLiteral("portal-file-dialog"), QString::fromLatin1(name))) << name;
}

// The person at the keyboard in front of the portal's dialogs.
class PortalDialogPerson {
public:
    explicit PortalDialogPerson(std::function<void()> settle)
        : person(qgetenv("DISPLAY"))
        , settle_(std::move(settle))
    {
        person.watchStructure(person.root());
    }

    // Waits, handling the model's work meanwhile, until `condition` holds.
    bool waitFor(const std::function<bool()>& condition)
    {
        return person.waitUntil([&] {
            settle_();
            return condition();
        });
    }

    // Whether the keyboard goes to `window` (GTK gives it to a window of its own inside).
    bool hasKeyboard(xcb_window_t window)
    {
        const std::optional<xcb_window_t> focus = person.inputFocus();
        if (!focus)
            return false;
        const std::vector<xcb_window_t> inside = person.descendants(window);
        return *focus == window || std::find(inside.begin(), inside.end(), *focus) != inside.end();
    }

    // Whether a list pops up over the dialogs (such as a field's completions).
    bool completionList()
    {
        for (const xcb_window_t window : person.descendants(person.root())) {
            if (person.isOverrideRedirect(window) && person.isViewable(window) && person.geometry(window).height() > 8)
                return true;
        }
        return false;
    }

    // The screen once no dialog titled `title` shows on it (the portal answers before its dialog has
    // gone), to tell a new one's drawing from what was there.
    QImage screenWithout(const QByteArray& title)
    {
        EXPECT_TRUE(waitFor([&] {
            for (const xcb_window_t window : person.descendants(person.root())) {
                if (person.text(window, "_NET_WM_NAME") == title && person.isViewable(window))
                    return false;
            }
            return true;
        })) << "a dialog titled " << title.toStdString() << " stays";
        return person.grabScreen();
    }

    // The portal's dialog titled `title` once it is shown and has the keyboard.
    std::optional<xcb_window_t> dialogWithKeyboard(const QByteArray& title)
    {
        std::optional<xcb_window_t> found;
        waitFor([&] {
            found.reset();
            for (const xcb_window_t window : person.descendants(person.root())) {
                if (person.text(window, "_NET_WM_NAME") == title && person.isViewable(window))
                    found = window;
            }
            return found && hasKeyboard(*found);
        });
        if (found && !hasKeyboard(*found))
            found.reset();
        return found;
    }

    // A picture of `window` once it shows other than `before` (the whole screen before it was drawn)
    // there: a window the server has mapped shows what lay beneath it until its program draws it.
    QImage drawn(xcb_window_t window, const QImage& before)
    {
        QImage shown;
        EXPECT_TRUE(waitFor([&] {
            const QRect area = person.geometry(window);
            shown = person.grabScreen().copy(area);
            return !shown.isNull() && shown != before.copy(area);
        })) << "the window shows nothing new";
        return shown;
    }

    // Chooses `folder` in the portal's folder dialog by its location bar, as one types a path.
    // Pictures of the dialog as it opened (`before`: the screen before it did) and with the path
    // typed, named after `pictures`.
    void chooseFolder(xcb_window_t dialog, const QString& folder, const char* pictures, const QImage& before)
    {
        savePicture(drawn(dialog, before), (pictures + std::string("-open")).c_str());
        const QImage opened = person.grabScreen();
        key(XKB_KEY_l, {XKB_KEY_Control_L});
        type(folder);
        savePicture(drawn(dialog, opened), (pictures + std::string("-typed")).c_str());
        key(XKB_KEY_Return);
    }

    void key(xcb_keysym_t keysym, const std::vector<xcb_keysym_t>& modifiers = {}) { person.typeChord(modifiers, keysym); }
    // Types ASCII text with the US layout, Shift where it needs it.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            const bool shifted = c.isUpper() || QByteArray("~_:?>").contains(c.toLatin1());
            key(xcb_keysym_t(c.toLower().unicode()), shifted ? std::vector<xcb_keysym_t>{XKB_KEY_Shift_L} : std::vector<xcb_keysym_t>{});
        }
    }

    X11TestClient person;

private:
    std::function<void()> settle_;
};

using AppModelRealPortalTest = testing::OneScreenshotModel;

TEST_F(AppModelRealPortalTest, DialogsX11Child)
{
    if (qgetenv(kRealPortalRole) != "dialog")
        GTEST_SKIP() << "helper of the real desktop portal test";
    const QString connection = QStringLiteral("quillfern-desktop-session");
    const QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable(kRealPortalBus), connection);
    ASSERT_TRUE(bus.isConnected());
    const auto sessionBus = [bus] { return bus; };
    auto panel = std::make_shared<LiveSavePanel>(sessionBus);
    auto picker = std::make_shared<LiveFolderPicker>(sessionBus);
    AppModel& model = started([&](AppModelDependencies& d) {
        d.savePanel = panel;
        d.folderPicker = picker;
    });
    const QString receipts = folder.path + QStringLiteral("/Receipts");
    const QString old = folder.path + QStringLiteral("/Old");
    ASSERT_TRUE(QDir().mkpath(receipts));
    ASSERT_TRUE(QDir().mkpath(old));
    {
        QFile taken(receipts + QStringLiteral("/Taken.png"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("taken");
    }
    PortalDialogPerson person([&] { h.settle(); });
    ASSERT_TRUE(person.person.isConnected());

    // A window of ours in front, as the Inbox is when Move and Rename is chosen: the portal's
    // dialog belongs to it.
    QWidget inbox;
    inbox.setWindowTitle(QStringLiteral("Inbox"));
    inbox.resize(480, 320);
    inbox.show();
    ASSERT_TRUE(person.waitFor([&] { return inbox.isActiveWindow() && person.person.inputFocus() == xcb_window_t(inbox.winId()); }));

    const QByteArray moveTitle = "Move and Rename Screenshot";
    QImage screenBefore;
    const auto openMove = [&]() -> std::optional<xcb_window_t> {
        screenBefore = person.screenWithout(moveTitle);
        model.moveAndRename(id);
        return person.dialogWithKeyboard(moveTitle);
    };

    // Escape: nothing moves, and the screenshot is let go.
    QElapsedTimer opening;
    opening.start();
    std::optional<xcb_window_t> dialog = openMove();
    ASSERT_TRUE(dialog) << "the portal's save dialog did not come up with the keyboard";
    std::cout << "[ TIMING   ] the portal's save dialog had the keyboard after " << opening.elapsed() << " ms\n";
    EXPECT_EQ(panel->dialog().route(), DesktopFileDialog::Route::portal);
    EXPECT_EQ(person.person.property(*dialog, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW),
              std::vector<std::uint32_t>{std::uint32_t(inbox.winId())})
        << "the portal's dialog does not belong to the window it was asked from";
    EXPECT_TRUE(model.protectedItems().contains(id));
    savePicture(person.drawn(*dialog, screenBefore), "move-and-rename-open");
    person.key(XKB_KEY_Escape);
    ASSERT_TRUE(person.waitFor([&] { return !model.protectedItems().contains(id); }));
    EXPECT_EQ(item().url, shot);
    EXPECT_TRUE(QFile::exists(shot.toLocalFile()));
    EXPECT_FALSE(model.inboxError());

    // A name another file has, and Replace in the portal's question: the move never replaces, so
    // our own dialog takes over and says why, and nothing moved.
    dialog = openMove();
    ASSERT_TRUE(dialog);
    person.key(XKB_KEY_a, {XKB_KEY_Control_L});
    person.type(QStringLiteral("Receipts/Taken.png"));
    // The name field offers the file it names in a list of its own once it has read the folder, and
    // that list takes the Return it gets: the list first, then the Return for the dialog.
    ASSERT_TRUE(person.waitFor([&] { return person.completionList(); })) << "the name field offered no file";
    person.key(XKB_KEY_Return);
    ASSERT_TRUE(person.waitFor([&] { return !person.completionList(); }));
    const QImage beforeQuestion = person.person.grabScreen();
    person.key(XKB_KEY_Return);
    std::optional<xcb_window_t> question;
    ASSERT_TRUE(person.waitFor([&] {
        for (const xcb_window_t window : person.person.descendants(person.person.root())) {
            if (person.person.property(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW) == std::vector<std::uint32_t>{*dialog}
                && person.person.isViewable(window) && person.hasKeyboard(window))
                question = window;
        }
        return question.has_value();
    })) << "the portal asked nothing before replacing";
    person.drawn(*question, beforeQuestion);
    savePicture(person.person.grabScreen(), "move-and-rename-replace-question");
    person.key(XKB_KEY_Return);
    ASSERT_TRUE(person.waitFor([&] { return panel->dialog().ownDialog() || !model.protectedItems().contains(id); }));
    FileBrowserDialog* own = panel->dialog().ownDialog();
    ASSERT_TRUE(own) << "the portal's answer was taken: " << item().url.toLocalFile().toStdString();
    ASSERT_TRUE(person.waitFor([&] { return own->isVisible() && !own->isListing(); }));
    auto* message = own->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().contains(QStringLiteral("already exists"))) << message->text().toStdString();
    EXPECT_TRUE(model.protectedItems().contains(id));
    savePicture(own->grab().toImage(), "move-and-rename-replace-refused");
    EXPECT_EQ(QFile(receipts + QStringLiteral("/Taken.png")).size(), 5) << "the file there was replaced";
    own->reject();
    ASSERT_TRUE(person.waitFor([&] { return !model.protectedItems().contains(id); }));
    EXPECT_EQ(item().url, shot);

    // A new name in a folder below: the screenshot goes there.
    dialog = openMove();
    ASSERT_TRUE(dialog);
    person.drawn(*dialog, screenBefore);
    const QImage opened = person.person.grabScreen();
    person.key(XKB_KEY_a, {XKB_KEY_Control_L});
    person.type(QStringLiteral("Receipts/Invoice.png"));
    savePicture(person.drawn(*dialog, opened), "move-and-rename-typed");
    person.key(XKB_KEY_Return);
    ASSERT_TRUE(person.waitFor([&] { return !model.protectedItems().contains(id); }));
    const QString invoice = receipts + QStringLiteral("/Invoice.png");
    EXPECT_EQ(item().url, QUrl::fromLocalFile(invoice));
    EXPECT_TRUE(QFile::exists(invoice));
    EXPECT_FALSE(QFile::exists(shot.toLocalFile()));
    EXPECT_EQ(item().state, ScreenshotItem::State::permanent);
    EXPECT_FALSE(model.inboxError());

    // Settings > Choose…. This portal's version decides the dialog: one that takes a start folder
    // shows its own; an older one (Debian 12's) would open on recent files, and ours opens at the
    // watched folder instead.
    uint version = 0;
    bool probed = false;
    PortalFileChooser::probe(bus, PortalFileChooser::kProbeTimeout, [&](uint given) {
        version = given;
        probed = true;
    });
    ASSERT_TRUE(person.waitFor([&] { return probed; }));
    std::cout << "[ NOTE     ] the portal's file chooser is version " << version << "\n";
    const QByteArray chooseTitle = "Choose Screenshot Folder";
    bool closed = false;
    const QImage beforeChoose = person.screenWithout(chooseTitle);
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings, [&] { closed = true; });
    if (version < PortalFileChooser::kFolderStartVersion) {
        ASSERT_TRUE(person.waitFor([&] { return picker->dialog().ownDialog() != nullptr; }));
        testing::FileDialogOnScreen chooser;
        ASSERT_TRUE(chooser.take(picker->dialog().ownDialog()));
        EXPECT_EQ(chooser.dialog->folder(), folder.path);
        chooser.save(QStringLiteral("choose-folder-where-the-portal-drops-the-start"));
        // Choosing in our own dialog is its own tests' business; Escape leaves the watched folder.
        chooser.key(XKB_KEY_Escape);
        ASSERT_TRUE(person.waitFor([&] { return closed; }));
        EXPECT_TRUE(h.watchFolderStore->saved.empty());
    } else {
        dialog = person.dialogWithKeyboard(chooseTitle);
        ASSERT_TRUE(dialog) << "the portal's folder dialog did not come up with the keyboard";
        ASSERT_NO_FATAL_FAILURE(person.chooseFolder(*dialog, old, "choose-folder", beforeChoose));
        ASSERT_TRUE(person.waitFor([&] { return closed; }));
        h.settle();
        EXPECT_EQ(h.watchFolderStore->saved, std::vector<QUrl>{QUrl::fromLocalFile(old)});
    }
    EXPECT_FALSE(model.settingsError());

    // The portal's folder chooser itself, as the picker asks it where it takes a start folder:
    // Escape is a cancel, a folder typed is the folder.
    PortalFileChooser chooser(bus);
    const auto ask = [&] {
        auto answer = std::make_shared<std::optional<PortalFileChooser::Answer>>();
        chooser.openFolder(PortalFileChooser::parentWindowHandle(&inbox), {QString::fromLatin1(chooseTitle), QStringLiteral("Choose"), {}},
                           [answer](const PortalFileChooser::Answer& given) { *answer = given; });
        return answer;
    };
    auto answer = ask();
    dialog = person.dialogWithKeyboard(chooseTitle);
    ASSERT_TRUE(dialog) << "the portal's folder dialog did not come up with the keyboard";
    person.key(XKB_KEY_Escape);
    ASSERT_TRUE(person.waitFor([&] { return answer->has_value(); }));
    EXPECT_EQ((*answer)->kind, PortalFileChooser::Answer::Kind::cancelled);

    const QImage beforeAsked = person.screenWithout(chooseTitle);
    answer = ask();
    dialog = person.dialogWithKeyboard(chooseTitle);
    ASSERT_TRUE(dialog);
    ASSERT_NO_FATAL_FAILURE(person.chooseFolder(*dialog, receipts, "portal-folder-chooser", beforeAsked));
    ASSERT_TRUE(person.waitFor([&] { return answer->has_value(); }));
    EXPECT_EQ((*answer)->kind, PortalFileChooser::Answer::Kind::chosen);
    EXPECT_EQ((*answer)->url, QUrl::fromLocalFile(receipts));

    QDBusConnection::disconnectFromBus(connection);
}

// The desktop's own dialogs where its portal runs: the whole route from the model's request to the
// file on the disk, against the portal programs themselves rather than the test's stand-in.
TEST(AppModelRealPortal, MoveAndRenameAndTheFolderChoiceThroughTheDesktopsPortal)
{
    if (const QString missing = testing::RealDesktopPortal::missing(); !missing.isEmpty())
        GTEST_SKIP() << "no desktop portal to try: " << missing.toStdString();
    XvfbServer server{{.screen = "1024x768x24", .windowManager = true}};
    if (!server.isRunning())
        GTEST_SKIP() << "Xvfb could not start: " << server.failure().toStdString();
    ASSERT_TRUE(server.hasWindowManager());
    QElapsedTimer starting;
    starting.start();
    testing::RealDesktopPortal portal(server.display());
    QString error;
    if (!portal.start(&error))
        GTEST_SKIP() << "the desktop portal did not come up on a private session bus: " << error.toStdString();
    std::cout << "[ TIMING   ] bus and portal up in " << starting.elapsed() << " ms\n";
    qputenv(kRealPortalBus, portal.address().toUtf8());
    testing::runChildTest(server, kRealPortalRole, "dialog", QStringLiteral("AppModelRealPortalTest.DialogsX11Child"));
    qunsetenv(kRealPortalBus);
    EXPECT_EQ(portal.stop(), QStringList()) << "programs of the portal outlived its bus";
}

} // namespace
} // namespace quillfern
