// Where the model knows a file: the canonical path and the record path key, on real folders.

#include "model/RecordPaths.h"

#include "support/FileContents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

class RecordPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        // The temporary folder's own path may pass through a link (/tmp on some systems).
        root = QDir(temporary.path()).canonicalPath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots")));
        writeAll(path("Shots/a.png"), "png");
        ASSERT_TRUE(QFile::link(path("Shots"), path("ShotsLink")));
        ASSERT_TRUE(QFile::link(path("loopB"), path("loopA")));
        ASSERT_TRUE(QFile::link(path("loopA"), path("loopB")));
        ASSERT_TRUE(QFile::link(path("Shots/gone.png"), path("Shots/dangling.png")));
    }
    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }

    QTemporaryDir temporary;
    QString root;
};

TEST_F(RecordPathsTest, CanonicalPathResolvesLinksAndKeepsTheFormOfAVanishedFilesFolder)
{
    struct Case {
        QUrl url;
        QString expected;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(QStringLiteral("/")), QStringLiteral("/")},
        {QUrl::fromLocalFile(QStringLiteral("/quillfern-missing-top")), QStringLiteral("/quillfern-missing-top")},
        {url(QStringLiteral("Shots/a.png")), path(QStringLiteral("Shots/a.png"))},
        {url(QStringLiteral("ShotsLink/a.png")), path(QStringLiteral("Shots/a.png"))},
        {url(QStringLiteral("ShotsLink/./sub/../a.png")), path(QStringLiteral("Shots/a.png"))},
        // A file that no longer exists keeps its folder's resolved path.
        {url(QStringLiteral("ShotsLink/missing.png")), path(QStringLiteral("Shots/missing.png"))},
        // A missing file in a missing folder: the nearest existing folder is resolved.
        {url(QStringLiteral("ShotsLink/none/missing.png")), path(QStringLiteral("Shots/none/missing.png"))},
        // A link to nothing is a file that does not exist.
        {url(QStringLiteral("ShotsLink/dangling.png")), path(QStringLiteral("Shots/dangling.png"))},
        // A link loop ends the resolution where it starts.
        {url(QStringLiteral("loopA")), path(QStringLiteral("loopA"))},
        {url(QStringLiteral("loopA/inside.png")), path(QStringLiteral("loopA/inside.png"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalPath(c.url), c.expected) << c.url.toString().toStdString();
}

TEST_F(RecordPathsTest, AFileInTheWatchedFolderIsKeyedByTheFoldersCanonicalPathAndItsExactName)
{
    const auto folder = WatchFolderPaths::of(url(QStringLiteral("ShotsLink")));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->standardized, path(QStringLiteral("ShotsLink")));
    EXPECT_EQ(folder->canonical, path(QStringLiteral("Shots")));

    const QString names[] = {
        QStringLiteral("with space.png"),
        QStringLiteral("quote \" and ' .png"),
        QStringLiteral("new\nline.png"),
        QStringLiteral("-leading.png"),
        QStringLiteral("Снимок экрана 画面.png"),
        QString(251, QLatin1Char('n')) + QStringLiteral(".png"),
    };
    for (const QString& name : names) {
        const QString expected = path(QStringLiteral("Shots/")) + name;
        // Through the folder as chosen, through its real path, and with "." and "..".
        EXPECT_EQ(recordPathKey(url(QStringLiteral("ShotsLink/") + name), folder), expected);
        EXPECT_EQ(recordPathKey(url(QStringLiteral("Shots/") + name), folder), expected);
        EXPECT_EQ(recordPathKey(url(QStringLiteral("ShotsLink/x/../") + name), folder), expected);
        EXPECT_TRUE(isInsideFolder(expected, folder));
    }
    EXPECT_FALSE(isInsideFolder(path(QStringLiteral("Shots")), folder));
    EXPECT_FALSE(isInsideFolder(path(QStringLiteral("ShotsOther/a.png")), folder));
    EXPECT_TRUE(isInsideFolder(path(QStringLiteral("Shots/sub/a.png")), folder));
    EXPECT_FALSE(isInsideFolder(path(QStringLiteral("Shots/a.png")), std::nullopt));
    // Without a folder, every key is a canonical path.
    EXPECT_EQ(recordPathKey(url(QStringLiteral("ShotsLink/a.png")), std::nullopt), path(QStringLiteral("Shots/a.png")));
}

TEST_F(RecordPathsTest, AFileLiesInsideTheWatchedFolderOnlyOnceDotsAndLinkedParentsAreResolved)
{
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Outside")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots/sub")));
    ASSERT_TRUE(QFile::link(path("Outside"), path("Shots/toOutside")));
    ASSERT_TRUE(QFile::link(path("Outside/victim.png"), path("Shots/victimLink.png")));
    const auto folder = WatchFolderPaths::of(url(QStringLiteral("ShotsLink")));
    struct Case {
        const char* relative;
        bool inside;
    };
    const Case cases[] = {
        {"Shots/a.png", true},
        {"ShotsLink/a.png", true},
        {"Shots/sub/a.png", true},
        {"Shots/gone.png", true},
        // A link in the folder lies in the folder; what it points at is the identity check's concern.
        {"Shots/victimLink.png", true},
        {"Outside/victim.png", false},
        {"Shots/../Outside/victim.png", false},
        {"ShotsLink/../Outside/victim.png", false},
        {"Shots/toOutside/victim.png", false},
        {"Shots/sub/../../Outside/victim.png", false},
        // Read as the file system reads it: ".." after a link leaves from where the link points.
        {"Shots/toOutside/../victim.png", false},
        {"Shots/sub/../a.png", true},
        {"Shots/missing/a.png", false},
        {"Shots/..", false},
        {"Shots", false},
        {"ShotsOther/a.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        // Built by hand: QUrl keeps the dots that a record file can hold.
        const QUrl file(QStringLiteral("file://") + path(QString::fromUtf8(c.relative)));
        EXPECT_EQ(liesInsideWatchedFolder(file, folder), c.inside);
    }
    EXPECT_FALSE(liesInsideWatchedFolder(url(QStringLiteral("Shots/a.png")), std::nullopt));
}

TEST(RecordPaths, TheRootFolderJoinsNamesWithOneSlash)
{
    const WatchFolderPaths root{QStringLiteral("/"), QStringLiteral("/")};
    EXPECT_EQ(pathInFolder(QStringLiteral("/"), QStringLiteral("a.png")), QStringLiteral("/a.png"));
    EXPECT_EQ(recordPathKey(QUrl::fromLocalFile(QStringLiteral("/a.png")), root), QStringLiteral("/a.png"));
    EXPECT_TRUE(isInsideFolder(QStringLiteral("/a.png"), root));
}

} // namespace
} // namespace quillfern
