// The watcher on real inotify events in a temporary folder. Time is virtual: the kernel queues
// each event during the system call that causes it, and a few event-loop turns deliver it.

#include "records/ScreenshotInboxMonitor.h"
#include "support/WatcherFiles.h"
#include "support/DeferredRunner.h"
#include "support/FakeFolderEventSource.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// Paths in failure messages as text.
static void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

using namespace quillfern;
using namespace quillfern::watchertest;
using namespace std::chrono_literals;
using Monitor = ScreenshotInboxMonitor;

namespace {

// Each test gets a fresh monitor on a new Shots folder inside its own temporary directory, and
// every callback appends to a vector that the test then inspects.
class InotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        folder = QDir(temporary.path()).filePath(QStringLiteral("Shots"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The monitor runs on the manual clock, loop and runner, so its waits and retries advance
        // only when run() moves time; the last two members of the environment are left null.
        monitor = std::make_unique<Monitor>(Monitor::Environment{&clock, &loop, &runner, &events, nullptr, nullptr});
        // Every URL counts as mounted, so the result does not depend on where the temporary
        // directory lives.
        monitor->isVolumeMounted = [](const QUrl&) { return true; };
        monitor->setOnScreenshot([this](const QUrl& url) { screenshots.push_back(url.toLocalFile()); });
        monitor->setOnArrivedScreenshot([this](const QUrl& url) { arrived.push_back(url.toLocalFile()); });
        monitor->setOnStatusChange([this](WatcherStatus status) { statuses.push_back(status); });
        monitor->setDirectory(QUrl::fromLocalFile(folder));
        monitor->start();
        run(10ms);
        // Start-up must end with exactly one watching status and a directory source. Clearing the
        // list afterwards leaves each test with only the statuses its own actions cause.
        ASSERT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
        ASSERT_TRUE(monitor->hasDirectorySource());
        statuses.clear();
    }

    // Delivers the queued folder events, then runs `total` of virtual time with its scans.
    void run(Duration total)
    {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Time moves in 10 ms steps, so run(40ms) is four steps, and a total below 10 ms only
        // delivers queued events.
        for (Duration done = 0ms; done < total; done += 10ms) {
            loop.advance(10ms);
            // The runner is drained until a pass runs nothing, so work scheduled by work that just
            // ran is also done within the same step.
            while (runner.runAll() > 0)
                loop.runUntilIdle();
        }
    }

    // A PNG with the capture mark: the tEXt chunk GNOME's tools write, and the user attribute
    // where the file system takes one.
    static QByteArray markedPng(int width = 64, int height = 48)
    {
        return imageBytes("png", width, height, QStringLiteral("gnome-screenshot"));
    }

    QTemporaryDir temporary;
    QString folder;
    // Members are built in declaration order, and the loop takes the clock while the runner takes
    // the loop, so this order must stay. The monitor, declared after them, is destroyed before
    // them.
    ManualClock clock{LiveClock().now()};
    ManualMainLoop loop{clock};
    DeferredRunner runner{loop};
    LiveFolderEventSource events;
    std::unique_ptr<Monitor> monitor;
    std::vector<QString> screenshots;
    std::vector<QString> arrived;
    std::vector<WatcherStatus> statuses;
};

} // namespace

TEST_F(InotifyTest, AMarkedPngCopiedInIsReportedOnce)
{
    const QString outside = QDir(temporary.path()).filePath(QStringLiteral("Screenshot.png"));
    ASSERT_TRUE(writeBytes(outside, markedPng()));
    const QString inside = folder + QStringLiteral("/Screenshot.png");
    ASSERT_TRUE(QFile::copy(outside, inside));
    markAsScreenCapture(inside);
    // 40 ms after the copy is too early for a report. By 240 ms the report has come, and five more
    // seconds bring no second report and no status change.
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
    // A raw descriptor keeps the file open between the two writes.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const qsizetype half = png.size() / 2;
    ASSERT_EQ(::write(fd, png.constData(), std::size_t(half)), half);
    markAsScreenCapture(file);
    run(600ms); // the event scan and several follow-ups see the first half
    EXPECT_TRUE(screenshots.empty());
    // While only half the file is written, it stays pending and is retried; 600 ms is enough for
    // at least five attempts.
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
    // A rename inside the watched folder changes no status and keeps the directory source.
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/a.png"), folder + QStringLiteral("/b.png")));
    run(200ms);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(monitor->hasDirectorySource());

    // Renaming the watched folder itself reports notFound once within three seconds and drops the
    // source, and the non-image file is never reported.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-renamed")));
    run(3s);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notFound});
    EXPECT_FALSE(monitor->hasDirectorySource());
    EXPECT_TRUE(screenshots.empty());
}
