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

#include <algorithm>
#include <optional>
#include <set>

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

    // Brings the virtual wall clock up to the real one, as the running program's clock is, before
    // a baseline is taken. The files' times come from the real clock, and the baseline counts a
    // file changed at or after its start as one that arrived while it was taken: behind the real
    // clock by the time the test took (more on a loaded machine), the baseline would take a file
    // written before it for an arrival.
    void catchUpWithTheRealClock() { clock.setWallTime(std::max(clock.now(), LiveClock().now())); }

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

// A quit while a burst is still being looked at and handed over: what the watcher saw arrive and
// had not handed over is what it gives the record file, and the next start's watcher, given
// that, reports exactly those files instead of taking them into its baseline. A screenshot made
// while no watcher ran stays in the baseline.
TEST_F(InotifyTest, WhatWasSeenArrivingBeforeAQuitIsReportedAfterTheNextStartAndNothingElse)
{
    const auto shot = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    std::set<QString> handed;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writeBytes(shot(QStringLiteral("Handed %1.png").arg(i)), markedPng()));
    run(500ms);
    ASSERT_EQ(screenshots.size(), 3u);
    handed.insert(screenshots.begin(), screenshots.end());

    // Still being written at the quit: seen, never complete.
    const QByteArray png = markedPng(300, 200);
    const qsizetype half = png.size() / 2;
    std::set<QString> unfinished;
    for (int i = 0; i < 4; ++i) {
        unfinished.insert(shot(QStringLiteral("Unfinished %1.png").arg(i)));
        ASSERT_TRUE(writeBytes(shot(QStringLiteral("Unfinished %1.png").arg(i)), png.left(half)));
    }
    run(300ms);
    ASSERT_EQ(monitor->pendingFiles().size(), 4u);

    // The burst: the quit comes while the model takes its first slice.
    std::set<QString> burst;
    for (int i = 0; i < 40; ++i) {
        burst.insert(shot(QStringLiteral("Burst %1.png").arg(i)));
        ASSERT_TRUE(writeBytes(shot(QStringLiteral("Burst %1.png").arg(i)), markedPng()));
    }
    std::optional<std::vector<SeenArrival>> atQuit;
    monitor->setOnScreenshot([&](const QUrl& url) {
        if (atQuit)
            return;
        handed.insert(url.toLocalFile());
        if (handed.size() == 13)
            atQuit = monitor->unrecordedArrivals();
    });
    run(300ms);
    ASSERT_TRUE(atQuit);
    monitor.reset();

    // While no watcher runs, the unfinished files are finished and a new screenshot is made.
    for (const QString& file : unfinished)
        ASSERT_TRUE(appendBytes(file, png.mid(half)));
    ASSERT_TRUE(writeBytes(shot(QStringLiteral("While closed.png")), markedPng()));

    std::set<QString> carried;
    for (const SeenArrival& arrival : *atQuit) {
        carried.insert(arrival.path);
        EXPECT_FALSE(arrival.fromElsewhere) << arrival.path.toStdString();
    }
    std::set<QString> expected = unfinished;
    for (const QString& file : burst)
        if (!handed.contains(file))
            expected.insert(file);
    EXPECT_EQ(carried, expected);

    screenshots.clear();
    monitor = std::make_unique<ScreenshotInboxMonitor>(
        ScreenshotInboxMonitor::Environment{&clock, &loop, &runner, &events, nullptr, nullptr});
    monitor->isVolumeMounted = [](const QUrl&) { return true; };
    monitor->setOnScreenshot([this](const QUrl& url) { screenshots.push_back(url.toLocalFile()); });
    monitor->setOnArrivedScreenshot([this](const QUrl& url) { arrived.push_back(url.toLocalFile()); });
    monitor->carryArrivals(*atQuit);
    catchUpWithTheRealClock();
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    monitor->start();
    run(1s);
    EXPECT_EQ(std::set<QString>(screenshots.begin(), screenshots.end()), expected);
    EXPECT_EQ(screenshots.size(), expected.size());
    EXPECT_TRUE(arrived.empty());
    EXPECT_TRUE(monitor->unrecordedArrivals().empty());
}

// The model points the watcher at its folder again when it retries the folder, also from inside a
// report. What the watcher had seen arrive there and not yet handed over is still reported, each
// file once: while the files are being looked at, and while they are being handed over in slices.
// A file that was in the folder before the watcher started stays in the baseline.
TEST_F(InotifyTest, PointingTheWatcherAgainAtItsFolderKeepsWhatItSawArrive)
{
    struct Case {
        const char* when;
        bool duringHandover;
    };
    for (const Case& point : {Case{"while the burst is looked at", false}, Case{"while the burst is handed over", true}}) {
        SCOPED_TRACE(point.when);
        const QString shots = QDir(folder).filePath(QString::fromLatin1(point.when));
        ASSERT_TRUE(QDir().mkpath(shots));
        ASSERT_TRUE(writeBytes(shots + QStringLiteral("/Before.png"), markedPng()));
        screenshots.clear();
        monitor->setOnScreenshot([this](const QUrl& url) { screenshots.push_back(url.toLocalFile()); });
        catchUpWithTheRealClock();
        monitor->setDirectory(QUrl::fromLocalFile(shots));
        run(200ms);
        ASSERT_TRUE(screenshots.empty()) << screenshots.front().toStdString();
        ASSERT_TRUE(monitor->knownURLs().contains(shots + QStringLiteral("/Before.png")));

        std::set<QString> burst;
        for (int i = 0; i < 40; ++i) {
            burst.insert(shots + QStringLiteral("/Burst %1.png").arg(i));
            ASSERT_TRUE(writeBytes(shots + QStringLiteral("/Burst %1.png").arg(i), markedPng()));
        }
        if (point.duringHandover) {
            bool retried = false;
            monitor->setOnScreenshot([&, shots](const QUrl& url) {
                screenshots.push_back(url.toLocalFile());
                if (screenshots.size() == 5 && !retried) {
                    retried = true;
                    // The retry takes a new baseline, which must count the five files handed over
                    // already, so it too is taken at the real time.
                    catchUpWithTheRealClock();
                    monitor->setDirectory(QUrl::fromLocalFile(shots));
                }
            });
            run(300ms);
            ASSERT_TRUE(retried);
        } else {
            run(70ms); // the event's scan has seen every file once
            ASSERT_EQ(monitor->pendingFiles().size(), burst.size());
            ASSERT_TRUE(screenshots.empty());
            catchUpWithTheRealClock();
            monitor->setDirectory(QUrl::fromLocalFile(shots));
        }
        run(2s);
        EXPECT_EQ(std::set<QString>(screenshots.begin(), screenshots.end()), burst);
        EXPECT_EQ(screenshots.size(), burst.size()) << "a file was reported twice";
        EXPECT_TRUE(monitor->unrecordedArrivals().empty());
    }
}
