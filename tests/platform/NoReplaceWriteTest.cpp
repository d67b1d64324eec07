/*
 * Tests NoReplaceWrite and writeFileWithoutReplacing, which put bytes into a folder under a name
 * only if that name is free. A NoReplaceWrite holds its data until publish names it. A taken name
 * makes publish return false and the same write can try another; a write never published leaves no
 * file. The parameterized suite swaps in system calls that refuse some operations, so the fallback
 * paths run on any file system. It checks contents, leftover entries and copied attributes after
 * each case.
 */
#include "platform/FileSystemError.h"
#include "platform/NoReplaceWrite.h"
#include "support/FileContents.h"
#include "support/RefusedWriteCalls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A missing file reads as <missing>, which no expected content equals.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(NoReplaceWrite, PublishesOnceUnderAFreeName)
{
    QTemporaryDir folder;
    QFile taken(folder.filePath("taken"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("old");
    taken.close();
    {
        NoReplaceWrite write(folder.path(), "new");
        // A taken name is reported by false, not by an exception, so the same write can go on to
        // another name.
        EXPECT_FALSE(write.publish("taken"));
        EXPECT_TRUE(write.publish("free"));
        EXPECT_EQ(write.publishedPath(), folder.filePath("free"));
    }
    EXPECT_EQ(contents(folder.filePath("taken")), "old");
    EXPECT_EQ(contents(folder.filePath("free")), "new");
    // Only these two entries remain, so no temporary was left once the write's scope closed.
    EXPECT_EQ(folderEntries(folder.path()), (QStringList{"free", "taken"}));
}

TEST(NoReplaceWrite, NamesThatWouldLeaveTheFolderAreRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    const QString sub = folder.filePath("sub");
    // The empty name, dot, dot-dot and any name with a slash are refused with EINVAL.
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        try {
            writeFileWithoutReplacing(sub, QString::fromLatin1(name), "x");
            ADD_FAILURE() << name;
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.code, EINVAL) << name;
        }
    }
    // A leading dash is an ordinary name and is written as given.
    writeFileWithoutReplacing(sub, "-leading dash", "x");
    EXPECT_EQ(folderEntries(sub), QStringList{"-leading dash"});
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"sub"});
}

TEST(NoReplaceWrite, AnUnpublishedWriteLeavesNothing)
{
    QTemporaryDir folder;
    { NoReplaceWrite write(folder.path(), "never named"); }
    EXPECT_EQ(folderEntries(folder.path()), QStringList());
    try {
        // The target folder does not exist, which surfaces as ENOENT.
        writeFileWithoutReplacing(folder.filePath("missing"), "a", "x");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
}

TEST(NoReplaceWrite, TakenNameThrowsExistsForTheOneShotWrite)
{
    QTemporaryDir folder;
    writeFileWithoutReplacing(folder.path(), "a", "first");
    try {
        writeFileWithoutReplacing(folder.path(), "a", "second");
        ADD_FAILURE() << "replaced";
    } catch (const FileSystemError& error) {
        // Unlike publish, the one-shot write throws when the name is taken.
        EXPECT_TRUE(error.isDestinationExists());
    }
    EXPECT_EQ(contents(folder.filePath("a")), "first");
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"a"});
}

} // namespace
} // namespace quillfern

namespace quillfern {
namespace {

// File systems without unnamed temporaries (vfat, exfat, NFS), then also without
// renameat2(RENAME_NOREPLACE), then also without hard links: every path publishes only into a free
// name and leaves nothing else behind, whether it succeeds or a write fails.
struct FallbackCase {
    const char* name;
    bool noRename;
    bool noLink;
};

class NoReplaceWriteFallbacks : public ::testing::TestWithParam<FallbackCase> {
protected:
    NoReplaceWriteCalls calls() const
    {
        // The first flag is set in every case, matching the lack of unnamed temporaries common to
        // all three; the other two come from the parameter.
        return quillfern::testing::writeCallsRefusing({true, GetParam().noRename, GetParam().noLink});
    }
};

TEST_P(NoReplaceWriteFallbacks, PublishesIntoAFreeNameOnly)
{
    QTemporaryDir folder;
    writeFileWithoutReplacing(folder.path(), "taken", "old");
    {
        NoReplaceWrite write(folder.path(), "new", calls());
        EXPECT_FALSE(write.publish("taken"));
        EXPECT_TRUE(write.publish("free"));
    }
    EXPECT_EQ(contents(folder.filePath("taken")), "old");
    EXPECT_EQ(contents(folder.filePath("free")), "new");
    EXPECT_EQ(folderEntries(folder.path()), (QStringList{"free", "taken"}));
}

TEST_P(NoReplaceWriteFallbacks, AFailedWriteLeavesNothing)
{
    QTemporaryDir folder;
    writeFileWithoutReplacing(folder.path(), "taken", "old");
    // Fails the first write (the hidden temporary), then, in a second round, the second one (the
    // exclusive copy, on the path without links).
    for (int failingCall : {1, 2}) {
        NoReplaceWriteCalls c = calls();
        // The counter is shared, so copies of the function still count the same calls.
        auto count = std::make_shared<int>(0);
        c.write = [count, failingCall](int fd, const void* data, size_t size) -> ssize_t {
            if (++*count == failingCall) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        };
        int code = 0;
        try {
            NoReplaceWrite write(folder.path(), "new", c);
            write.publish("free");
        } catch (const FileSystemError& error) {
            code = error.code;
        }
        // Only a first-call failure, or a second-call failure on the path without links, reaches a
        // failing write according to the comment above, so only those rounds are checked.
        if (failingCall == 1 || GetParam().noLink) {
            EXPECT_EQ(code, ENOSPC) << failingCall;
            EXPECT_EQ(folderEntries(folder.path()), QStringList{"taken"}) << failingCall;
        }
        // Any free file a round published is removed, so the next round starts from taken alone.
        QFile::remove(folder.filePath("free"));
    }
}

TEST_P(NoReplaceWriteFallbacks, TheFileHasItsAttributesOnceNamed)
{
    QTemporaryDir folder;
    // Of these, only the mode and the third member are checked below, against the permission bits
    // and st_mtim.
    const CopiedFileAttributes attributes{0640, {1000000000, 5}, {1234567890, 123456789}, {}};
    {
        NoReplaceWrite write(folder.path(), "copy", calls(), attributes);
        ASSERT_TRUE(write.publish("copied"));
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath("copied")).constData(), &st), 0);
    // Masking with 07777 drops the file-type bits so only the permissions are compared.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(contents(folder.filePath("copied")), "copy");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, NoReplaceWriteFallbacks,
                         ::testing::Values(FallbackCase{"hiddenTemporary", false, false},
                                           FallbackCase{"linkAndUnlink", true, false},
                                           FallbackCase{"exclusiveCopy", true, true}),
                         [](const ::testing::TestParamInfo<FallbackCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace quillfern
