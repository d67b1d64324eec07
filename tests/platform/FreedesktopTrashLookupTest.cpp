// What the Trash holds of items gone from their paths: found by their info files' Path, however the
// path was written, never an item trashed from another path nor an info file without its item.

#include "platform/FreedesktopTrash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillfern {
namespace {

TEST(FreedesktopTrashLookup, FindsTheItemsTrashedFromEachPathAndNothingElse)
{
    QTemporaryDir temporary;
    // Canonical, so the paths built below hold no link except the one made on purpose.
    const QString root = QDir(temporary.path()).canonicalPath();
    const auto at = [&](const QString& relative) { return root + QLatin1Char('/') + relative; };
    const auto encoded = [&](const QString& relative) { return QFile::encodeName(at(relative)); };
    for (const QString& folder : {QStringLiteral("Shots/Old"), QStringLiteral("Elsewhere"), QStringLiteral("Trash/info")})
        ASSERT_TRUE(QDir().mkpath(at(folder)));
    // Link points at Shots, so Link/Old is the same folder as Shots/Old.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("Shots")), at(QStringLiteral("Link"))));
    FreedesktopTrash::Environment environment;
    // The home Trash is a folder inside the temporary directory, so the test never touches a real
    // one.
    environment.homeTrash = encoded(QStringLiteral("Trash"));
    environment.uid = ::getuid();
    environment.now = [] { return QDateTime::currentDateTime(); };
    const FreedesktopTrash trash(environment);
    // Writes the file, trashes it and returns what trash() gives back for it, which is what
    // trashedFrom must report for its path.
    const auto trashed = [&](const QString& relative, const QByteArray& content) {
        QFile file(at(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        return trash.trash(encoded(relative));
    };
    // Two screenshots trashed from one path, namesakes from elsewhere, and one from a subfolder
    // through a link to its folder.
    const QByteArray first = trashed(QStringLiteral("Shots/Shot A.png"), "first");
    // The second file takes the same path after the first has left it, so that path has two items
    // in the Trash.
    const QByteArray second = trashed(QStringLiteral("Shots/Shot A.png"), "second");
    const QByteArray elsewhere = trashed(QStringLiteral("Elsewhere/Shot A.png"), "elsewhere");
    const QByteArray deeper = trashed(QStringLiteral("Shots/Old/Shot A.png"), "deeper");
    const QByteArray linked = trashed(QStringLiteral("Link/Old/Linked.png"), "through the link");
    // An info file whose item never arrived.
    QFile orphan(at(QStringLiteral("Trash/info/Orphan.png.trashinfo")));
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    // Path is percent-encoded with its slashes kept, as trash info files write it, and no item is
    // put in Trash/files for it.
    orphan.write("[Trash Info]\nPath=" + encoded(QStringLiteral("Shots/Orphan.png")).toPercentEncoding("/")
                 + "\nDeletionDate=2026-12-16T06:00:00\n");
    orphan.close();

    struct Case {
        const char* name;
        QString asked;
        std::vector<QByteArray> found;
    };
    // The unclean and linked spellings must resolve to Shots/Shot A.png, and Linked.png, trashed
    // through Link, must be found by its real folder.
    const Case cases[] = {
        {"both items trashed from the path, not the namesakes", QStringLiteral("Shots/Shot A.png"), {first, second}},
        {"the path written through the link", QStringLiteral("Link/Shot A.png"), {first, second}},
        {"the path written unclean", QStringLiteral("Shots/./Old/../Shot A.png"), {first, second}},
        {"a subfolder", QStringLiteral("Shots/Old/Shot A.png"), {deeper}},
        {"another folder", QStringLiteral("Elsewhere/Shot A.png"), {elsewhere}},
        {"an item trashed through the link, asked for by its real path", QStringLiteral("Shots/Old/Linked.png"), {linked}},
        {"an info file without its item", QStringLiteral("Shots/Orphan.png"), {}},
        {"nothing trashed from the path", QStringLiteral("Shots/Never.png"), {}},
        {"a folder that is not there", QStringLiteral("Missing/Shot A.png"), {}},
    };
    std::vector<QByteArray> paths;
    for (const Case& c : cases)
        paths.push_back(encoded(c.asked));
    // All paths are asked in one call, and the map is keyed by each path exactly as it was asked.
    const std::map<QByteArray, std::vector<QByteArray>> found = trash.trashedFrom(paths);
    for (const Case& c : cases) {
        const auto entry = found.find(encoded(c.asked));
        // A missing key counts as nothing found; both sides are sorted because the order of the
        // items is not checked.
        std::vector<QByteArray> items = entry == found.end() ? std::vector<QByteArray>() : entry->second;
        std::sort(items.begin(), items.end());
        std::vector<QByteArray> expected = c.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(items, expected) << c.name;
        // A path with nothing found must be absent from the map, not mapped to an empty list.
        EXPECT_EQ(entry != found.end(), !c.found.empty()) << c.name;
    }
    // Looking up leaves the orphan info file where it is.
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("Trash/info/Orphan.png.trashinfo"))));
}

} // namespace
} // namespace quillfern
