// The program's own file dialog on a real X server, as Move and Rename and the folder choice open
// it where no desktop portal runs: Xvfb of the test's own with openbox, this test program run again
// on it under Qt's xcb platform, and a second client on its own connection playing the person,
// whose keys and clicks reach the dialog through XTest as a keyboard's and a mouse's would.

#include "platform/FileBrowserDialog.h"
#include "platform/LiveFolderPicker.h"
#include "platform/LiveSavePanel.h"
#include "support/ChildTestRun.h"
#include "support/FileDialogOnScreen.h"
#include "support/ScopedMount.h"
#include "support/WithoutFileAccessOverride.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

const char* const kRole = "QF_FILE_DIALOG_X11_ROLE";

QString artifactName(const char* prefix, const char* name)
{
    return QString::fromLatin1(prefix) + QString::fromLatin1(name).replace(u' ', u'-').remove(u',');
}

// A folder with what the dialogs are tried on: Receipts/2026 and an empty Old, two screenshots.
struct Files {
    Files()
    {
        EXPECT_TRUE(root.isValid());
        EXPECT_TRUE(QDir().mkpath(path(QStringLiteral("Receipts/2026"))));
        EXPECT_TRUE(QDir().mkpath(path(QStringLiteral("Old"))));
        write(QStringLiteral("Shot 1.png"));
        write(QStringLiteral("Taken.png"));
    }
    QString path(const QString& name) const { return QDir::cleanPath(root.path()) + QLatin1Char('/') + name; }
    void write(const QString& name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    SavePanel::Request moveRequest(const QString& folder = {}) const
    {
        return {QStringLiteral("Move and Rename Screenshot"), QStringLiteral("Move"),
                QStringLiteral("The screenshot will be kept permanently at the location you choose."),
                {QStringLiteral("image/png")}, QStringLiteral("Shot 1.png"),
                QUrl::fromLocalFile(folder.isEmpty() ? root.path() : path(folder))};
    }
    FolderPicker::Request folderRequest() const
    {
        return {QStringLiteral("Choose Screenshot Folder"), QStringLiteral("Quillfern will watch this folder for new screenshots."),
                QStringLiteral("Choose"), QUrl::fromLocalFile(root.path())};
    }

    QTemporaryDir root;
};

// What a dialog answered, once.
struct Answer {
    bool given = false;
    std::optional<QUrl> url;
    std::function<void(std::optional<QUrl>)> taker()
    {
        return [this](std::optional<QUrl> answer) {
            given = true;
            url = std::move(answer);
        };
    }
};

// The child's home is a folder of its own: the places offer it, and nothing of the real one is read.
struct OwnHome {
    OwnHome()
    {
        EXPECT_TRUE(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        EXPECT_TRUE(QDir().mkpath(path() + QStringLiteral("/Pictures/Screenshots")));
        EXPECT_TRUE(QDir().mkpath(path() + QStringLiteral("/Documents")));
    }
    QString path() const { return QDir::cleanPath(home.path()); }
    QTemporaryDir home;
};

bool isChild()
{
    return qgetenv(kRole) == "dialog";
}

// The accept button pressed with the mouse, and the dialog's answer: `path`.
void acceptAndExpect(FileDialogOnScreen& screen, const Answer& answer, const QString& path)
{
    screen.click(screen.acceptButton());
    ASSERT_TRUE(waitOnScreen([&] { return answer.given; }));
    EXPECT_EQ(answer.url, QUrl::fromLocalFile(path));
}

// Waits for the dialog's refusal to show, or for an answer it should not have given; `refusal` is
// the label that says why.
void awaitRefusal(FileDialogOnScreen& screen, const Answer& answer, QLabel*& refusal)
{
    refusal = screen.label("refusal");
    ASSERT_TRUE(refusal) << "no refusal in the dialog; answered " << answer.given << " with "
                         << (answer.url ? answer.url->toLocalFile().toStdString() : std::string("none"));
    ASSERT_TRUE(waitOnScreen([&] { return refusal->isVisible() || answer.given; }));
}

// Return on a folder of the list opens it and does nothing else, in Move and Rename's panel and in
// the folder picker, after one click and with the keyboard alone.
TEST(FileDialogX11Child, ReturnOnAFolderOpensIt)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    {
        LiveSavePanel panel(noPortalBus);
        Answer answer;
        panel.run(files.moveRequest(), answer.taker());
        FileDialogOnScreen screen;
        ASSERT_TRUE(screen.take(panel.dialog().ownDialog()));
        ASSERT_TRUE(screen.clickRow(QStringLiteral("Receipts")));
        screen.key(XKB_KEY_Return);
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.dialog->folder() == files.path(QStringLiteral("Receipts")); }));
        ASSERT_TRUE(screen.settled());
        EXPECT_FALSE(answer.given) << "the screenshot would have been moved into Receipts";
        ASSERT_TRUE(screen.dialog);
        EXPECT_TRUE(screen.dialog->isVisible());
        EXPECT_EQ(screen.dialog->name(), QStringLiteral("Shot 1.png"));
        screen.save(QStringLiteral("save-return-opened-folder"));

        // The keyboard alone: from the name field, Shift+Tab to the list, Return on its first folder.
        screen.click(screen.field("fileNameEdit"));
        ASSERT_TRUE(waitOnScreen([&] { return screen.field("fileNameEdit")->hasFocus(); }));
        screen.key(XKB_KEY_Tab, {XKB_KEY_Shift_L});
        ASSERT_TRUE(waitOnScreen([&] { return screen.list()->hasFocus(); }));
        screen.key(XKB_KEY_Return);
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.dialog->folder() == files.path(QStringLiteral("Receipts/2026")); }));
        ASSERT_TRUE(screen.settled());
        EXPECT_FALSE(answer.given);
        ASSERT_TRUE(screen.dialog);
        EXPECT_TRUE(screen.dialog->isVisible());

        // Move takes the folder shown now.
        ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QStringLiteral("Receipts/2026/Shot 1.png"))));
    }
    {
        LiveFolderPicker picker(noPortalBus);
        Answer answer;
        picker.chooseFolder(files.folderRequest(), answer.taker());
        FileDialogOnScreen screen;
        ASSERT_TRUE(screen.take(picker.dialog().ownDialog()));
        ASSERT_TRUE(screen.clickRow(QStringLiteral("Old")));
        screen.key(XKB_KEY_Return);
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.dialog->folder() == files.path(QStringLiteral("Old")); }));
        ASSERT_TRUE(screen.settled());
        EXPECT_FALSE(answer.given) << "Old would have become the watched folder";
        ASSERT_TRUE(screen.dialog);
        screen.save(QStringLiteral("folder-return-opened-folder"));

        // Up, then Tab from the folder field into the list with nothing clicked: Return opens its
        // first folder.
        screen.click(screen.toolButton("upButton"));
        ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == files.path(QString()).chopped(1); }));
        ASSERT_TRUE(screen.settled());
        screen.click(screen.field("folderField"));
        ASSERT_TRUE(waitOnScreen([&] { return screen.field("folderField")->hasFocus(); }));
        for (int tab = 0; tab < 8 && !screen.list()->hasFocus(); ++tab) {
            QWidget* before = QApplication::focusWidget();
            screen.key(XKB_KEY_Tab);
            ASSERT_TRUE(waitOnScreen([&] { return QApplication::focusWidget() != before; }));
        }
        ASSERT_TRUE(screen.list()->hasFocus());
        screen.key(XKB_KEY_Return);
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.dialog->folder() == files.path(QStringLiteral("Old")); }));
        ASSERT_TRUE(screen.settled());
        EXPECT_FALSE(answer.given);
        ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QStringLiteral("Old"))));
    }
}

// The accept button takes the folder the field names, typed with "~", relative or absolute, and
// refuses one that is missing or a file in the dialog, which stays open with what was typed.
TEST(FileDialogX11Child, TheAcceptButtonTakesTheFolderTyped)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    struct Case {
        const char* name;
        QString typed;
        bool returnFirst;
        std::optional<QString> answer;
        const char* refusal;
    };
    const Case cases[] = {
        {"in the home folder", QStringLiteral("~/Pictures/Screenshots"), false, home.path() + QStringLiteral("/Pictures/Screenshots"), nullptr},
        {"relative to the folder shown", QStringLiteral("Receipts/2026"), false, files.path(QStringLiteral("Receipts/2026")), nullptr},
        {"absolute", files.path(QStringLiteral("Old")), false, files.path(QStringLiteral("Old")), nullptr},
        {"missing", QStringLiteral("Receipts/2027"), false, std::nullopt, "doesn’t exist"},
        {"a file", QStringLiteral("Shot 1.png"), false, std::nullopt, "is a file, not a folder"},
        {"a file shown with Return first", files.path(QStringLiteral("Taken.png")), true, std::nullopt, "is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveFolderPicker picker(noPortalBus);
        Answer answer;
        picker.chooseFolder(files.folderRequest(), answer.taker());
        FileDialogOnScreen screen;
        ASSERT_TRUE(screen.take(picker.dialog().ownDialog()));
        QLineEdit* field = screen.field("folderField");
        ASSERT_TRUE(screen.retype(field, c.typed));
        if (c.returnFirst) {
            screen.key(XKB_KEY_Return);
            ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == c.typed && !screen.dialog->isListing(); }));
        }
        screen.click(screen.acceptButton());
        if (c.answer) {
            ASSERT_TRUE(waitOnScreen([&] { return answer.given; }));
            EXPECT_EQ(answer.url, QUrl::fromLocalFile(*c.answer));
            continue;
        }
        QLabel* refusal = nullptr;
        ASSERT_NO_FATAL_FAILURE(awaitRefusal(screen, answer, refusal));
        EXPECT_FALSE(answer.given) << "a file or a missing folder became the watched folder";
        EXPECT_TRUE(screen.dialog->isVisible());
        EXPECT_TRUE(refusal->text().contains(QString::fromUtf8(c.refusal))) << refusal->text().toStdString();
        EXPECT_TRUE(refusal->text().contains(QFileInfo(c.typed).fileName())) << refusal->text().toStdString();
        EXPECT_EQ(field->text(), c.typed) << "what was typed stays";
        screen.save(artifactName("folder-refused-", c.name));
        screen.dialog->reject();
        ASSERT_TRUE(waitOnScreen([&] { return answer.given; }));
    }

    // Move and Rename: a folder typed in the folder field, then Move with the mouse.
    LiveSavePanel panel(noPortalBus);
    Answer answer;
    panel.run(files.moveRequest(), answer.taker());
    FileDialogOnScreen screen;
    ASSERT_TRUE(screen.take(panel.dialog().ownDialog()));
    ASSERT_TRUE(screen.retype(screen.field("folderField"), QStringLiteral("Receipts")));
    ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QStringLiteral("Receipts/Shot 1.png"))));
}

// A name typed never leads out of the folder shown, and a name already taken is refused in the
// dialog, which keeps what was typed; the screenshot's own name in its own folder is no clash.
TEST(FileDialogX11Child, ANameStaysInTheFolderAndNeverReplaces)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    files.write(QStringLiteral("Receipts/2026/Invoice.png"));
    struct Case {
        const char* name;
        QString typed;
        const char* refusal;
    };
    const Case cases[] = {
        {"up", QStringLiteral(".."), "outside the folder shown"},
        {"up and a name", QStringLiteral("../Shot"), "outside the folder shown"},
        {"in and up", QStringLiteral("Deeper/../../x"), "outside the folder shown"},
        {"taken", QStringLiteral("Invoice"), "already exists"},
        {"taken with its extension", QStringLiteral("Invoice.png"), "already exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSavePanel panel(noPortalBus);
        Answer answer;
        panel.run(files.moveRequest(QStringLiteral("Receipts/2026")), answer.taker());
        FileDialogOnScreen screen;
        ASSERT_TRUE(screen.take(panel.dialog().ownDialog()));
        QLineEdit* name = screen.field("fileNameEdit");
        ASSERT_TRUE(screen.retype(name, c.typed));
        // Return in the name field presses Move.
        screen.key(XKB_KEY_Return);
        QLabel* refusal = nullptr;
        ASSERT_NO_FATAL_FAILURE(awaitRefusal(screen, answer, refusal));
        EXPECT_FALSE(answer.given) << (answer.url ? answer.url->toLocalFile().toStdString() : std::string());
        EXPECT_TRUE(refusal->text().contains(QString::fromUtf8(c.refusal))) << refusal->text().toStdString();
        EXPECT_EQ(name->text(), c.typed);
        EXPECT_TRUE(screen.dialog->isVisible());
        screen.save(artifactName("save-refused-", c.name));

        // Another name, and Move takes it.
        ASSERT_TRUE(screen.retype(name, QStringLiteral("Fresh")));
        EXPECT_FALSE(refusal->isVisible()) << "the refusal goes with what it was about";
        ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QStringLiteral("Receipts/2026/Fresh.png"))));
    }

    // The screenshot's own place and name: nothing to refuse (the move leaves it where it is).
    LiveSavePanel panel(noPortalBus);
    Answer answer;
    panel.run(files.moveRequest(), answer.taker());
    FileDialogOnScreen screen;
    ASSERT_TRUE(screen.take(panel.dialog().ownDialog()));
    ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QStringLiteral("Shot 1.png"))));
}

// A folder that cannot be read says so in place of its contents; a name that is not UTF-8 text is
// listed and opened as it is, and refused, never renamed, where it would have to become text.
TEST(FileDialogX11Child, SaysWhatCannotBeReadAndKeepsEveryName)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    // Permissions hold for this process's threads as for a person's (root passes over them);
    // threads made from now on inherit that, the folder readings' among them.
    WithoutFileAccessOverride person;
    if (!person.active())
        GTEST_SKIP() << "file permissions cannot be made to hold for root here";
    const QByteArray locked = QFile::encodeName(files.path(QStringLiteral("Locked")));
    ASSERT_EQ(::mkdir(locked.constData(), 0300), 0);
    const QByteArray latin1 = QFile::encodeName(files.path(QString())) + "Caf\xe9";
    ASSERT_EQ(::mkdir(latin1.constData(), 0755), 0);
    {
        const QByteArray inside = latin1 + "/inside.png";
        FILE* file = std::fopen(inside.constData(), "w");
        ASSERT_TRUE(file);
        std::fclose(file);
    }

    LiveFolderPicker picker(noPortalBus);
    Answer answer;
    picker.chooseFolder(files.folderRequest(), answer.taker());
    FileDialogOnScreen screen;
    ASSERT_TRUE(screen.take(picker.dialog().ownDialog()));
    QLabel* problem = screen.label("listingProblem");
    ASSERT_TRUE(problem) << "nothing in the dialog says why a folder shows nothing";
    EXPECT_FALSE(problem->isVisible());

    struct Case {
        const char* name;
        QString folder;
        const char* says;
    };
    const Case cases[] = {
        {"unreadable", QStringLiteral("Locked"), "Permission denied"},
        {"missing", QStringLiteral("Gone"), "isn’t there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(screen.retype(screen.field("folderField"), files.path(c.folder)));
        screen.key(XKB_KEY_Return);
        ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == files.path(c.folder) && !screen.dialog->isListing(); }));
        EXPECT_TRUE(problem->isVisible()) << "shown as an empty folder";
        EXPECT_TRUE(problem->text().contains(QString::fromUtf8(c.says))) << problem->text().toStdString();
        screen.save(artifactName("listing-", c.name));
    }

    // Removed while it is shown: shown again, it says so.
    ASSERT_TRUE(screen.retype(screen.field("folderField"), files.path(QStringLiteral("Old"))));
    screen.key(XKB_KEY_Return);
    ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == files.path(QStringLiteral("Old")) && !screen.dialog->isListing(); }));
    EXPECT_FALSE(problem->isVisible());
    ASSERT_TRUE(QDir(files.path(QStringLiteral("Old"))).removeRecursively());
    screen.click(screen.field("folderField"));
    ASSERT_TRUE(waitOnScreen([&] { return screen.field("folderField")->hasFocus(); }));
    screen.key(XKB_KEY_Return);
    ASSERT_TRUE(waitOnScreen([&] { return problem->isVisible() && !screen.dialog->isListing(); }));
    EXPECT_TRUE(problem->text().contains(QStringLiteral("isn’t there"))) << problem->text().toStdString();
    screen.click(screen.toolButton("upButton"));
    ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == files.path(QString()).chopped(1) && !screen.dialog->isListing(); }));

    // The folder whose name is not text: listed, opened with a double click, its file listed.
    const FolderEntries::Entry expected = FolderEntries::entry("Caf\xe9", true);
    ASSERT_FALSE(expected.rawName.isEmpty());
    const int at = screen.row(expected.name);
    ASSERT_GE(at, 0) << "left out of the list";
    EXPECT_EQ(screen.dialog->entries().entries()[std::size_t(at)].bytes(), QByteArray("Caf\xe9"));
    screen.person.click(screen.rowPoint(at));
    screen.person.click(screen.rowPoint(at));
    ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folderPath() == latin1 && !screen.dialog->isListing(); }));
    EXPECT_FALSE(problem->isVisible()) << problem->text().toStdString();
    screen.save(QStringLiteral("listing-not-utf8"));
    // Choosing it would watch another folder than the one chosen: refused, with the reason.
    screen.click(screen.acceptButton());
    QLabel* refusal = screen.label("refusal");
    ASSERT_TRUE(waitOnScreen([&] { return refusal->isVisible() || answer.given; }));
    EXPECT_FALSE(answer.given);
    EXPECT_TRUE(refusal->text().contains(QStringLiteral("isn’t readable text"))) << refusal->text().toStdString();
    screen.save(QStringLiteral("folder-refused-not-utf8"));
    screen.dialog->reject();
    ASSERT_TRUE(waitOnScreen([&] { return answer.given; }));
    ::chmod(locked.constData(), 0700);
}

// New Folder makes a folder in the one shown and opens it; the places open the home folder, its
// Pictures, and the volumes mounted for the person.
TEST(FileDialogX11Child, NewFolderAndPlaces)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    LiveSavePanel panel(noPortalBus);
    Answer answer;
    panel.run(files.moveRequest(), answer.taker());
    FileDialogOnScreen screen;
    ASSERT_TRUE(screen.take(panel.dialog().ownDialog()));

    QToolButton* newFolder = screen.toolButton("newFolderButton");
    ASSERT_TRUE(newFolder) << "no New Folder";
    // A name already taken is refused; the field keeps it.
    screen.click(newFolder);
    QLineEdit* folderName = screen.field("newFolderField");
    ASSERT_TRUE(waitOnScreen([&] { return folderName->hasFocus(); }));
    ASSERT_TRUE(screen.type(folderName, QStringLiteral("Old")));
    screen.key(XKB_KEY_Return);
    QLabel* refusal = screen.label("refusal");
    ASSERT_TRUE(waitOnScreen([&] { return refusal->isVisible(); }));
    EXPECT_TRUE(refusal->text().contains(QStringLiteral("already exists"))) << refusal->text().toStdString();
    EXPECT_EQ(folderName->text(), QStringLiteral("Old"));
    EXPECT_TRUE(folderName->isVisible());
    screen.save(QStringLiteral("new-folder-refused"));
    ASSERT_TRUE(screen.retype(folderName, QStringLiteral("Tax 2026")));
    screen.key(XKB_KEY_Return);
    ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == files.path(QStringLiteral("Tax 2026")) && !screen.dialog->isListing(); }));
    EXPECT_TRUE(QFileInfo(files.path(QStringLiteral("Tax 2026"))).isDir());
    EXPECT_FALSE(answer.given) << "the Return that made the folder moved the screenshot";
    screen.save(QStringLiteral("new-folder-made"));

    // The places: Pictures, then the home folder, then a volume.
    ASSERT_TRUE(screen.clickPlace(QStringLiteral("Pictures")));
    ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == home.path() + QStringLiteral("/Pictures"); }));
    ASSERT_TRUE(screen.settled());
    EXPECT_GE(screen.row(QStringLiteral("Screenshots")), 0);
    ASSERT_TRUE(screen.clickPlace(QStringLiteral("Home")));
    ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == home.path(); }));
    ASSERT_TRUE(screen.settled());
    EXPECT_FALSE(answer.given);
    screen.save(QStringLiteral("places-home"));
    const QString volume = qEnvironmentVariable("QF_FILE_DIALOG_VOLUME");
    if (!volume.isEmpty()) {
        ASSERT_TRUE(screen.clickPlace(QFileInfo(volume).fileName())) << "the volume is not among the places";
        ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == volume && !screen.dialog->isListing(); }));
        EXPECT_GE(screen.row(QStringLiteral("On the stick.png")), 0);
        screen.save(QStringLiteral("places-volume"));
    }

    // Move goes into the new folder.
    ASSERT_TRUE(screen.retype(screen.field("folderField"), files.path(QStringLiteral("Tax 2026"))));
    screen.key(XKB_KEY_Return);
    ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == files.path(QStringLiteral("Tax 2026")); }));
    ASSERT_TRUE(screen.settled());
    ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QStringLiteral("Tax 2026/Shot 1.png"))));
}

// Tab (or Shift+Tab) until `target` has the keyboard, each key once the one before has moved it.
::testing::AssertionResult tabTo(FileDialogOnScreen& screen, QWidget* target, bool backwards)
{
    for (int tab = 0; tab < 10 && !target->hasFocus(); ++tab) {
        QWidget* before = QApplication::focusWidget();
        screen.key(XKB_KEY_Tab, backwards ? std::vector<xcb_keysym_t>{XKB_KEY_Shift_L} : std::vector<xcb_keysym_t>{});
        if (!waitOnScreen([&] { return QApplication::focusWidget() != before; }))
            return ::testing::AssertionFailure() << "Tab moved the keyboard nowhere";
    }
    if (!target->hasFocus())
        return ::testing::AssertionFailure() << target->objectName().toStdString() << " never took the keyboard";
    return ::testing::AssertionSuccess();
}

// Return or Enter on Enclosing Folder or New Folder, reached with the keyboard, presses that
// button: the folder above is shown, or the new folder's name is asked for, and the dialog stays
// open with nothing chosen. While such a button has the keyboard the accept button does not wear
// the default's frame; back in a field it does, and Return there accepts as before.
TEST(FileDialogX11Child, ReturnOnTheFolderButtonsPressesThem)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    // Each dialog on its own, so that a fault in one leaves the other tried.
    const auto moveAndRename = [&] {
        // Move and Rename, from the folder field: Tab to Enclosing Folder, then to New Folder.
        LiveSavePanel panel(noPortalBus);
        Answer answer;
        panel.run(files.moveRequest(QStringLiteral("Receipts/2026")), answer.taker());
        FileDialogOnScreen screen;
        ASSERT_TRUE(screen.take(panel.dialog().ownDialog()));
        QToolButton* up = screen.toolButton("upButton");
        QToolButton* newFolder = screen.toolButton("newFolderButton");
        screen.click(screen.field("folderField"));
        ASSERT_TRUE(waitOnScreen([&] { return screen.field("folderField")->hasFocus(); }));
        ASSERT_TRUE(tabTo(screen, up, false));
        screen.save(QStringLiteral("save-enclosing-folder-focused"));
        screen.key(XKB_KEY_Return);
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.dialog->folder() == files.path(QStringLiteral("Receipts")); }));
        ASSERT_FALSE(answer.given) << "Return on Enclosing Folder moved the screenshot into "
                                   << (answer.url ? answer.url->toLocalFile().toStdString() : std::string("nothing"));
        ASSERT_TRUE(screen.settled());
        ASSERT_TRUE(screen.dialog && screen.dialog->isVisible());
        EXPECT_TRUE(up->hasFocus());
        EXPECT_FALSE(screen.acceptButton()->isDefault()) << "Move looks like Return's while Enclosing Folder has the keyboard";
        screen.save(QStringLiteral("save-enclosing-folder-pressed"));

        // Enter (the keypad's) as well: up once more.
        screen.key(XKB_KEY_KP_Enter);
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.dialog->folder() == files.path(QString()).chopped(1); }));
        ASSERT_TRUE(screen.settled());
        EXPECT_FALSE(answer.given);

        ASSERT_TRUE(tabTo(screen, newFolder, false));
        screen.key(XKB_KEY_Return);
        QLineEdit* folderName = screen.field("newFolderField");
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || folderName->hasFocus(); }));
        EXPECT_FALSE(answer.given) << "Return on New Folder moved the screenshot";
        ASSERT_TRUE(screen.dialog && screen.dialog->isVisible());
        EXPECT_TRUE(folderName->isVisible());
        screen.save(QStringLiteral("save-new-folder-pressed"));
        screen.key(XKB_KEY_Escape);
        ASSERT_TRUE(waitOnScreen([&] { return !folderName->isVisible(); }));
        EXPECT_TRUE(screen.dialog && screen.dialog->isVisible()) << "Escape in the new folder's name closed the dialog";

        // In the name field Return is Move's again, and Move wears the frame.
        ASSERT_TRUE(screen.retype(screen.field("fileNameEdit"), QStringLiteral("Fresh")));
        ASSERT_TRUE(waitOnScreen([&] { return screen.acceptButton()->isDefault(); })) << "Move lost the default for good";
        screen.save(QStringLiteral("save-name-field-default-back"));
        screen.key(XKB_KEY_Return);
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.label("refusal")->isVisible(); }));
        EXPECT_EQ(answer.url, QUrl::fromLocalFile(files.path(QStringLiteral("Fresh.png")))) << screen.label("refusal")->text().toStdString();
    };
    const auto folderChoice = [&] {
        // The folder picker, in a folder opened from the list: Shift+Tab back to Enclosing Folder.
        LiveFolderPicker picker(noPortalBus);
        Answer answer;
        picker.chooseFolder(files.folderRequest(), answer.taker());
        FileDialogOnScreen screen;
        ASSERT_TRUE(screen.take(picker.dialog().ownDialog()));
        QToolButton* up = screen.toolButton("upButton");
        for (const xcb_keysym_t key : {XKB_KEY_Return, XKB_KEY_KP_Enter}) {
            SCOPED_TRACE(key == XKB_KEY_Return ? "Return" : "Enter");
            ASSERT_TRUE(screen.clickRow(QStringLiteral("Receipts")));
            screen.key(XKB_KEY_Return);
            ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.dialog->folder() == files.path(QStringLiteral("Receipts")); }));
            ASSERT_TRUE(screen.settled());
            ASSERT_FALSE(answer.given);
            ASSERT_TRUE(tabTo(screen, up, true));
            screen.save(QStringLiteral("folder-enclosing-folder-focused"));
            screen.key(key);
            ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.dialog->folder() == files.path(QString()).chopped(1); }));
            ASSERT_TRUE(screen.settled());
            EXPECT_FALSE(answer.given) << "Receipts would have become the watched folder";
            ASSERT_TRUE(screen.dialog && screen.dialog->isVisible());
        }
        screen.save(QStringLiteral("folder-enclosing-folder-pressed"));
        ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QString()).chopped(1)));
    };
    moveAndRename();
    folderChoice();
}

// A name typed survives the keyboard moving into the list and out again, whichever way; a file the
// person picks in the list, with a click or the arrows, still gives the field its name.
TEST(FileDialogX11Child, ATypedNameSurvivesTheFocusMovingThroughTheList)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    // Files only, so the row the list makes current when it takes the keyboard is a file's.
    files.write(QStringLiteral("Receipts/2026/Invoice.png"));
    files.write(QStringLiteral("Receipts/2026/Receipt.png"));
    LiveSavePanel panel(noPortalBus);
    Answer answer;
    panel.run(files.moveRequest(QStringLiteral("Receipts/2026")), answer.taker());
    FileDialogOnScreen screen;
    ASSERT_TRUE(screen.take(panel.dialog().ownDialog()));
    QLineEdit* name = screen.field("fileNameEdit");
    ASSERT_TRUE(screen.retype(name, QStringLiteral("March taxes")));

    // Shift+Tab from the name into the list, Tab back.
    ASSERT_TRUE(tabTo(screen, screen.list(), true));
    EXPECT_TRUE(screen.list()->currentIndex().isValid()) << "the list shows where its keyboard is";
    EXPECT_EQ(name->text(), QStringLiteral("March taxes")) << "the list's first file took the name's place";
    screen.save(QStringLiteral("save-typed-name-list-focused"));
    ASSERT_TRUE(tabTo(screen, name, false));
    EXPECT_EQ(name->text(), QStringLiteral("March taxes"));
    // Tab from the folder field, through its buttons and the places, into the list.
    screen.click(screen.field("folderField"));
    ASSERT_TRUE(waitOnScreen([&] { return screen.field("folderField")->hasFocus(); }));
    ASSERT_TRUE(tabTo(screen, screen.list(), false));
    EXPECT_EQ(name->text(), QStringLiteral("March taxes"));

    // Picked by the person: the arrows, then a click.
    const int current = screen.list()->currentIndex().row();
    screen.key(current == 0 ? XKB_KEY_Down : XKB_KEY_Up);
    ASSERT_TRUE(waitOnScreen([&] { return screen.list()->currentIndex().row() != current; }));
    const QString arrowed = screen.dialog->entries().entries()[std::size_t(screen.list()->currentIndex().row())].name;
    EXPECT_EQ(name->text(), arrowed) << "the file the arrow moved to gives its name";
    const QString clicked = arrowed == QStringLiteral("Invoice.png") ? QStringLiteral("Receipt.png") : QStringLiteral("Invoice.png");
    screen.person.click(screen.rowPoint(screen.row(clicked)));
    ASSERT_TRUE(waitOnScreen([&] { return name->text() == clicked; })) << "the file clicked gives its name";
    screen.save(QStringLiteral("save-file-clicked-gives-name"));

    // Typed again, then Move with Return in the field: the typed name is the one taken.
    ASSERT_TRUE(screen.retype(name, QStringLiteral("March taxes")));
    ASSERT_TRUE(tabTo(screen, screen.list(), true));
    ASSERT_TRUE(tabTo(screen, name, false));
    screen.key(XKB_KEY_Return);
    ASSERT_TRUE(waitOnScreen([&] { return answer.given || screen.label("refusal")->isVisible(); }));
    EXPECT_EQ(answer.url, QUrl::fromLocalFile(files.path(QStringLiteral("Receipts/2026/March taxes.png"))))
        << screen.label("refusal")->text().toStdString();
}

// Move and Rename into a folder the move could not put the file in (not writable, not searchable,
// on a read-only volume) is refused in the dialog with the system's reason; the folder and name
// typed stay. The same move tried by hand is refused by the system for the same reason.
TEST(FileDialogX11Child, AFolderTheMoveCannotWriteIntoIsRefusedInTheDialog)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    // Permissions hold for this process's threads as for a person's (root passes over them);
    // threads made from now on inherit that, the dialog's checks among them. A read-only volume
    // refuses root too.
    WithoutFileAccessOverride person;
    const QByteArray readOnly = qgetenv("QF_FILE_DIALOG_READ_ONLY");
    struct Case {
        const char* name;
        QString folder;
        mode_t mode;
        const char* reason;
    };
    std::vector<Case> cases;
    if (person.active()) {
        cases.push_back({"not writable", files.path(QStringLiteral("Locked")), 0555, "Permission denied"});
        cases.push_back({"not searchable", files.path(QStringLiteral("Sealed")), 0666, "Permission denied"});
    } else {
        std::cout << "[ NOTE     ] file permissions cannot be made to hold for root here: only the read-only volume is tried\n";
    }
    if (!readOnly.isEmpty())
        cases.push_back({"on a read-only volume", QFile::decodeName(readOnly), 0, "Read-only file system"});
    else
        std::cout << "[ NOTE     ] no read-only volume: a read-only tmpfs could not be mounted\n";
    if (cases.empty())
        GTEST_SKIP() << "neither permissions nor a read-only volume can be tried here";

    // A lambda a case, so that a case that fails leaves the next one tried.
    const auto tryCase = [&](const Case& c) {
        if (c.mode != 0) {
            ASSERT_EQ(::mkdir(QFile::encodeName(c.folder).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(c.folder).constData(), c.mode), 0);
        }
        // What the move would meet: no new name can be made there.
        const QByteArray target = QFile::encodeName(c.folder + QStringLiteral("/Shot 1.png"));
        ASSERT_EQ(::mkdir(target.constData(), 0755), -1) << "the folder takes new names after all";
        EXPECT_TRUE(QString::fromLocal8Bit(std::strerror(errno)).contains(QString::fromLatin1(c.reason))) << std::strerror(errno);

        LiveSavePanel panel(noPortalBus);
        Answer answer;
        panel.run(files.moveRequest(), answer.taker());
        FileDialogOnScreen screen;
        ASSERT_TRUE(screen.take(panel.dialog().ownDialog()));
        QLineEdit* folderField = screen.field("folderField");
        QLineEdit* name = screen.field("fileNameEdit");
        ASSERT_TRUE(screen.retype(folderField, c.folder));
        ASSERT_TRUE(screen.retype(name, QStringLiteral("Kept name")));
        const QPointer<QLabel> refusal = screen.label("refusal");
        screen.key(XKB_KEY_Return);
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || (refusal && refusal->isVisible()); }));
        ASSERT_FALSE(answer.given) << "accepted: the move would have failed after the dialog closed";
        ASSERT_TRUE(screen.dialog && screen.dialog->isVisible());
        EXPECT_TRUE(refusal->text().contains(QString::fromLatin1(c.reason))) << refusal->text().toStdString();
        EXPECT_TRUE(refusal->text().contains(QFileInfo(c.folder).fileName())) << refusal->text().toStdString();
        EXPECT_EQ(name->text(), QStringLiteral("Kept name")) << "the name typed stays";
        EXPECT_EQ(folderField->text(), c.folder) << "the folder typed stays";
        screen.save(artifactName("save-refused-", c.name));

        // Another folder, and Move takes it with the name typed.
        ASSERT_TRUE(screen.retype(folderField, files.path(QStringLiteral("Old"))));
        ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QStringLiteral("Old/Kept name.png"))));
        if (c.mode != 0)
            ::chmod(QFile::encodeName(c.folder).constData(), 0755);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tryCase(c);
    }
}

// The folder choice refuses, in the dialog and with the system's reason, a folder it can see but
// not list or search: such a folder could not be watched. Typed or picked in the list, opened first
// or not; what was typed stays, and a folder that can be watched is then taken.
TEST(FileDialogX11Child, AFolderThatCannotBeWatchedIsRefusedInTheDialog)
{
    if (!isChild())
        GTEST_SKIP() << "helper of the X11 file dialog test";
    OwnHome home;
    Files files;
    // Permissions hold for this process's threads as for a person's (root passes over them);
    // threads made from now on inherit that, the dialog's checks among them.
    WithoutFileAccessOverride person;
    if (!person.active())
        GTEST_SKIP() << "file permissions cannot be made to hold for root here";
    struct Folder {
        const char* name;
        mode_t mode;
    };
    const Folder folders[] = {{"Unlistable", 0333}, {"Unsearchable", 0666}};
    for (const Folder& folder : folders) {
        ASSERT_EQ(::mkdir(QFile::encodeName(files.path(QString::fromLatin1(folder.name))).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(files.path(QString::fromLatin1(folder.name))).constData(), folder.mode), 0);
    }
    enum class How { typed, openedFirst, pickedInTheList };
    struct Case {
        const char* name;
        const char* folder;
        How how;
    };
    const Case cases[] = {
        {"typed, not listable", "Unlistable", How::typed},
        {"typed, not searchable", "Unsearchable", How::typed},
        {"opened first, not listable", "Unlistable", How::openedFirst},
        {"picked in the list, not searchable", "Unsearchable", How::pickedInTheList},
    };
    const auto tryCase = [&](const Case& c) {
        const QString path = files.path(QString::fromLatin1(c.folder));
        LiveFolderPicker picker(noPortalBus);
        Answer answer;
        picker.chooseFolder(files.folderRequest(), answer.taker());
        FileDialogOnScreen screen;
        ASSERT_TRUE(screen.take(picker.dialog().ownDialog()));
        QLineEdit* field = screen.field("folderField");
        QString typed;
        switch (c.how) {
        case How::typed:
            typed = path;
            ASSERT_TRUE(screen.retype(field, typed));
            break;
        case How::openedFirst:
            ASSERT_TRUE(screen.retype(field, path));
            screen.key(XKB_KEY_Return);
            ASSERT_TRUE(waitOnScreen([&] { return screen.dialog->folder() == path && !screen.dialog->isListing(); }));
            typed = field->text();
            break;
        case How::pickedInTheList:
            ASSERT_TRUE(screen.clickRow(QString::fromLatin1(c.folder)));
            typed = field->text();
            break;
        }
        const QPointer<QLabel> refusal = screen.label("refusal");
        ASSERT_TRUE(refusal);
        screen.click(screen.acceptButton());
        ASSERT_TRUE(waitOnScreen([&] { return answer.given || (refusal && refusal->isVisible()); }));
        ASSERT_FALSE(answer.given) << "a folder that cannot be watched became the watched folder";
        ASSERT_TRUE(screen.dialog && screen.dialog->isVisible());
        EXPECT_TRUE(refusal->text().contains(QStringLiteral("Permission denied"))) << refusal->text().toStdString();
        EXPECT_TRUE(refusal->text().contains(QString::fromLatin1(c.folder))) << refusal->text().toStdString();
        EXPECT_EQ(field->text(), typed) << "what was typed stays";
        screen.save(artifactName("folder-refused-", c.name));

        // Another folder, and Choose takes it.
        ASSERT_TRUE(screen.retype(field, files.path(QStringLiteral("Old"))));
        ASSERT_NO_FATAL_FAILURE(acceptAndExpect(screen, answer, files.path(QStringLiteral("Old"))));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tryCase(c);
    }
    for (const Folder& folder : folders)
        ::chmod(QFile::encodeName(files.path(QString::fromLatin1(folder.name))).constData(), 0755);
}

class FileDialogX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new XvfbServer({.screen = "1024x768x24", .windowManager = true}); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!server->isRunning())
            GTEST_SKIP() << "Xvfb could not start: " << server->failure().toStdString();
        ASSERT_TRUE(server->hasWindowManager());
    }
    static void run(const char* test)
    {
        runChildTest(*server, kRole, "dialog", QStringLiteral("FileDialogX11Child.") + QLatin1String(test));
    }

    static XvfbServer* server;
};

XvfbServer* FileDialogX11::server = nullptr;

TEST_F(FileDialogX11, ReturnOnAFolderOpensIt)
{
    run("ReturnOnAFolderOpensIt");
}

TEST_F(FileDialogX11, TheAcceptButtonTakesTheFolderTyped)
{
    run("TheAcceptButtonTakesTheFolderTyped");
}

TEST_F(FileDialogX11, ANameStaysInTheFolderAndNeverReplaces)
{
    run("ANameStaysInTheFolderAndNeverReplaces");
}

TEST_F(FileDialogX11, SaysWhatCannotBeReadAndKeepsEveryName)
{
    run("SaysWhatCannotBeReadAndKeepsEveryName");
}

TEST_F(FileDialogX11, ReturnOnTheFolderButtonsPressesThem)
{
    run("ReturnOnTheFolderButtonsPressesThem");
}

TEST_F(FileDialogX11, ATypedNameSurvivesTheFocusMovingThroughTheList)
{
    run("ATypedNameSurvivesTheFocusMovingThroughTheList");
}

TEST_F(FileDialogX11, AFolderTheMoveCannotWriteIntoIsRefusedInTheDialog)
{
    // A read-only volume, which refuses new names to root as well.
    QTemporaryDir at;
    const ScopedMount volume = ScopedMount::tmpfs(at.isValid() ? at.path() : QStringLiteral("/nonexistent"));
    const QByteArray where = QFile::encodeName(QDir::cleanPath(at.path()));
    if (volume.mounted() && ::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
        qputenv("QF_FILE_DIALOG_READ_ONLY", where);
    } else {
        std::cout << "[ NOTE     ] no read-only volume: "
                  << (volume.mounted() ? std::strerror(errno) : volume.error().toStdString()) << "\n";
    }
    run("AFolderTheMoveCannotWriteIntoIsRefusedInTheDialog");
    qunsetenv("QF_FILE_DIALOG_READ_ONLY");
}

TEST_F(FileDialogX11, AFolderThatCannotBeWatchedIsRefusedInTheDialog)
{
    run("AFolderThatCannotBeWatchedIsRefusedInTheDialog");
}

TEST_F(FileDialogX11, NewFolderAndPlaces)
{
    // A volume mounted for the person, as a stick under /mnt: the places offer it.
    QTemporaryDir at(QStringLiteral("/mnt/quillfern-test-XXXXXX"));
    const ScopedMount stick = ScopedMount::tmpfs(at.isValid() ? at.path() : QStringLiteral("/nonexistent"));
    if (stick.mounted()) {
        QFile file(at.path() + QStringLiteral("/On the stick.png"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        qputenv("QF_FILE_DIALOG_VOLUME", QFile::encodeName(QDir::cleanPath(at.path())));
    } else {
        std::cout << "[ NOTE     ] no volume among the places: a tmpfs under /mnt could not be mounted: "
                  << stick.error().toStdString() << "\n";
    }
    run("NewFolderAndPlaces");
    qunsetenv("QF_FILE_DIALOG_VOLUME");
}

} // namespace
} // namespace quillfern
