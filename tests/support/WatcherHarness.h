#pragma once

// A folder watcher on a real temporary folder, with virtual time: the watched folder, the manual
// clock, loop and runner, and what the watcher reported. The event source is the test's choice.

#include "watcher/ScreenshotInboxMonitor.h"
#include "support/DeferredRunner.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ftw.h>
#include <memory>
#include <vector>

namespace quillfern::watchertest {

// Removes a folder and everything in it by the names' bytes: QDir reads names as text and cannot
// name, so cannot remove, a file whose name is not UTF-8.
inline void removeTreeByBytes(const QString& folder)
{
    const QByteArray root = QFile::encodeName(folder);
    ::nftw(root.constData(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
           FTW_DEPTH | FTW_PHYS);
}

template <typename EventSource>
class WatcherHarness : public ::testing::Test {
public:
    // The watcher goes first: nothing of it may outlive the folder.
    void TearDown() override
    {
        monitor.reset();
        removeTreeByBytes(temporary.path());
    }

    // Makes the folder "Shots" and a watcher on it (not yet started) that records its reports.
    void setUpWatcher()
    {
        ASSERT_TRUE(temporary.isValid());
        folder = QDir(temporary.path()).filePath(QStringLiteral("Shots"));
        ASSERT_TRUE(QDir().mkpath(folder));
        monitor = std::make_unique<ScreenshotInboxMonitor>(
            ScreenshotInboxMonitor::Environment{&clock, &loop, &runner, &events, nullptr, nullptr});
        monitor->isVolumeMounted = [](const QUrl&) { return true; };
        monitor->setOnScreenshot([this](const QUrl& url) { screenshots.push_back(url.toLocalFile()); });
        monitor->setOnArrivedScreenshot([this](const QUrl& url) { arrived.push_back(url.toLocalFile()); });
        monitor->setOnStatusChange([this](WatcherStatus status) { statuses.push_back(status); });
    }

    // Moves virtual time forward in 10 ms steps, running every scan that comes due on the way.
    void run(Duration total)
    {
        using namespace std::chrono_literals;
        for (Duration done = 0ms; done < total; done += 10ms) {
            loop.advance(10ms);
            while (runner.runAll() > 0)
                loop.runUntilIdle();
        }
    }

    QTemporaryDir temporary;
    QString folder;
    // The wall clock starts at the real time: birth times come from the file system.
    ManualClock clock{LiveClock().now()};
    ManualMainLoop loop{clock};
    DeferredRunner runner{loop};
    EventSource events;
    std::unique_ptr<ScreenshotInboxMonitor> monitor;
    std::vector<QString> screenshots;
    std::vector<QString> arrived;
    std::vector<WatcherStatus> statuses;
};

} // namespace quillfern::watchertest
