/*
 * Checks file and folder bookmarks and the watch-folder store built on them. Real files and
 * folders are made under a temporary directory. The tests then rename, move, replace or delete
 * them and check where each bookmark resolves and whether it is reported stale with a refreshed
 * bookmark. They also check that every access started during a resolve is stopped again. Malformed
 * encoded records must decode and resolve to nothing. The store tests check that a stale bookmark
 * is rewritten once and that a folder that is away keeps its stored path and identity.
 */
#include "services/LiveSecurityScopeAccess.h"

#include "platform/FileSystemError.h"
#include "platform/FolderLook.h"
#include "watcher/LiveWatchFolderStore.h"
#include "support/FileContents.h"
#include "support/MemoryPreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace quillfern {
namespace {

class BookmarkFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The canonical path is used so that expected URLs match resolved ones even when the temporary
    // directory sits behind a symbolic link.
    QString root() const { return QDir(dir.path()).canonicalPath(); }
    QString path(const QString& relative) const { return root() + "/" + relative; }
    QString makeFile(const QString& relative)
    {
        // Parent folders are created first, so nested paths such as "f/inner/file.png" work.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        writeAll(path(relative), "pixels");
        return path(relative);
    }
    LiveSecurityScopeAccess access;
};

TEST_F(BookmarkFixture, ResolvesRealFilesAndFolders)
{
    struct Case {
        const char* name;
        QString bookmarked;                       // what the bookmark is made of
        std::function<void()> change;             // what happens afterwards
        std::optional<QString> expected;          // where it resolves to
        bool stale;
    };
    // The vector is built before the loop runs, so every file and folder for all cases exists from
    // the start. Each case therefore uses its own subfolder, a to j, to stay clear of the others.
    const std::vector<Case> cases = {
        {"file in place", makeFile("a/in-place.png"), [] {}, path("a/in-place.png"), false},
        {"file renamed in its folder", makeFile("b/before.png"),
         [&] { QFile::rename(path("b/before.png"), path("b/after.png")); }, path("b/after.png"), true},
        {"file moved elsewhere", makeFile("c/moved.png"),
         [&] { QDir().mkpath(path("elsewhere")); QFile::rename(path("c/moved.png"), path("elsewhere/moved.png")); },
         std::nullopt, false},
        {"file replaced by another of the same name", makeFile("d/same.png"),
         [&] { QFile::rename(path("d/same.png"), path("d/kept.png")); makeFile("d/same.png"); }, path("d/kept.png"), true},
        {"file deleted", makeFile("e/deleted.png"), [&] { QFile::remove(path("e/deleted.png")); }, std::nullopt, false},
        {"parent gone", makeFile("f/inner/file.png"), [&] { QDir(path("f")).removeRecursively(); }, std::nullopt, false},
        {"folder in place", (QDir().mkpath(path("g/Shots")), path("g/Shots")), [] {}, path("g/Shots"), false},
        {"folder renamed", (QDir().mkpath(path("h/Shots")), path("h/Shots")),
         [&] { QFile::rename(path("h/Shots"), path("h/Screenshots")); }, path("h/Screenshots"), true},
        {"folder recreated", (QDir().mkpath(path("i/Shots")), path("i/Shots")),
         [&] { QDir().rmdir(path("i/Shots")); QDir().mkpath(path("i/Shots")); }, path("i/Shots"), true},
        {"folder gone", (QDir().mkpath(path("j/Shots")), path("j/Shots")),
         [&] { QDir().rmdir(path("j/Shots")); }, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bookmark = access.makeBookmark(QUrl::fromLocalFile(c.bookmarked));
        c.change();
        // Access counts are cumulative across cases, so the extra starts are measured from this
        // snapshot.
        const int startsBefore = access.accessStarts();
        const auto resolved = access.resolveBookmark(bookmark);
        ASSERT_EQ(resolved.has_value(), c.expected.has_value());
        // Resolving must stop every access it starts, whether the bookmark resolved, went stale or
        // failed.
        EXPECT_EQ(access.accessStarts(), access.accessStops());
        if (!resolved)
            continue;
        EXPECT_EQ(resolved->url, QUrl::fromLocalFile(*c.expected));
        EXPECT_EQ(resolved->isStale, c.stale);
        EXPECT_EQ(resolved->refreshedBookmark.has_value(), c.stale);
        // Only a stale resolve starts access once more, for the refreshed bookmark it makes.
        EXPECT_EQ(access.accessStarts() - startsBefore, c.stale ? 1 : 0);
        if (resolved->refreshedBookmark) {
            // The fresh bookmark describes the item where it is now.
            const auto again = access.resolveBookmark(*resolved->refreshedBookmark);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->url, resolved->url);
            EXPECT_FALSE(again->isStale);
        }
    }
}

TEST_F(BookmarkFixture, MakingABookmarkOfNothingThrows)
{
    // A missing file and a URL that is not a local file both throw rather than yield an empty
    // bookmark.
    EXPECT_THROW(access.makeBookmark(QUrl::fromLocalFile(path("missing.png"))), FileSystemError);
    EXPECT_THROW(access.makeBookmark(QUrl("https://example.com/a.png")), FileSystemError);
}

TEST(BookmarkRecord, MalformedBlobsResolveToNothing)
{
    BookmarkRecord record;
    record.path = "/home/anna/Pictures/Shots";
    record.volume = "00000000deadbeef";
    record.inode = 42;
    record.birthTime = Date{800000000.25};
    record.size = 4096;
    record.isDirectory = true;
    record.parentPath = "/home/anna/Pictures";
    record.parentInode = 41;
    const QByteArray blob = record.encoded();
    // Equality after decoding shows that encode and decode keep every field.
    ASSERT_EQ(BookmarkRecord::decode(blob), record);
    // The birth of the folder that held the item, where it is known, follows; blobs without it
    // read as before.
    BookmarkRecord withParentBirth = record;
    withParentBirth.parentBirthTime = Date{799999999.5};
    ASSERT_EQ(BookmarkRecord::decode(withParentBirth.encoded()), withParentBirth);

    // Returns a copy of the blob with one byte overwritten. The cases use offset 0 for the magic,
    // 4 for the version, 5 for the flags and 6 for the path length.
    auto patched = [&](qsizetype at, char byte) {
        QByteArray copy = blob;
        copy[at] = byte;
        return copy;
    };
    BookmarkRecord tooLong = record;
    tooLong.path = "/" + QString(PATH_MAX + 1, 'a');
    BookmarkRecord relative = record;
    relative.path = "Pictures/Shots";
    // The parent birth time takes the last 8 bytes of the blob, so chopping 8 leaves a flag that
    // promises data that is not there.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"truncated", blob.left(blob.size() - 1)},
        {"the parent's birth said to follow, and missing", withParentBirth.encoded().chopped(8)},
        {"trailing bytes", blob + "x"},
        {"wrong magic", patched(0, 'X')},
        {"other version", patched(4, 2)},
        {"unknown flags", patched(5, 0x40)},
        {"path length beyond the data", patched(6, 0x10)},
        {"path beyond PATH_MAX", tooLong.encoded()},
        {"relative path", relative.encoded()},
        {"garbage", QByteArray("QFBM\x01\x00\xff\xff\xff\xff", 10)},
        {"volume not UTF-8", QByteArray(blob).replace("deadbeef", "dead\xff\xfe\xdc\xdc")},
        {"NUL in the path", QByteArray(blob).replace("/home/anna/Pictures/Shots", QByteArray("/home/anna/Pictures/Sh\0ts", 25))},
    };
    LiveSecurityScopeAccess access;
    for (const auto& [name, data] : cases) {
        EXPECT_FALSE(BookmarkRecord::decode(data)) << name;
        // Resolving a malformed blob answers nothing rather than throwing.
        EXPECT_FALSE(access.resolveBookmark(data)) << name;
    }
}

class WatchFolderStoreTest : public BookmarkFixture {
protected:
    // The store and the test share these two objects, so the test can inspect the preference
    // writes and access counts the store causes.
    std::shared_ptr<MemoryPreferenceStore> defaults = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<LiveSecurityScopeAccess> scope = std::make_shared<LiveSecurityScopeAccess>();
    LiveWatchFolderStore store{defaults, scope};
};

TEST_F(WatchFolderStoreTest, NothingStoredLoadsNothingAndWritesNothing)
{
    EXPECT_FALSE(store.loadFolder());
    EXPECT_TRUE(defaults->writes.empty());
    // A value of the wrong type loads nothing, the same as an absent one, and is not rewritten.
    defaults->preset(kStagingFolderBookmarkKey, QStringLiteral("not bytes"));
    EXPECT_FALSE(store.loadFolder());
    EXPECT_TRUE(defaults->writes.empty());
}

TEST_F(WatchFolderStoreTest, StaleBookmarkIsRenewedExactlyOnce)
{
    QDir().mkpath(path("Shots"));
    store.saveFolder(QUrl::fromLocalFile(path("Shots")));
    ASSERT_EQ(defaults->writes.size(), 1u);
    const QByteArray saved = *defaults->bytesValue(kStagingFolderBookmarkKey);
    EXPECT_EQ(store.loadFolder(), QUrl::fromLocalFile(path("Shots")));
    // Loading a bookmark that is not stale writes nothing.
    EXPECT_EQ(defaults->writes.size(), 1u);

    ASSERT_TRUE(QFile::rename(path("Shots"), path("Screenshots")));
    EXPECT_EQ(store.loadFolder(), QUrl::fromLocalFile(path("Screenshots")));
    ASSERT_EQ(defaults->writes.size(), 2u);
    EXPECT_EQ(defaults->writes.back().key, kStagingFolderBookmarkKey);
    // The rewrite replaces the stored bytes with a bookmark for the new name.
    EXPECT_NE(*defaults->bytesValue(kStagingFolderBookmarkKey), saved);
    EXPECT_EQ(scope->accessStarts(), scope->accessStops());

    // Renewed: the next load is not stale and writes nothing.
    EXPECT_EQ(store.loadFolder(), QUrl::fromLocalFile(path("Screenshots")));
    EXPECT_EQ(defaults->writes.size(), 2u);
}

TEST_F(WatchFolderStoreTest, AFolderThatIsAwayLoadsAtItsPathAndAnotherFolderThereIsNeverAdopted)
{
    QDir().mkpath(path("Shots"));
    store.saveFolder(QUrl::fromLocalFile(path("Shots")));
    const QByteArray saved = *defaults->bytesValue(kStagingFolderBookmarkKey);
    // The identity is that of the folder at save time and has to match a fresh look at the same
    // path.
    const std::optional<FolderIdentity> chosen = store.folderIdentity();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen, FolderLook::at(path("Shots")).identity);

    // Away (its disk unplugged, or moved out of its parent): the path it was chosen at, so that
    // the watcher can say why and pick it up again when it is back.
    ASSERT_TRUE(QDir().mkpath(path("Elsewhere")));
    ASSERT_TRUE(QFile::rename(path("Shots"), path("Elsewhere/Shots")));
    // The folder moved out of its parent, so the store answers its saved path and neither rewrites
    // nor drops the bookmark.
    EXPECT_EQ(store.loadFolder(), QUrl::fromLocalFile(path("Shots")));
    EXPECT_EQ(defaults->writes.size(), 1u);
    EXPECT_EQ(defaults->bytesValue(kStagingFolderBookmarkKey), saved);

    // A new folder made under the old name is found at the path but does not become the one chosen.
    QDir().mkpath(path("Shots"));
    EXPECT_EQ(store.loadFolder(), QUrl::fromLocalFile(path("Shots")));
    EXPECT_EQ(defaults->bytesValue(kStagingFolderBookmarkKey), saved);
    // The identity stays the saved one even though a folder exists at the path again.
    EXPECT_EQ(store.folderIdentity(), chosen);
    EXPECT_NE(FolderLook::at(path("Shots")).identity, chosen);

    EXPECT_THROW(store.saveFolder(QUrl::fromLocalFile(path("missing"))), FileSystemError);
    // A failed save leaves the stored bookmark and the write count as they were.
    EXPECT_EQ(defaults->writes.size(), 1u);
}

} // namespace
} // namespace quillfern
