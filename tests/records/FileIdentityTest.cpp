/*
 * Tests identities read from files on disk. A regular file gets one whose size and file number
 * agree with stat, while a symlink, a directory, a fifo, a missing file and a non-local URL get
 * none, though the raw reader still reports the kind of the first three. Equality survives a
 * rename. Matching needs volume and creation date present, the same volume, file and size, and
 * creation dates less than a millisecond apart.
 */
#include "platform/FileIdentityReader.h"
#include "records/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillfern;

namespace {

// Its ASSERTs return only from this helper, so a failed write lets the calling test go on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(FileIdentity, OnlyRegularFilesHaveOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("shot.png"));
    writeFile(file, "12345");
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.png"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // A named pipe is neither a regular file, a directory nor a link, so the raw reader reports it
    // as Kind::other.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);

    const auto identity = FileIdentity::fromUrl(QUrl::fromLocalFile(file));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->size, 5);
    EXPECT_TRUE(identity->volume);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The identity's file number is the inode that stat reports for the same path.
    EXPECT_EQ(identity->file, st.st_ino);

    struct Case {
        const char* name;
        QString path;
        RawFileIdentity::Kind kind;
    };
    const Case others[] = {
        {"symlink", dir.filePath(QStringLiteral("link.png")), RawFileIdentity::Kind::symlink},
        {"directory", dir.filePath(QStringLiteral("folder")), RawFileIdentity::Kind::directory},
        {"fifo", dir.filePath(QStringLiteral("fifo")), RawFileIdentity::Kind::other},
    };
    for (const Case& c : others) {
        // fromPath refuses the path while readRawFileIdentity still reads it, so the refusal comes
        // from the kind and not from a failed read.
        EXPECT_FALSE(FileIdentity::fromPath(c.path)) << c.name;
        const auto raw = readRawFileIdentity(c.path);
        ASSERT_TRUE(raw) << c.name;
        EXPECT_EQ(raw->kind, c.kind) << c.name;
    }
    EXPECT_FALSE(FileIdentity::fromPath(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_FALSE(readRawFileIdentity(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_FALSE(FileIdentity::fromUrl(QUrl(QStringLiteral("https://example.invalid/shot.png"))));
}

TEST(FileIdentity, SurvivesARename)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = dir.filePath(QStringLiteral("Screenshot.png"));
    const QString after = dir.filePath(QStringLiteral("Renamed.png"));
    writeFile(before, "png bytes");
    const auto first = FileIdentity::fromPath(before);
    ASSERT_TRUE(QFile::rename(before, after));
    const auto second = FileIdentity::fromPath(after);
    ASSERT_TRUE(first && second);
    // Equality is checked on every file system, but matches only when the identity is complete.
    EXPECT_EQ(*first, *second);
    if (first->isComplete())
        EXPECT_TRUE(first->matches(*second));
    else
        GTEST_SKIP() << "this file system records no birth time, so a renamed file cannot be followed";
}

TEST(FileIdentity, MatchesNeedsCompleteIdentitiesCloserThanAMillisecond)
{
    // Every case below differs from this base in one field: volume, file number 42, creation date
    // 0 s or size 10.
    const FileIdentity base{QStringLiteral("vol"), 42, Date{0.0}, 10};
    struct Case {
        const char* name;
        FileIdentity other;
        bool matches;
    };
    const Case cases[] = {
        {"same", base, true},
        {"0.0009 s apart", FileIdentity{QStringLiteral("vol"), 42, Date{0.0009}, 10}, true},
        {"0.001 s apart", FileIdentity{QStringLiteral("vol"), 42, Date{0.001}, 10}, false},
        {"other volume", FileIdentity{QStringLiteral("vol2"), 42, Date{0.0}, 10}, false},
        {"other file", FileIdentity{QStringLiteral("vol"), 43, Date{0.0}, 10}, false},
        {"other size", FileIdentity{QStringLiteral("vol"), 42, Date{0.0}, 11}, false},
        {"no creation date", FileIdentity{QStringLiteral("vol"), 42, std::nullopt, 10}, false},
        {"no volume", FileIdentity{std::nullopt, 42, Date{0.0}, 10}, false},
    };
    for (const Case& c : cases) {
        // Checked in both directions, so each case also shows that matching is symmetric. At
        // 0.0009 s apart two identities match, but at 0.001 s they do not, so the limit is strict.
        EXPECT_EQ(base.matches(c.other), c.matches) << c.name;
        EXPECT_EQ(c.other.matches(base), c.matches) << c.name;
    }
    const FileIdentity incomplete{std::nullopt, 42, std::nullopt, std::nullopt};
    // An incomplete identity equals itself yet never matches, even itself.
    EXPECT_FALSE(incomplete.matches(incomplete));
    EXPECT_EQ(incomplete, incomplete);
}
