#include "platform/FileSystemError.h"
#include "platform/WholeFileWrite.h"

#include "support/FileContents.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <optional>
#include <stop_token>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// The pushes to the disk (a write-back started without waiting) that this process made.
std::atomic<int> diskPushes{0};
// While set, every wait for the disk fails as a disk that lost the bytes does.
std::atomic<bool> diskLosesBytes{false};
// The calls to write that this process made, plain or gathered.
std::atomic<int> writeCalls{0};
} // namespace

// Counts each push and passes every call on to the C library's own.
extern "C" int sync_file_range(int descriptor, __off64_t offset, __off64_t count, unsigned int flags)
{
    using SyncFileRange = int (*)(int, __off64_t, __off64_t, unsigned int);
    static const auto real = reinterpret_cast<SyncFileRange>(::dlsym(RTLD_NEXT, "sync_file_range"));
    if (flags == SYNC_FILE_RANGE_WRITE)
        ++diskPushes;
    if (diskLosesBytes && (flags & SYNC_FILE_RANGE_WAIT_AFTER)) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, offset, count, flags);
}

extern "C" ssize_t writev(int descriptor, const struct iovec* vectors, int count)
{
    using Writev = ssize_t (*)(int, const struct iovec*, int);
    static const auto real = reinterpret_cast<Writev>(::dlsym(RTLD_NEXT, "writev"));
    ++writeCalls;
    return real(descriptor, vectors, count);
}

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    ++writeCalls;
    return real(descriptor, bytes, count);
}

namespace quillfern {
namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::optional<FileSystemError> failureOf(const QString& path, const QByteArray& bytes)
{
    try {
        writeWholeFile(path, bytes);
    } catch (const FileSystemError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(WholeFileWrite, ReplacesTheFileAndLeavesNothingElse)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("records.json");
    writeWholeFile(path, "first, and longer than what replaces it");
    EXPECT_EQ(readAll(path), "first, and longer than what replaces it");
    writeWholeFile(path, "second");
    EXPECT_EQ(readAll(path), "second");
    writeWholeFile(path, QByteArray());
    EXPECT_EQ(readAll(path), QByteArray());
    EXPECT_EQ(entries(folder.path()), QStringList{"records.json"});
}

// The first write beside a file clears what an interrupted write of ours left, and nothing a person
// keeps there under a name of their own.
TEST(WholeFileWrite, FirstWriteClearsOurLeftoverAndKeepsThePersonsCopies)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("records.json");
    const QStringList copies{"records.json.Backup", "records.json.Old001", "records.json.bak001"};
    for (const QString& copy : copies)
        writeAll(folder.filePath(copy), "a person's copy");
    writeAll(folder.filePath(".quillfern-saving-records.json-0f8fad5b-d9cb-469f-a165-70867728950e.tmp"), "cut sh");
    writeWholeFile(path, "new");
    EXPECT_EQ(entries(folder.path()), QStringList{"records.json"} + copies);
    for (const QString& copy : copies)
        EXPECT_EQ(readAll(folder.filePath(copy)), "a person's copy") << copy.toStdString();
}

// Every failure names the path and keeps what was there before: the old bytes, or nothing.
TEST(WholeFileWrite, FailureThrowsAndKeepsTheOldFileWhole)
{
    QTemporaryDir folder;
    const QString blocker = folder.filePath("blocker");
    writeAll(blocker, "a file where a folder should be");
    const QString old = folder.filePath("old.json");
    writeAll(old, "old bytes");
    struct Case {
        const char* name;
        QString path;
        int code;
    };
    const Case cases[] = {
        {"parent is a regular file", blocker + "/preferences.json", ENOTDIR},
        {"missing folder is not made", folder.filePath("missing/preferences.json"), ENOENT},
        {"path is a folder", folder.path(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = failureOf(c.path, "new bytes");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->path, c.path);
        if (c.code != 0)
            EXPECT_EQ(failure->code, c.code);
        else
            EXPECT_NE(failure->code, 0);
    }
    EXPECT_EQ(readAll(blocker), "a file where a folder should be");
    EXPECT_FALSE(QDir(folder.filePath("missing")).exists());

    // A disk that fills up while the new contents are written.
    {
        const FileSizeLimit limit(64 * 1024);
        const auto failure = failureOf(old, QByteArray(256 * 1024, 'n'));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, EFBIG);
        EXPECT_EQ(failure->path, old);
    }
    EXPECT_EQ(readAll(old), "old bytes");
    EXPECT_EQ(entries(folder.path()), (QStringList{"blocker", "old.json"}));
}

// A write that may be stopped: left alone it lands like any other; told to stop, it leaves the old
// file as it was and nothing of its own beside it.
TEST(WholeFileWrite, AStoppedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("records.json");
    writeAll(path, "old bytes");
    // Longer than a step, in pieces, so that it goes to the disk in several.
    const QByteArray first(9 << 20, 'a');
    const QByteArray second(3 << 20, 'b');
    const QByteArrayView pieces[] = {first, second};

    std::stop_source stop;
    try {
        stop.request_stop();
        writeWholeFile(path, pieces, NewFileAccess::usual, stop.get_token());
        ADD_FAILURE() << "a stopped write went on";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, ECANCELED);
        EXPECT_EQ(error.path, path);
    }
    EXPECT_EQ(readAll(path), "old bytes");
    EXPECT_EQ(entries(folder.path()), QStringList{"records.json"});

    const std::stop_source unstopped;
    writeWholeFile(path, pieces, NewFileAccess::usual, unstopped.get_token());
    EXPECT_EQ(readAll(path), first + second);
    EXPECT_EQ(entries(folder.path()), QStringList{"records.json"});
}

// The record file comes in thousands of pieces: they reach the kernel a thousand or a step at a
// time and the disk a few megabytes at a time, not with a call each, and land whole, however the
// steps cut them: empty pieces, pieces of a byte, one longer than a step.
TEST(WholeFileWrite, ManySmallPiecesGoToTheDiskInSteps)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("records.json");
    std::vector<QByteArray> texts;
    for (int i = 0; i < 2048; ++i)
        texts.push_back(QByteArray(4096, char('a' + i % 26)));
    for (int i = 0; i < 3000; ++i)
        texts.push_back(i % 3 == 0 ? QByteArray() : QByteArray(i % 3, char('0' + i % 10)));
    texts.push_back(QByteArray(5 << 20, 'z'));
    texts.push_back(QByteArray(1, '!'));
    QByteArray whole;
    for (const QByteArray& text : texts)
        whole += text;
    const std::vector<QByteArrayView> pieces(texts.begin(), texts.end());

    const int pushesBefore = diskPushes;
    const int writesBefore = writeCalls;
    const std::stop_source stop;
    writeWholeFile(path, pieces, NewFileAccess::usual, stop.get_token());
    // 13 MiB in steps of 4.
    EXPECT_LE(diskPushes - pushesBefore, 3);
    // 2,048 pieces of 4 KiB in two calls, 2,000 small ones in two more, the long one in two.
    EXPECT_LE(writeCalls - writesBefore, 7);
    EXPECT_EQ(readAll(path), whole);
    EXPECT_EQ(entries(folder.path()), QStringList{"records.json"});

    // A disk that fills up in the middle of a piece, in the middle of a gathered call.
    {
        const FileSizeLimit limit(64 * 1024 + 100);
        try {
            writeWholeFile(path, pieces, NewFileAccess::usual, stop.get_token());
            ADD_FAILURE() << "a write past the disk's room went on";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.code, EFBIG);
        }
    }
    EXPECT_EQ(readAll(path), whole);
    EXPECT_EQ(entries(folder.path()), QStringList{"records.json"});

    // A disk that reports, while the bytes are waited for, that it lost some: the kernel tells
    // that wait alone, so the write fails there and the old file stays.
    diskLosesBytes = true;
    try {
        writeWholeFile(path, std::vector<QByteArrayView>(8, QByteArrayView(texts.back())), NewFileAccess::usual,
                       stop.get_token());
        ADD_FAILURE() << "a write the disk lost went on to replace the file";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, EIO);
        EXPECT_EQ(error.path, path);
    }
    diskLosesBytes = false;
    EXPECT_EQ(readAll(path), whole);
    EXPECT_EQ(entries(folder.path()), QStringList{"records.json"});
}

// The record file is not read back while the program runs: a write of hundreds of megabytes lets go
// of the memory that held each part once the disk has it, instead of keeping the whole file cached.
TEST(WholeFileWrite, ALongWriteLeavesLittleOfTheFileInMemory)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("records.json");
    struct statfs volume {};
    ASSERT_EQ(::statfs(QFile::encodeName(folder.path()).constData(), &volume), 0);
    // Memory file systems keep the file in memory by nature; network and FUSE ones may not drop it.
    if (volume.f_type != EXT4_SUPER_MAGIC && volume.f_type != XFS_SUPER_MAGIC && volume.f_type != BTRFS_SUPER_MAGIC)
        GTEST_SKIP() << "the temporary folder is not on a local disk's file system (ext4, XFS, Btrfs)";
    const QByteArray step(1 << 20, 'r');
    const std::vector<QByteArrayView> pieces(64, QByteArrayView(step));
    const std::stop_source stop;
    writeWholeFile(path, pieces, NewFileAccess::usual, stop.get_token());

    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const std::size_t length = std::size_t(64) << 20;
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    ASSERT_NE(mapped, MAP_FAILED);
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(length / page);
    ASSERT_EQ(::mincore(mapped, length, resident.data()), 0);
    ::munmap(mapped, length);
    const auto kept = std::count_if(resident.begin(), resident.end(), [](unsigned char flags) { return flags & 1; });
    // 64 MiB written; at most one flush's 16 MiB may still be held.
    EXPECT_LE(std::size_t(kept) * page, std::size_t(16) << 20);
}

} // namespace
} // namespace quillfern
