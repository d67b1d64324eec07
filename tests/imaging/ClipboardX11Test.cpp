#include "imaging/ScreenshotPasteboardItem.h"
#include "platform/Pasteboard.h"
#include "support/ImagingFixtures.h"
#include "support/LastGuard.h"
#include "support/XvfbServer.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>
#include <xcb/xcb.h>

// The live clipboard on a real X server: this test starts its own Xvfb and two copies of this
// test program on it, one that owns the clipboard (the writer) and one that reads it as another
// application would (the reader). Both helper roles are tests that skip unless their role is set.

namespace quillfern {
namespace {

using namespace quillfern::testing;

const char* const kRole = "QF_CLIPBOARD_ROLE";

// The writer: serves the clipboard until stdin says "quit". Commands, one a line:
// "item <path>", "text <text>", "png <path>"; each answers "ok" or "refused".
TEST(ClipboardHelper, Writer)
{
    if (qgetenv(kRole) != "writer")
        GTEST_SKIP() << "helper of the X11 clipboard test";
    LivePasteboard pasteboard;
    QTextStream out(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    bool done = false;
    QByteArray buffer;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            done = true;
            return;
        }
        buffer.append(chunk, got);
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(end));
            buffer.remove(0, end + 1);
            const QString command = line.section(' ', 0, 0);
            const QString argument = line.section(' ', 1);
            bool ok = false;
            if (command == "item") {
                const QUrl url = QUrl::fromLocalFile(argument);
                pasteboard.clear();
                ok = pasteboard.writeItem(std::make_unique<ScreenshotPasteboardItem>(url, imageContentType(url), readFile(argument)));
            } else if (command == "text") {
                ok = pasteboard.writeText(argument);
            } else if (command == "png") {
                ok = pasteboard.writePng(readFile(argument));
            } else if (command == "quit") {
                done = true;
                return;
            }
            out << (ok ? "ok" : "refused") << Qt::endl;
        }
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The reader: prints the clipboard's formats on one line, then the data of QF_CLIPBOARD_WANT as hex.
TEST(ClipboardHelper, Reader)
{
    if (qgetenv(kRole) != "reader")
        GTEST_SKIP() << "helper of the X11 clipboard test";
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QString want = QString::fromLocal8Bit(qgetenv("QF_CLIPBOARD_WANT"));
    QTextStream out(stdout);
    out << "formats " << data->formats().join(',') << "\n";
    out << "data " << (want == "text" ? data->text().toUtf8().toHex() : data->data(want).toHex()) << Qt::endl;
}

QProcessEnvironment helperEnvironment(const QByteArray& display, const char* role)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromLatin1(display));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(kRole, role);
    return environment;
}

// The writer's next answer, past the test framework's own lines.
std::string readAnswer(QProcess& process)
{
    for (;;) {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(kLastGuardMs))
                return "<no answer>";
        }
        const QByteArray line = process.readLine().trimmed();
        if (line == "ok" || line == "refused")
            return line.toStdString();
    }
}

struct ReadResult {
    QStringList formats;
    QByteArray data;
};

ReadResult readClipboard(const QByteArray& display, const QString& want)
{
    QProcess reader;
    QProcessEnvironment environment = helperEnvironment(display, "reader");
    environment.insert("QF_CLIPBOARD_WANT", want);
    reader.setProcessEnvironment(environment);
    reader.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ClipboardHelper.Reader"});
    reader.waitForFinished(kLastGuardMs);
    ReadResult result;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
        if (line.startsWith("formats "))
            result.formats = QString::fromUtf8(line.mid(8)).split(',', Qt::SkipEmptyParts);
        else if (line.startsWith("data "))
            result.data = QByteArray::fromHex(line.mid(5));
    }
    return result;
}

TEST(ClipboardX11, AnotherApplicationReadsWhatWasCopied)
{
    XvfbServer server{{.screen = "640x480x24"}};
    if (!server.isRunning())
        GTEST_SKIP() << "Xvfb could not start";
    QTemporaryDir folder;
    const QByteArray png = encoded(quarteredImage(300, 200, true), "png");
    const QString path = folder.filePath("Screenshot 1.png");
    ASSERT_TRUE(writeFile(path, png));

    QProcess writer;
    writer.setProcessEnvironment(helperEnvironment(server.display(), "writer"));
    writer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ClipboardHelper.Writer"});
    ASSERT_TRUE(writer.waitForStarted(kLastGuardMs));

    writer.write(("item " + path + "\n").toUtf8());
    ASSERT_EQ(readAnswer(writer), "ok");
    const ReadResult bytes = readClipboard(server.display(), "image/png");
    EXPECT_TRUE(bytes.formats.contains("image/png"));
    EXPECT_TRUE(bytes.formats.contains("text/uri-list"));
    EXPECT_EQ(bytes.data, png);
    const ReadResult uris = readClipboard(server.display(), "text/uri-list");
    EXPECT_EQ(QUrl(QString::fromUtf8(uris.data).trimmed()), QUrl::fromLocalFile(path));

    writer.write("text Copied text ✓\n");
    ASSERT_EQ(readAnswer(writer), "ok");
    EXPECT_EQ(readClipboard(server.display(), "text").data.toStdString(), "Copied text ✓");

    const QByteArray window = encoded(quarteredImage(20, 10), "png");
    const QString windowPath = folder.filePath("window.png");
    ASSERT_TRUE(writeFile(windowPath, window));
    writer.write(("png " + windowPath + "\n").toUtf8());
    ASSERT_EQ(readAnswer(writer), "ok");
    EXPECT_EQ(readClipboard(server.display(), "image/png").data, window);

    writer.write("quit\n");
    EXPECT_TRUE(writer.waitForFinished(kLastGuardMs));
}

// An application on a connection of its own, with a window that can take the CLIPBOARD.
class ClipboardRival {
public:
    explicit ClipboardRival(const QByteArray& display)
        : connection_(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = intern("CLIPBOARD");
    }
    ~ClipboardRival() { xcb_disconnect(connection_); }
    bool isConnected() const { return !xcb_connection_has_error(connection_); }

    xcb_connection_t* connection() const { return connection_; }

    void takeClipboard()
    {
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        // The request has reached the server once a reply to a later one has come back.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    bool ownsClipboard()
    {
        xcb_get_selection_owner_reply_t* reply
            = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr);
        const bool owns = reply && reply->owner == window_;
        std::free(reply);
        return owns;
    }

private:
    xcb_atom_t intern(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
};

// The check a write answers by: Qt reports the claim it made, and the server may have ignored it
// (a claim stamped earlier than another application's, which Qt only logs as "Cannot set X11
// selection owner"). Whether that race is lost cannot be arranged from outside Qt, so the check is
// tried on two connections of the test's own: the one whose window owns the CLIPBOARD is named
// its owner, the other not, and the first no longer once the other takes it.
TEST(ClipboardX11, TheServerIsAskedWhoOwnsTheClipboard)
{
    XvfbServer server{{.screen = "640x480x24"}};
    if (!server.isRunning())
        GTEST_SKIP() << "Xvfb could not start";
    ClipboardRival holder(server.display());
    ClipboardRival bystander(server.display());
    ASSERT_TRUE(holder.isConnected() && bystander.isConnected());
    EXPECT_EQ(connectionOwnsClipboard(holder.connection()), std::optional(false)) << "nobody owns it yet";

    holder.takeClipboard();
    ASSERT_TRUE(holder.ownsClipboard());
    EXPECT_EQ(connectionOwnsClipboard(holder.connection()), std::optional(true));
    EXPECT_EQ(connectionOwnsClipboard(bystander.connection()), std::optional(false));

    bystander.takeClipboard();
    EXPECT_EQ(connectionOwnsClipboard(holder.connection()), std::optional(false)) << "taken by another";
    EXPECT_EQ(connectionOwnsClipboard(bystander.connection()), std::optional(true));
    EXPECT_EQ(connectionOwnsClipboard(nullptr), std::nullopt);
}

} // namespace
} // namespace quillfern
