#include "platform/FileSystemError.h"
#include "platform/NoReplaceWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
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
        EXPECT_FALSE(write.publish("taken"));
        EXPECT_TRUE(write.publish("free"));
        EXPECT_EQ(write.publishedPath(), folder.filePath("free"));
    }
    EXPECT_EQ(contents(folder.filePath("taken")), "old");
    EXPECT_EQ(contents(folder.filePath("free")), "new");
    EXPECT_EQ(entries(folder.path()), (QStringList{"free", "taken"}));
}

TEST(NoReplaceWrite, NamesThatWouldLeaveTheFolderAreRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    const QString sub = folder.filePath("sub");
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        try {
            writeFileWithoutReplacing(sub, QString::fromLatin1(name), "x");
            ADD_FAILURE() << name;
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.code, EINVAL) << name;
        }
    }
    writeFileWithoutReplacing(sub, "-leading dash", "x");
    EXPECT_EQ(entries(sub), QStringList{"-leading dash"});
    EXPECT_EQ(entries(folder.path()), QStringList{"sub"});
}

TEST(NoReplaceWrite, AnUnpublishedWriteLeavesNothing)
{
    QTemporaryDir folder;
    { NoReplaceWrite write(folder.path(), "never named"); }
    EXPECT_EQ(entries(folder.path()), QStringList());
    try {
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
        EXPECT_TRUE(error.isDestinationExists());
    }
    EXPECT_EQ(contents(folder.filePath("a")), "first");
    EXPECT_EQ(entries(folder.path()), QStringList{"a"});
}

} // namespace
} // namespace quillfern
