/*
 * Checks that files are moved and copied without ever replacing what already sits at the
 * destination, and that a move killed midway is cleaned up. FileSystemCalls holds the system calls
 * the move uses; tests start from live() and swap single calls for lambdas that set errno and
 * return -1. This forces the slower routes: a copy across file systems, link then unlink, and an
 * empty placeholder reserved under the new name. Failures arrive as FileSystemError with an errno
 * code and a path, which errorOf turns into a number, and every case works in its own temporary
 * folder.
 */
#include "platform/FileSystemError.h"
#include "platform/NoReplaceMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillfern;

namespace {

// A temporary folder under the system temp path or under parent; QTemporaryDir replaces XXXXXX
// with a unique name and removes the folder when it goes out of scope.
class Folder {
public:
    explicit Folder(const QString& parent = QString())
        : m_dir(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/qf-move-XXXXXX")
                                 : parent + QStringLiteral("/qf-move-XXXXXX"))
    {
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void create(const QString& name, const QByteArray& contents, mode_t mode = 0644) const
    {
        QFile file(path(name));
        // NewOnly makes the open fail if the name is taken, so a fixture never overwrites another.
        // These ASSERTs return only from create, not from the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        file.write(contents);
        file.close();
        // chmod runs after the file exists, so the process umask cannot alter the requested mode.
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
        // A modification time in the past, so that keeping it shows.
        const struct timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), times, 0), 0);
    }
    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        // A marker instead of an empty array, so a missing file never compares equal to empty
        // contents.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    bool exists(const QString& name) const
    {
        struct stat st;
        // lstat rather than stat, so a dangling symlink counts as existing.
        return ::lstat(QFile::encodeName(path(name)).constData(), &st) == 0;
    }
    QStringList names() const
    {
        // Hidden and system entries are listed too, so any leftover temporary file, note or link
        // shows up in comparisons.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                            QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

// Returns 0 when the action succeeds and the error's code when it throws FileSystemError;
// exceptions of other types pass through.
int errorOf(const std::function<void()>& action, QString* path = nullptr)
{
    try {
        action();
    } catch (const FileSystemError& error) {
        if (path)
            *path = error.path;
        return error.code;
    }
    return 0;
}

// The system-call sets that force each way a move can go.
struct Route {
    const char* name;
    FileSystemCalls calls;
};

// Each route builds on the one before: EXDEV from the no-replace rename forces the copy, EINVAL
// forces link and unlink, and EPERM from link as well leaves only the placeholder.
std::vector<Route> routes()
{
    const FileSystemCalls live = FileSystemCalls::live();
    // Builds a call with the two-path signature that always fails with the given errno.
    const auto failWith = [](int code) {
        return [code](const char*, const char*) {
            errno = code;
            return -1;
        };
    };
    FileSystemCalls crossDevice = live;
    crossDevice.renameNoReplace = failWith(EXDEV);
    FileSystemCalls noFlag = live;
    noFlag.renameNoReplace = failWith(EINVAL);
    FileSystemCalls noFlagNoLinks = noFlag;
    noFlagNoLinks.link = failWith(EPERM);
    return {{"rename", live}, {"across file systems", crossDevice}, {"link and unlink", noFlag},
            {"placeholder", noFlagNoLinks}};
}

} // namespace

TEST(NoReplaceMove, MovesWithoutReplacingOnEveryRoute)
{
    for (const Route& route : routes()) {
        SCOPED_TRACE(route.name);
        Folder folder;
        ASSERT_TRUE(folder.isValid());
        folder.create(QStringLiteral("a.png"), "source", 0640);
        folder.create(QStringLiteral("taken.png"), "other");
        ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("nowhere")), folder.path(QStringLiteral("dangling.png"))));

        // Anything at the destination, a dangling symlink too, refuses the move and changes nothing.
        for (const QString& taken : {QStringLiteral("taken.png"), QStringLiteral("dangling.png")}) {
            QString path;
            // On every route the error names the destination, not the source.
            EXPECT_EQ(errorOf([&] { moveWithoutReplacing(folder.path(QStringLiteral("a.png")), folder.path(taken), route.calls); },
                              &path),
                      EEXIST);
            EXPECT_EQ(path, folder.path(taken));
        }
        EXPECT_EQ(folder.read(QStringLiteral("a.png")), "source");
        EXPECT_EQ(folder.read(QStringLiteral("taken.png")), "other");

        // After a successful move the source name is gone, and the contents, the 0640 mode and the
        // past modification time all survive, so the copy route must carry them over.
        moveWithoutReplacing(folder.path(QStringLiteral("a.png")), folder.path(QStringLiteral("b.png")), route.calls);
        EXPECT_FALSE(folder.exists(QStringLiteral("a.png")));
        EXPECT_EQ(folder.read(QStringLiteral("b.png")), "source");
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(folder.path(QStringLiteral("b.png"))).constData(), &st), 0);
        // Masking with 07777 drops the file type bits and keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        // Exactly three names remain: no temporary copy, extra link or note is left beside the
        // result.
        EXPECT_EQ(folder.names(), (QStringList{QStringLiteral("b.png"), QStringLiteral("dangling.png"),
                                               QStringLiteral("taken.png")}));

        QString path;
        // A missing source fails with ENOENT, names the source and creates nothing at the
        // destination.
        EXPECT_EQ(errorOf([&] {
                      moveWithoutReplacing(folder.path(QStringLiteral("gone.png")), folder.path(QStringLiteral("c.png")),
                                           route.calls);
                  },
                          &path),
                  ENOENT);
        EXPECT_EQ(path, folder.path(QStringLiteral("gone.png")));
        EXPECT_FALSE(folder.exists(QStringLiteral("c.png")));
    }
}

TEST(NoReplaceMove, SamePathDoesNothing)
{
    Folder folder;
    folder.create(QStringLiteral("a.png"), "x");
    FileSystemCalls calls = FileSystemCalls::live();
    bool called = false;
    calls.renameNoReplace = [&](const char*, const char*) {
        called = true;
        return -1;
    };
    // The path through the nonexistent sub still names a.png, and the move returns without calling
    // renameNoReplace at all.
    moveWithoutReplacing(folder.path(QStringLiteral("a.png")), folder.path(QStringLiteral("./sub/../a.png")), calls);
    EXPECT_FALSE(called);
    EXPECT_EQ(folder.read(QStringLiteral("a.png")), "x");
}

// Every case forces the copy route with EXDEV and then breaks one step of the copy; the move must
// throw and leave exactly the full source, with no partial copy under either name.
TEST(NoReplaceMove, FailedCrossDeviceCopyLeavesSourceAndNoCopy)
{
    struct Case {
        const char* name;
        std::function<void(FileSystemCalls&)> breakCalls;
    };
    const Case cases[] = {
        {"write fails", [](FileSystemCalls& calls) {
             calls.write = [](int, const void*, size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"short writes then failure", [](FileSystemCalls& calls) {
             // The first three calls each write a single byte, so the copy must carry on after
             // short writes until the fourth call fails with EIO.
             calls.write = [count = 0](int fd, const void* data, size_t) mutable -> ssize_t {
                 if (++count > 3) {
                     errno = EIO;
                     return -1;
                 }
                 return ::write(fd, data, 1);
             };
         }},
        {"fsync fails", [](FileSystemCalls& calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        folder.create(QStringLiteral("a.png"), QByteArray(200000, 'p'));
        FileSystemCalls calls = FileSystemCalls::live();
        calls.renameNoReplace = [](const char*, const char*) {
            errno = EXDEV;
            return -1;
        };
        c.breakCalls(calls);
        EXPECT_NE(errorOf([&] { moveWithoutReplacing(folder.path(QStringLiteral("a.png")), folder.path(QStringLiteral("b.png")), calls); }), 0);
        EXPECT_EQ(folder.names(), QStringList{QStringLiteral("a.png")});
        EXPECT_EQ(folder.read(QStringLiteral("a.png")).size(), 200000);
    }
}

// A process killed while it copies a file to another file system leaves nothing under the new
// name: while the bytes are written and synced, the copy has no name yet.
TEST(NoReplaceMove, ACrossDeviceCopyHasNoNameUntilItIsWhole)
{
    Folder folder;
    // O_TMPFILE asks for an unnamed file in the folder; where the file system refuses it, the test
    // is skipped.
    const int probe = ::open(QFile::encodeName(folder.path(QString())).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
    ::close(probe);
    folder.create(QStringLiteral("a.png"), QByteArray(200000, 'p'));
    FileSystemCalls calls = FileSystemCalls::live();
    calls.renameNoReplace = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    // Counts the name checks, so the test can prove that the hooks ran during the copy.
    int looks = 0;
    const auto lookAtTheName = [&] {
        ++looks;
        EXPECT_FALSE(folder.exists(QStringLiteral("b.png"))) << "part of a copy under the new name";
    };
    // Before every write, the destination name must still be free.
    calls.write = [&](int fd, const void* data, size_t size) {
        lookAtTheName();
        return ::write(fd, data, size);
    };
    bool copySynced = false;
    calls.fsync = [&](int fd) {
        // The first sync is the copy's own; the folder's comes once it has its name.
        if (!copySynced)
            lookAtTheName();
        copySynced = true;
        return ::fsync(fd);
    };
    moveWithoutReplacing(folder.path(QStringLiteral("a.png")), folder.path(QStringLiteral("b.png")), calls);
    // More than one look means at least one write as well as the copy's own sync were observed.
    EXPECT_GT(looks, 1);
    EXPECT_EQ(folder.names(), QStringList{QStringLiteral("b.png")});
    EXPECT_EQ(folder.read(QStringLiteral("b.png")).size(), 200000);
}

// A move on a volume that renames neither without replacing nor links, killed while its empty
// placeholder stood under the new name: the next start takes the placeholder away by the note left
// beside the source, and nothing else under that name.
TEST(NoReplaceMove, APlaceholderLeftByAKillIsTakenAwayAndNothingElse)
{
    // atTheName is what lies under the noted name, followedByARecord is what the predicate answers
    // for it, and insideTheFolder places it in the watched folder; only the empty file inside the
    // folder with no record is expected to be removed.
    struct Case {
        const char* name;
        QByteArray atTheName;
        bool followedByARecord;
        bool insideTheFolder;
        bool removed;
    };
    const Case cases[] = {
        {"the empty placeholder", QByteArray(), false, true, true},
        {"a file with content", QByteArray("mine"), false, true, false},
        {"an empty file a record follows", QByteArray(), true, true, false},
        {"an empty file outside the watched folder", QByteArray(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const QString watched = folder.path(QStringLiteral("Shots"));
        ASSERT_TRUE(QDir().mkpath(watched));
        folder.create(QStringLiteral("Shots/Shot.png"), "shot");
        const QString name = c.insideTheFolder ? QStringLiteral("Shots/Receipt.png") : QStringLiteral("Receipt.png");
        const QString reserved = folder.path(name);
        folder.create(name, c.atTheName);
        // What a kill between the placeholder and the rename leaves: the note beside the source,
        // naming the destination.
        const QString note = reservationNotePath(folder.path(QStringLiteral("Shots/Shot.png")));
        QFile written(note);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        // The note holds the encoded path of the reserved name.
        written.write(QFile::encodeName(reserved));
        written.close();

        // The predicate answers true only for the reserved path, and only in the record case.
        settleInterruptedReservations(watched, [&](const QString& path) { return c.followedByARecord && path == reserved; }, watched);
        EXPECT_EQ(folder.exists(name), !c.removed);
        // The note is gone in every case, whether or not the name was removed, and the source
        // stays untouched.
        EXPECT_FALSE(QFileInfo::exists(note));
        EXPECT_EQ(folder.read(QStringLiteral("Shots/Shot.png")), "shot");
    }
}

TEST(NoReplaceMove, CrossDeviceRefusesWhatIsNotARegularFile)
{
    Folder folder;
    ASSERT_TRUE(QDir(folder.path(QString())).mkdir(QStringLiteral("dir")));
    FileSystemCalls calls = FileSystemCalls::live();
    calls.renameNoReplace = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    // Forced to copy, a directory is refused with EXDEV; it stays where it was and nothing appears
    // under the new name.
    EXPECT_EQ(errorOf([&] { moveWithoutReplacing(folder.path(QStringLiteral("dir")), folder.path(QStringLiteral("moved")), calls); }), EXDEV);
    EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("dir"))).isDir());
    EXPECT_FALSE(folder.exists(QStringLiteral("moved")));
}

TEST(NoReplaceMove, RealMoveToAnotherFileSystem)
{
    Folder here;
    Folder there(QStringLiteral("/dev/shm"));
    struct stat a, b;
    // Runs on two real file systems with the live calls, and is skipped unless /dev/shm reports a
    // different device number from the temp folder.
    if (!there.isValid() || ::stat(QFile::encodeName(here.path(QString())).constData(), &a) != 0
        || ::stat(QFile::encodeName(there.path(QString())).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is not another file system here";
    here.create(QStringLiteral("a.png"), "across");
    there.create(QStringLiteral("taken.png"), "theirs");
    // Even across file systems, an existing destination is refused with EEXIST and its contents
    // are kept.
    EXPECT_EQ(errorOf([&] { moveWithoutReplacing(here.path(QStringLiteral("a.png")), there.path(QStringLiteral("taken.png"))); }), EEXIST);
    EXPECT_EQ(there.read(QStringLiteral("taken.png")), "theirs");
    moveWithoutReplacing(here.path(QStringLiteral("a.png")), there.path(QStringLiteral("b.png")));
    EXPECT_EQ(there.read(QStringLiteral("b.png")), "across");
    EXPECT_FALSE(here.exists(QStringLiteral("a.png")));
}

TEST(CopyFileExclusively, RefusesSpecialSourcesAndExistingDestinations)
{
    Folder folder;
    folder.create(QStringLiteral("a"), "x");
    folder.create(QStringLiteral("b"), "y");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path(QStringLiteral("fifo"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path(QString())).mkdir(QStringLiteral("dir")));
    struct Case {
        const char* source;
        const char* destination;
        int error;
    };
    // Each source kind gives its own errno: an existing destination EEXIST, a fifo EINVAL, a
    // directory EISDIR and a missing source ENOENT.
    const Case cases[] = {
        {"a", "b", EEXIST},
        {"fifo", "c", EINVAL},
        {"dir", "c", EISDIR},
        {"missing", "c", ENOENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
                      copyFileExclusively(folder.path(QString::fromLatin1(c.source)),
                                          folder.path(QString::fromLatin1(c.destination)));
                  }),
                  c.error)
            << c.source;
    }
    // After all cases, b keeps its contents and no case created c.
    EXPECT_EQ(folder.read(QStringLiteral("b")), "y");
    EXPECT_FALSE(folder.exists(QStringLiteral("c")));
}
