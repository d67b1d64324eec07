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

TEST_F(RecordPathsTest, KeysOfFilesBelowOrOutsideTheFolderComeFromTheirResolvedFolderAndTheWindowsThreadGuessesUntilThen)
{
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots/sub")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Outside")));
    ASSERT_TRUE(QFile::link(path("Shots/sub"), path("Shots/subLink")));
    ASSERT_TRUE(QFile::link(path("Outside"), path("Shots/toOutside")));
    ASSERT_TRUE(QFile::link(path("Outside"), path("OutsideLink")));
    ASSERT_TRUE(QFile::link(path("Outside/b.png"), path("Shots/sub/link.png")));
    // Chosen through a link: its canonical path differs from the path it was chosen by.
    const auto folder = WatchFolderPaths::of(url(QStringLiteral("ShotsLink")));
    ASSERT_TRUE(folder);
    struct Case {
        const char* name;
        const char* relative;
        // The key, and the one the window's thread forms before a worker has resolved the folder.
        const char* key;
        const char* guess;
        bool inside;
    };
    const Case cases[] = {
        {"a subfolder", "ShotsLink/sub/a.png", "Shots/sub/a.png", "Shots/sub/a.png", true},
        {"a subfolder by the folder's real path", "Shots/sub/a.png", "Shots/sub/a.png", "Shots/sub/a.png", true},
        // One file, two records' ways to it: one key, as a record index must see it.
        {"a linked subfolder, the same file as in the subfolder", "ShotsLink/subLink/a.png", "Shots/sub/a.png",
         "Shots/subLink/a.png", true},
        {"a subfolder that links out of the folder", "ShotsLink/toOutside/a.png", "Outside/a.png",
         "Shots/toOutside/a.png", false},
        {"dots are read as text, as every key reads them", "ShotsLink/sub/../sub/./a.png", "Shots/sub/a.png",
         "Shots/sub/a.png", true},
        {"back up to the top", "ShotsLink/sub/../a.png", "Shots/a.png", "Shots/a.png", true},
        {"a file that is a link is keyed where it lies", "ShotsLink/sub/link.png", "Shots/sub/link.png",
         "Shots/sub/link.png", true},
        {"outside the folder", "Outside/a.png", "Outside/a.png", "Outside/a.png", false},
        {"outside, through a link", "OutsideLink/a.png", "Outside/a.png", "OutsideLink/a.png", false},
        {"a folder not made yet", "ShotsLink/new/a.png", "Shots/new/a.png", "Shots/new/a.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl file(QStringLiteral("file://") + path(QString::fromUtf8(c.relative)));
        const QString key = path(QString::fromUtf8(c.key));
        EXPECT_EQ(recordPathKey(file, folder), key);
        EXPECT_EQ(isInsideFolder(key, folder), c.inside);

        // The window's thread: a guess and the folder to resolve, then the key a worker's answer gives.
        QSet<QString> unresolved;
        EXPECT_EQ(knownRecordPathKey(file, folder, {}, &unresolved), path(QString::fromUtf8(c.guess)));
        const QString keyFolder = keyFolderOf(file, folder);
        EXPECT_EQ(unresolved, keyFolder.isEmpty() ? QSet<QString>() : QSet<QString>{keyFolder});
        EXPECT_EQ(knownRecordPathKey(file, folder, resolveFolders(unresolved)), key);
        RecordKeyMaker keys(folder);
        EXPECT_EQ(keys.key(file), key);
        EXPECT_EQ(knownRecordPathKey(file, folder, keys.resolved()), key);
    }

    // A file directly in the folder needs no folder resolved.
    QSet<QString> unresolved;
    EXPECT_EQ(knownRecordPathKey(url(QStringLiteral("ShotsLink/a.png")), folder, {}, &unresolved), path("Shots/a.png"));
    EXPECT_TRUE(unresolved.isEmpty());

    // Moved out and back: the key follows, and back in the folder it is the key it had.
    const QUrl before = url(QStringLiteral("ShotsLink/sub/moved.png"));
    const QUrl out = url(QStringLiteral("OutsideLink/moved.png"));
    const QUrl back = url(QStringLiteral("Shots/subLink/moved.png"));
    EXPECT_EQ(recordPathKey(out, folder), path("Outside/moved.png"));
    EXPECT_FALSE(isInsideFolder(recordPathKey(out, folder), folder));
    EXPECT_EQ(recordPathKey(back, folder), recordPathKey(before, folder));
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
