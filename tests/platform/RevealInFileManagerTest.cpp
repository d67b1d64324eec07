#include "platform/RevealInFileManager.h"
#include "support/PrivateBusPeers.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QStringList>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// The freedesktop file manager as far as ShowItems goes; `fails` answers with an error.
class FileManagerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // When set before the call, ShowItems still records its arguments and then sends an error
    // reply, so the caller receives an answer and takes its fallback.
    bool fails = false;
    QList<QStringList> shown;
    QStringList startupIDs;

public slots:
    // ExportAllSlots publishes this slot as the D-Bus method, with this name and signature. The
    // arguments are recorded before any error reply, so even a refused call is counted.
    void ShowItems(const QStringList& uris, const QString& startupID)
    {
        shown.append(uris);
        startupIDs.append(startupID);
        if (fails)
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("no window"));
    }
};

class RevealInFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // Every test needs the private bus running; if it cannot start, the error text says why
        // and the test stops.
        ASSERT_TRUE(peers.start(&error)) << error.toStdString();
    }

    // Reveals and waits until the call has been answered one way or the other.
    void reveal(const QList<QUrl>& files, QDBusConnection& bus)
    {
        bool answered = false;
        revealInFileManager(files, bus, [&](const QUrl& folder) {
            openedFolders.append(folder);
            answered = true;
            return true;
        });
        waitUntil([&] { return answered || !fileManager.shown.isEmpty(); });
        // An error reply comes after the call was seen; give it its turn.
        if (fileManager.fails)
            waitUntil([&] { return answered; });
    }

    PrivateBusPeers peers;
    FileManagerStandIn fileManager;
    QList<QUrl> openedFolders;
};

TEST_F(RevealInFileManagerTest, AsksTheFileManagerToShowTheFilesSelected)
{
    QDBusConnection& service = peers.connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                       QDBusConnection::ExportAllSlots));
    QDBusConnection& program = peers.connect(QStringLiteral("program"));
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/home/ann/Shots/A shot #1.png"));
    const QUrl b = QUrl::fromLocalFile(QStringLiteral("/home/ann/Shots/B.png"));
    reveal({a, b}, program);
    ASSERT_EQ(fileManager.shown.size(), 1);
    // QUrl::fromLocalFile percent-encodes, so "A shot #1.png" goes out as "A%20shot%20%231.png": a
    // space becomes %20 and # becomes %23.
    EXPECT_EQ(fileManager.shown.front(),
              (QStringList{QStringLiteral("file:///home/ann/Shots/A%20shot%20%231.png"), QStringLiteral("file:///home/ann/Shots/B.png")}));
    // One call carries one startup id, and it is empty.
    EXPECT_EQ(fileManager.startupIDs, QStringList{QString()});
    // A successful ShowItems call leaves the fallback unused.
    EXPECT_TRUE(openedFolders.isEmpty());
}

TEST_F(RevealInFileManagerTest, OpensTheFolderWhenNoFileManagerAnswers)
{
    // No peer owns the FileManager1 name, so the call finds no recipient and the folder holding
    // A.png is opened instead.
    QDBusConnection& program = peers.connect(QStringLiteral("program"));
    reveal({QUrl::fromLocalFile(QStringLiteral("/home/ann/Shots/A.png"))}, program);
    EXPECT_EQ(openedFolders, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/ann/Shots"))});
}

TEST_F(RevealInFileManagerTest, OpensTheFolderWhenTheFileManagerRefuses)
{
    fileManager.fails = true;
    QDBusConnection& service = peers.connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                       QDBusConnection::ExportAllSlots));
    QDBusConnection& program = peers.connect(QStringLiteral("program"));
    reveal({QUrl::fromLocalFile(QStringLiteral("/tmp/x/A.png"))}, program);
    EXPECT_EQ(fileManager.shown.size(), 1);
    EXPECT_EQ(openedFolders, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
}

TEST_F(RevealInFileManagerTest, WithoutABusOrFilesNothingWaits)
{
    // A connection that exists only by name and was never connected stands for a missing session
    // bus; the fallback is checked at once, without waiting.
    QDBusConnection none(QStringLiteral("no bus"));
    revealInFileManager({QUrl::fromLocalFile(QStringLiteral("/tmp/x/A.png"))}, none, [&](const QUrl& folder) {
        openedFolders.append(folder);
        return true;
    });
    EXPECT_EQ(openedFolders, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    // An empty list opens nothing, so the count stays at the one folder from the call above.
    revealInFileManager({}, none, [&](const QUrl& folder) {
        openedFolders.append(folder);
        return true;
    });
    EXPECT_EQ(openedFolders.size(), 1);
}

TEST_F(RevealInFileManagerTest, ShareOpensOneFileAndShowsSeveralWithOneCall)
{
    struct Case {
        const char* name;
        int files;
        bool fileManagerThere;
        bool opens; // the desktop's handler opens what it is given
        int showItemsCalls;
        int opened;
        bool failed;
    };
    // One file always goes to the handler, never to ShowItems, even when a file manager is there.
    // Several files become a single ShowItems call when a manager answers; otherwise the folder is
    // opened once. The failure callback fires once when the handler returns false.
    const Case cases[] = {
        {"one file opens with its handler", 1, true, true, 0, 1, false},
        {"one file that nothing opens", 1, true, false, 0, 1, true},
        {"several files, one ShowItems call", 4, true, true, 1, 0, false},
        {"several files without a file manager open the folder", 4, false, true, 0, 1, false},
        {"several files that nothing shows", 4, false, false, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBusPeers bus;
        QString error;
        ASSERT_TRUE(bus.start(&error)) << error.toStdString();
        FileManagerStandIn manager;
        if (c.fileManagerThere) {
            QDBusConnection& service = bus.connect(QStringLiteral("file-manager"));
            ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
            ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                               QDBusConnection::ExportAllSlots));
        }
        QDBusConnection& program = bus.connect(QStringLiteral("program"));
        QList<QUrl> files;
        for (int i = 0; i < c.files; ++i)
            files.append(QUrl::fromLocalFile(QStringLiteral("/home/ann/Shots/%1.png").arg(i)));
        QList<QUrl> opened;
        int failures = 0;
        shareFiles(files, program, [&](const QUrl& url) {
            opened.append(url);
            return c.opens;
        }, [&] { ++failures; });
        waitUntil([&] { return !opened.isEmpty() || !manager.shown.isEmpty(); });
        EXPECT_EQ(manager.shown.size(), c.showItemsCalls);
        if (c.showItemsCalls > 0) {
            // The single call carries every file, for example 4 URIs for 4 files.
            EXPECT_EQ(manager.shown.front().size(), c.files);
        }
        EXPECT_EQ(opened.size(), c.opened);
        EXPECT_EQ(failures, c.failed ? 1 : 0);
    }
}

} // namespace
} // namespace quillfern

#include "RevealInFileManagerTest.moc"
