// The watcher on real inotify events in a temporary folder. Time is virtual: the kernel queues
// each event during the system call that causes it, and a few event-loop turns deliver it.

#include "watcher/ScreenshotInboxMonitor.h"
#include "support/QtPrinting.h"
#include "support/WatcherFiles.h"
#include "support/WatcherHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace quillfern;
using namespace quillfern::watchertest;
using namespace std::chrono_literals;
using Monitor = ScreenshotInboxMonitor;

namespace {

class InotifyTest : public WatcherHarness<LiveFolderEventSource> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(setUpWatcher());
        monitor->setDirectory(QUrl::fromLocalFile(folder));
        monitor->start();
        run(10ms);
        ASSERT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
        ASSERT_TRUE(monitor->hasDirectorySource());
        statuses.clear();
    }

    // Delivers the queued folder events, then runs `total` of virtual time with its scans.
    void run(Duration total)
    {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        WatcherHarness::run(total);
    }

    // A PNG with the capture mark: the tEXt chunk GNOME's tools write, and the user attribute
    // where the file system takes one.
    static QByteArray markedPng(int width = 64, int height = 48)
    {
        return imageBytes("png", width, height, QStringLiteral("gnome-screenshot"));
    }

};

} // namespace

TEST_F(InotifyTest, AMarkedPngCopiedInIsReportedOnce)
{
    const QString outside = QDir(temporary.path()).filePath(QStringLiteral("Screenshot.png"));
    ASSERT_TRUE(writeBytes(outside, markedPng()));
    const QString inside = folder + QStringLiteral("/Screenshot.png");
    ASSERT_TRUE(QFile::copy(outside, inside));
    markAsScreenCapture(inside);
    run(40ms);
    EXPECT_TRUE(screenshots.empty());
    run(200ms);
    EXPECT_EQ(screenshots, std::vector<QString>{inside});
    run(5s);
    EXPECT_EQ(screenshots.size(), 1u);
    EXPECT_TRUE(arrived.empty());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(InotifyTest, APngWrittenInTwoHalvesIsReportedOnlyAfterTheSecond)
{
    const QByteArray png = markedPng(300, 200);
    const QString file = folder + QStringLiteral("/halves.png");
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const qsizetype half = png.size() / 2;
    ASSERT_EQ(::write(fd, png.constData(), std::size_t(half)), half);
    markAsScreenCapture(file);
    run(600ms); // the event scan and several follow-ups see the first half
    EXPECT_TRUE(screenshots.empty());
    ASSERT_EQ(monitor->pendingFiles().count(file), 1u);
    EXPECT_GE(monitor->pendingFiles().at(file).attempts, 5);

    ASSERT_EQ(::write(fd, png.constData() + half, std::size_t(png.size() - half)), png.size() - half);
    ::close(fd);
    run(100ms);
    EXPECT_TRUE(screenshots.empty()) << "the new fingerprint needs a second look";
    run(200ms);
    EXPECT_EQ(screenshots, std::vector<QString>{file});
    run(3s);
    EXPECT_EQ(screenshots.size(), 1u);
}

TEST_F(InotifyTest, RenamingTheFolderReportsNotFoundOnceAndRenamingAFileInsideNothing)
{
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/a.png"), QByteArray("not yet an image")));
    run(200ms);
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/a.png"), folder + QStringLiteral("/b.png")));
    run(200ms);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(monitor->hasDirectorySource());

    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-renamed")));
    run(3s);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notFound});
    EXPECT_FALSE(monitor->hasDirectorySource());
    EXPECT_TRUE(screenshots.empty());
}
