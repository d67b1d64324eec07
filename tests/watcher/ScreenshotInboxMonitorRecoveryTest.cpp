// The watcher following its folder away and back on real inotify events, in virtual time that
// stays far short of the periodic look: whatever brings the status back is the event, not the timer.

#include "platform/FolderLook.h"
#include "support/QtPrinting.h"
#include "support/WatcherHarness.h"
#include "support/WithoutFileAccessOverride.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillfern;
using namespace quillfern::watchertest;
using namespace std::chrono_literals;
using quillfern::testing::WithoutFileAccessOverride;

namespace {

class PathRecoveryTest : public WatcherHarness<LiveFolderEventSource> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(setUpWatcher());
        // The folder sits one level down, so that a folder above it can be shut.
        parent = QDir(temporary.path()).filePath(QStringLiteral("Pictures"));
        ASSERT_TRUE(QDir().mkpath(parent));
        ASSERT_TRUE(QDir().rename(folder, parent + QStringLiteral("/Shots")));
        folder = parent + QStringLiteral("/Shots");
        monitor->reconciliationInterval = std::chrono::hours(1);
        monitor->setExpectedDirectoryIdentity(FolderLook::at(folder).identity);
        monitor->setDirectory(QUrl::fromLocalFile(folder));
        monitor->start();
        run(100ms);
        ASSERT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
        ASSERT_TRUE(monitor->hasDirectorySource());
        ASSERT_TRUE(monitor->hasPathSource());
        statuses.clear();
    }

    void TearDown() override
    {
        ::chmod(QFile::encodeName(parent).constData(), 0755);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        WatcherHarness::TearDown();
    }

    // Delivers the queued folder events, then runs `total` of virtual time with its scans.
    void run(Duration total)
    {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        WatcherHarness::run(total);
    }

    static int setMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode); }

    QString parent;
};

TEST_F(PathRecoveryTest, AFolderMovedAwayAndBackIsWatchedAgainAtOnce)
{
    const QString aside = parent + QStringLiteral("/Shots moved");
    ASSERT_TRUE(QDir().rename(folder, aside));
    run(500ms);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notFound});

    ASSERT_TRUE(QDir().rename(aside, folder));
    run(500ms);
    EXPECT_EQ(statuses, (std::vector<WatcherStatus>{WatcherStatus::notFound, WatcherStatus::watching}));
    EXPECT_TRUE(monitor->hasDirectorySource());
}

// On a volume that cannot tell a folder from another made later at its path (a stick through FUSE:
// no lasting numbers, no birth times), the folder moved away while watched is not taken back in
// the one made at its path: that stays not found until the watcher is pointed at the path again.
TEST_F(PathRecoveryTest, AFolderMadeAgainWhereFoldersCannotBeToldApartIsNotTakenForTheOneThatLeft)
{
    const FolderIdentity stick{QStringLiteral("image:/srv/stick.img!;dev:7:0"), 2};
    monitor->lookAtFolder = [stick](const QString& path) {
        FolderLook look = FolderLook::at(path);
        if (look.identity)
            look.identity = stick;
        return look;
    };
    monitor->setExpectedDirectoryIdentity(stick);
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    run(500ms);
    ASSERT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
    statuses.clear();

    ASSERT_TRUE(QDir().rename(folder, parent + QStringLiteral("/Shots 2025")));
    ASSERT_TRUE(QDir().mkdir(folder));
    run(500ms);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notFound});
    EXPECT_TRUE(monitor->sawFolderLeave());
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/arrived.png"), imageBytes("png", 64, 48, QStringLiteral("gnome-screenshot"))));
    run(500ms);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notFound});
    EXPECT_FALSE(monitor->hasDirectorySource());
    EXPECT_TRUE(screenshots.empty());

    statuses.clear();
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    run(500ms);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
    EXPECT_FALSE(monitor->sawFolderLeave());
    EXPECT_TRUE(monitor->hasDirectorySource());
    // Pointed at it, the watcher takes what is in it as there before it.
    EXPECT_TRUE(screenshots.empty());
}

TEST_F(PathRecoveryTest, AFolderMadeAgainBelowAMissingParentIsFollowedDownTheWay)
{
    ASSERT_TRUE(QDir(parent).removeRecursively());
    run(500ms);
    ASSERT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notFound});
    statuses.clear();

    // Nothing is known of the folder to come, so the one made at the path is taken.
    monitor->setExpectedDirectoryIdentity(std::nullopt);
    ASSERT_TRUE(QDir().mkdir(parent));
    run(200ms);
    ASSERT_TRUE(QDir().mkdir(folder));
    run(500ms);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
}

TEST_F(PathRecoveryTest, PermissionsTakenAndGivenBackAreNamedAndFollowedAtOnce)
{
    const WithoutFileAccessOverride asAPerson;
    if (!asAPerson.active() && ::geteuid() == 0)
        GTEST_SKIP() << "root's permission override could not be dropped here";
    struct Case {
        const char* name;
        bool parentShut; // the folder above loses its search bit; otherwise the folder its modes
        mode_t mode;
    };
    const Case cases[] = {
        {"the folder readable, not searchable", false, 0644},
        {"the folder searchable, not readable", false, 0311},
        {"the folder writable only", false, 0200},
        {"the folder above loses its search bit", true, 0644},
    };
    for (const Case& c : cases) {
        statuses.clear();
        const QString shut = c.parentShut ? parent : folder;
        ASSERT_EQ(setMode(shut, c.mode), 0) << c.name;
        run(500ms);
        EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notPermitted}) << c.name;
        EXPECT_FALSE(monitor->hasDirectorySource()) << c.name;
        EXPECT_EQ(message(WatcherStatus::notPermitted).contains(QStringLiteral("Choose")), false);

        ASSERT_EQ(setMode(shut, 0755), 0) << c.name;
        run(500ms);
        EXPECT_EQ(statuses, (std::vector<WatcherStatus>{WatcherStatus::notPermitted, WatcherStatus::watching})) << c.name;
        EXPECT_TRUE(monitor->hasDirectorySource()) << c.name;
    }
}

TEST_F(PathRecoveryTest, ChangesBesideThePathCostNoLook)
{
    int scans = 0;
    const auto scan = monitor->scanner;
    monitor->scanner = [&scans, scan](const ScreenshotInboxMonitor::Snapshot& snapshot) {
        ++scans;
        return scan(snapshot);
    };
    ASSERT_TRUE(QDir().mkdir(parent + QStringLiteral("/Other")));
    ASSERT_TRUE(QDir(temporary.path()).mkdir(QStringLiteral("Music")));
    setMode(parent + QStringLiteral("/Other"), 0700);
    run(500ms);
    EXPECT_EQ(scans, 0);
    EXPECT_TRUE(statuses.empty());
}

} // namespace
