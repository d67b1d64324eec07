/*
 * Tests a folder watcher that reports what changes in one folder as batches of FolderEvents. The
 * fixture makes a fresh temporary folder holding one file, opens a watch on it through
 * LiveFolderEventSource with a Recorder as handler, and keeps the returned FolderWatch. Each test
 * changes the file system, turns the event loop and then checks the recorded batches. Counts of
 * open descriptors check that watches let go of what they hold, including watches prepared on
 * another thread and started on this one.
 */
#include "platform/FolderEventSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillfern;

namespace {

// The kernel queues inotify events during the system call that causes them, so a few turns of the
// event loop deliver everything without waiting.
void deliverQueuedEvents()
{
    // A fixed number of turns with no waiting: anything that has not arrived by the third turn
    // counts as not delivered, which the checks that expect nothing rely on.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The ASSERT only leaves this helper, not the calling test. The QFile closes when it goes out of
// scope, so each call ends with the file closed, which the watch reports.
void writeFile(const QString& path, const QByteArray& bytes = "data")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Counts the entries of /proc/self/fd other than "." and "..". The descriptor opendir holds is
// among them in every count, so the difference between two counts stays exact.
int openDescriptorCount()
{
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(dir);
    return count;
}

// The handler captures this, so a Recorder has to outlive every watch it feeds.
struct Recorder {
    std::vector<FolderEvents> deliveries;
    FolderEventSource::Handler handler()
    {
        return [this](FolderEvents events) { deliveries.push_back(events); };
    }
};

class FolderEventSourceTest : public ::testing::Test {
protected:
    // Replaces the watch that SetUp opens; the cases that move or delete the folder call it once
    // per case.
    void SetUp() override { openFreshFolder(); }

    // A new temporary folder holding one file, watched.
    void openFreshFolder()
    {
        // The old watch goes first and the old deliveries are cleared before the old temporary
        // folder is deleted by the reassignment, so that deletion never reaches the recorder.
        watch.reset();
        recorder.deliveries.clear();
        temporary = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(temporary->isValid());
        root = QDir(temporary->path());
        folder = root.filePath(QStringLiteral("Shots"));
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/existing.png"));
        auto opened = source.open(folder, recorder.handler());
        ASSERT_EQ(opened.error, 0);
        watch = std::move(opened.watch);
        ASSERT_TRUE(watch);
    }

    std::unique_ptr<QTemporaryDir> temporary;
    QDir root;
    QString folder;
    // Members are destroyed in reverse order, so the watch goes before the recorder its handler
    // writes to and before the source that made it.
    LiveFolderEventSource source;
    Recorder recorder;
    std::unique_ptr<FolderWatch> watch;
};

} // namespace

TEST_F(FolderEventSourceTest, EntryChangesAreOrdinaryAndOnlyTheFolderItselfCountsAsGone)
{
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> act;
        bool changed, moved, deleted, revoked;
    };
    // Only deleting the folder sets all of changed, deleted and revoked; renaming the folder sets
    // moved alone. Both count as gone.
    const Case cases[] = {
        {"create and close a file", [](const QString& f) { writeFile(f + "/new.png"); }, true, false, false, false},
        {"rename a file inside", [](const QString& f) { QFile::rename(f + "/existing.png", f + "/renamed.png"); }, true, false, false, false},
        {"delete a file inside", [](const QString& f) { QFile::remove(f + "/existing.png"); }, true, false, false, false},
        {"change a file's mode", [](const QString& f) { ::chmod(QFile::encodeName(f + "/existing.png"), 0600); }, true, false, false, false},
        {"make a subfolder", [](const QString& f) { QDir(f).mkdir("sub.png"); }, true, false, false, false},
        {"rename the folder", [](const QString& f) { QDir().rename(f, f + "-moved"); }, false, true, false, false},
        {"delete the folder", [](const QString& f) { QDir(f).removeRecursively(); }, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because the last two cases move or remove the folder itself.
        openFreshFolder();
        c.act(folder);
        deliverQueuedEvents();
        // Exactly one delivery: every event one action causes arrives in a single batch.
        ASSERT_EQ(recorder.deliveries.size(), 1u);
        const FolderEvents e = recorder.deliveries.front();
        // Deleting the folder first deletes the file inside it, an ordinary change in the same burst.
        EXPECT_EQ(e.entriesChanged, c.changed);
        EXPECT_EQ(e.folderMoved, c.moved);
        EXPECT_EQ(e.folderDeleted, c.deleted);
        EXPECT_EQ(e.folderRevoked, c.revoked);
        EXPECT_EQ(e.folderGone(), c.moved || c.deleted || c.revoked);
    }
}

TEST_F(FolderEventSourceTest, ABurstIsOneDeliveryAndWritesInPlaceShowOnlyWhenClosed)
{
    // Ten files, each created, written and closed, still make one delivery, because all their
    // events are queued before the loop turns.
    for (int i = 0; i < 10; ++i)
        writeFile(folder + QStringLiteral("/burst-%1.png").arg(i));
    deliverQueuedEvents();
    EXPECT_EQ(recorder.deliveries.size(), 1u);

    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/growing.png"));
    // Opened with O_CREAT and not yet written, so the only change so far is the new name.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    deliverQueuedEvents();
    EXPECT_EQ(recorder.deliveries.size(), 2u) << "creation is seen";
    ASSERT_EQ(::write(fd, "abcd", 4), 4);
    ASSERT_EQ(::write(fd, "efgh", 4), 4);
    deliverQueuedEvents();
    EXPECT_EQ(recorder.deliveries.size(), 2u) << "growth alone delivers nothing";
    ::close(fd);
    deliverQueuedEvents();
    ASSERT_EQ(recorder.deliveries.size(), 3u) << "the end of the write is seen";
    EXPECT_TRUE(recorder.deliveries.back().entriesChanged);
}

TEST_F(FolderEventSourceTest, ClosingFromInsideTheHandlerStopsEventsAndReleasesTheDescriptor)
{
    // Drops the fixture's watch so that the new watch's descriptor is the only one added, making
    // before + 1 exact.
    watch.reset();
    const int before = openDescriptorCount();
    int calls = 0;
    auto opened = source.open(folder, [&](FolderEvents) {
        ++calls;
        // Resets the watch that is calling this handler; the test checks that this releases the
        // descriptor and that no later change reaches the handler.
        watch.reset();
    });
    watch = std::move(opened.watch);
    EXPECT_EQ(openDescriptorCount(), before + 1);
    writeFile(folder + QStringLiteral("/a.png"));
    deliverQueuedEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(watch);
    EXPECT_EQ(openDescriptorCount(), before);
    writeFile(folder + QStringLiteral("/b.png"));
    deliverQueuedEvents();
    EXPECT_EQ(calls, 1);
}

// The watches are added on a worker, where a hung mount can hold them, and read on this thread.
TEST_F(FolderEventSourceTest, AWatchMadeOnAnotherThreadDeliversWhatCameBeforeItStarted)
{
    watch.reset();
    const int before = openDescriptorCount();
    // The Prepared values are made on the worker and started here. Of four preparations three hold
    // a descriptor and the missing folder holds none, hence before + 3.
    const FolderEventSource::Preparer preparer = source.preparer();
    FolderEventSource::Prepared onFolder, above, dropped, missing;
    std::thread([&] {
        onFolder = preparer.folder(folder);
        above = preparer.above(folder);
        dropped = preparer.folder(folder);
        missing = preparer.folder(root.filePath(QStringLiteral("missing")));
    }).join();
    EXPECT_EQ(openDescriptorCount(), before + 3);
    dropped.reset();
    EXPECT_EQ(openDescriptorCount(), before + 2) << "an unstarted watch lets its descriptor go";

    // Both changes come after preparation but before start, and each watch must still report them
    // once started.
    writeFile(folder + QStringLiteral("/before-start.png"));
    ::chmod(QFile::encodeName(folder), 0750);
    Recorder onPath;
    auto opened = source.start(onFolder, recorder.handler());
    auto openedAbove = source.start(above, onPath.handler());
    ASSERT_TRUE(opened.watch);
    ASSERT_TRUE(openedAbove.watch);
    deliverQueuedEvents();
    ASSERT_EQ(recorder.deliveries.size(), 1u);
    EXPECT_TRUE(recorder.deliveries.front().entriesChanged);
    ASSERT_EQ(onPath.deliveries.size(), 1u);

    // A Prepared starts at most once. The missing folder's start returns the ENOENT its
    // preparation met.
    const auto again = source.start(onFolder, recorder.handler());
    EXPECT_FALSE(again.watch) << "a preparation starts once";
    const auto failed = source.start(missing, recorder.handler());
    EXPECT_FALSE(failed.watch);
    EXPECT_EQ(failed.error, ENOENT);
    opened.watch.reset();
    openedAbove.watch.reset();
    // Back to before: the two started watches are released here, dropped was released earlier and
    // missing never held a descriptor.
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(FolderEventSourceTest, OpeningFailsWithTheReasonAboutTheFolder)
{
    writeFile(root.filePath(QStringLiteral("plain.png")));
    // Two links that point at each other, so resolving either ends in ELOOP.
    QFile::link(root.filePath(QStringLiteral("loop-a")), root.filePath(QStringLiteral("loop-b")));
    QFile::link(root.filePath(QStringLiteral("loop-b")), root.filePath(QStringLiteral("loop-a")));
    struct Case {
        QString path;
        int error;
    };
    const Case cases[] = {
        {root.filePath(QStringLiteral("missing")), ENOENT},
        {root.filePath(QStringLiteral("plain.png")), ENOTDIR},
        {root.filePath(QStringLiteral("loop-a")), ELOOP},
        {root.filePath(QString(300, QLatin1Char('n'))), ENAMETOOLONG},
        {QString(), ENOENT},
    };
    const int before = openDescriptorCount();
    for (const Case& c : cases) {
        auto opened = source.open(c.path, recorder.handler());
        EXPECT_FALSE(opened.watch) << qPrintable(c.path);
        EXPECT_EQ(opened.error, c.error) << qPrintable(c.path);
        EXPECT_FALSE(isResourceShortage(opened.error));
    }
    // A failed open keeps no descriptor.
    EXPECT_EQ(openDescriptorCount(), before);
    // Only running out of descriptors, watches or memory counts as a shortage; the errors about
    // the path above do not.
    for (int shortage : {EMFILE, ENFILE, ENOSPC, ENOMEM})
        EXPECT_TRUE(isResourceShortage(shortage));
}

TEST_F(FolderEventSourceTest, AnUnreadableFolderCannotBeWatched)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const QString locked = root.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ::chmod(QFile::encodeName(locked), 0);
    auto opened = source.open(locked, recorder.handler());
    EXPECT_FALSE(opened.watch);
    EXPECT_EQ(opened.error, EACCES);
    ::chmod(QFile::encodeName(locked), 0700);
}

// A rename within the folder is told as one, old name and new, as the kernel paired its halves; a
// move out of the folder, into a subfolder or in from elsewhere is no rename, and a copy followed
// by a removal neither.
TEST_F(FolderEventSourceTest, ARenameWithinTheFolderIsToldAsOneAndNothingElseIs)
{
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("2026")));
    writeFile(folder + QStringLiteral("/second.png"));
    writeFile(root.filePath(QStringLiteral("outside.png")));
    deliverQueuedEvents();
    // Drains the setup's own events and forgets them, so only the moves below are counted.
    recorder.deliveries.clear();

    const auto move = [](const QString& from, const QString& to) {
        ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    };
    // Of these five changes only this one has both halves inside the watched folder.
    move(folder + QStringLiteral("/existing.png"), folder + QStringLiteral("/renamed.png"));
    move(folder + QStringLiteral("/second.png"), folder + QStringLiteral("/2026/second.png"));
    move(root.filePath(QStringLiteral("outside.png")), folder + QStringLiteral("/came in.png"));
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/renamed.png"), folder + QStringLiteral("/copy.png")));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/renamed.png")));
    deliverQueuedEvents();

    // Renames are gathered across every delivery, since the moves need not all land in one batch.
    std::vector<std::pair<QByteArray, QByteArray>> renames;
    for (const FolderEvents& events : recorder.deliveries)
        renames.insert(renames.end(), events.renames.begin(), events.renames.end());
    EXPECT_EQ(renames, (std::vector<std::pair<QByteArray, QByteArray>>{{"existing.png", "renamed.png"}}));
}

// Asked, a watch hands over at once, with no turn of the event loop, what the kernel holds for it
// (a rename with both its names, as the loop's own read would tell it); with nothing held it
// tells nothing, and the loop finds nothing left after it.
TEST_F(FolderEventSourceTest, WhatTheKernelHoldsIsDeliveredWhenAskedWithoutTheEventLoop)
{
    // With nothing queued, the handler is not called at all.
    watch->deliverQueued();
    EXPECT_TRUE(recorder.deliveries.empty());

    // Written under a dot name, then renamed into place.
    writeFile(folder + QStringLiteral("/.landing.png"));
    ASSERT_EQ(std::rename(QFile::encodeName(folder + QStringLiteral("/.landing.png")).constData(),
                          QFile::encodeName(folder + QStringLiteral("/landed.png")).constData()),
              0);
    watch->deliverQueued();
    ASSERT_EQ(recorder.deliveries.size(), 1u);
    EXPECT_TRUE(recorder.deliveries[0].entriesChanged);
    EXPECT_FALSE(recorder.deliveries[0].folderGone());
    EXPECT_EQ(recorder.deliveries[0].renames,
              (std::vector<std::pair<QByteArray, QByteArray>>{{".landing.png", "landed.png"}}));
    // What deliverQueued handed over is gone from the kernel's queue, so neither the loop nor a
    // second call finds anything more.
    deliverQueuedEvents();
    EXPECT_EQ(recorder.deliveries.size(), 1u);
    watch->deliverQueued();
    EXPECT_EQ(recorder.deliveries.size(), 1u);
}
