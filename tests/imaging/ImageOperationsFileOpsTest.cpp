/*
 * Tests the file-level image operations against real temporary folders: saving a new image under a
 * free name, writing a hidden replacement file, moving without replacing, removing, trashing into
 * a redirected home folder, finding a missing-file error however deeply it is nested, and choosing
 * a content type from a path's extension. Each fixture owns a QTemporaryDir, so the files a test
 * creates go away with it. Failure paths are checked by catching OperationError or FileSystemError
 * and comparing the folder's entries before and after the call, so a failed call must leave
 * nothing behind.
 */
#include "imaging/ImageOperations.h"
#include "platform/FileSystemError.h"
#include "support/ImagingFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
namespace ops = ImageOperations;

// Lists every entry, hidden and system ones included, sorted by name, so that a leftover hidden
// temporary file shows up in before/after comparisons.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class NewFiles : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // The URL of a file that need not exist; saveNewImage takes it only for its folder, and the
    // new name comes from the name argument.
    QUrl screenshot() const { return QUrl::fromLocalFile(folder.filePath("Screenshot 1.png")); }
    QString path(const QString& name) const { return folder.filePath(name); }
};

// With "Report.png" already taken, the save takes "Report (1).png" and leaves the existing file's
// bytes untouched.
TEST_F(NewFiles, SavesUnderTheFirstFreeName)
{
    ASSERT_TRUE(writeFile(path("Report.png"), "old"));
    const QUrl saved = ops::saveNewImage("new bytes", screenshot(), QStringLiteral("Report"));
    EXPECT_EQ(saved, QUrl::fromLocalFile(path("Report (1).png")));
    EXPECT_EQ(readFile(path("Report (1).png")), "new bytes");
    EXPECT_EQ(readFile(path("Report.png")), "old");
    EXPECT_EQ(entries(folder.path()), (QStringList{"Report (1).png", "Report.png"}));
}

TEST_F(NewFiles, NamesStayInTheFolder)
{
    struct Case {
        QString name;
        QString expected;
    };
    // Each name must end up as a plain file directly inside the folder; an empty expected name
    // means only the folder is checked, not the exact sanitized name.
    const Case cases[] = {
        {QString(), "Screenshot.png"},
        {QStringLiteral("  ..  "), "Screenshot.png"},
        {QStringLiteral("../../etc/passwd"), QString()}, // sanitized into a plain name
        {QStringLiteral("-rf"), "-rf.png"},
        {QStringLiteral("Login error.png"), "Login error.png"},
    };
    for (const Case& c : cases) {
        const QUrl saved = ops::saveNewImage("x", screenshot(), c.name);
        const QFileInfo info(saved.toLocalFile());
        // Comparing absolute paths catches any name that climbs out of the folder or into a
        // subfolder.
        EXPECT_EQ(info.absolutePath(), QFileInfo(folder.path()).absoluteFilePath()) << c.name.toStdString();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(info.fileName(), c.expected) << c.name.toStdString();
        }
        // Removing each saved file keeps later cases from being pushed onto a numbered name such
        // as "Screenshot (1).png".
        QFile::remove(saved.toLocalFile());
    }
}

// "Report.png" plus "Report (1).png" through "Report (999).png" fill all 1000 candidate names, so
// the save has to give up rather than overwrite one or pick another name.
TEST_F(NewFiles, AllThousandNamesTakenLeavesTheFolderUnchanged)
{
    ASSERT_TRUE(writeFile(path("Report.png"), "0"));
    for (int n = 1; n <= 999; ++n)
        ASSERT_TRUE(writeFile(path(QStringLiteral("Report (%1).png").arg(n)), "n"));
    const QStringList before = entries(folder.path());
    try {
        ops::saveNewImage("new", screenshot(), QStringLiteral("Report"));
        ADD_FAILURE() << "saved";
    } catch (OperationError error) {
        EXPECT_EQ(error, OperationError::destinationExists);
    }
    EXPECT_EQ(entries(folder.path()), before);
}

TEST_F(NewFiles, ReplacementFileIsHiddenBesideTheOriginal)
{
    struct Case {
        QString original;
        QString extension;
    };
    // A file without an extension gets a ".png" replacement; otherwise the original extension is
    // kept.
    const Case cases[] = {{"Shot.png", "png"}, {"Photo.jpeg", "jpeg"}, {"NoExtension", "png"}};
    for (const Case& c : cases) {
        const QUrl written = ops::writeReplacementFile("replacement", QUrl::fromLocalFile(path(c.original)));
        const QString name = QFileInfo(written.toLocalFile()).fileName();
        EXPECT_TRUE(name.startsWith(".quillfern-replacing-")) << name.toStdString();
        EXPECT_TRUE(name.endsWith("." + c.extension)) << name.toStdString();
        // The prefix ".quillfern-replacing-" is 21 characters, so the next 36 are the UUID in its
        // braceless text form, which must be upper case with four hyphens.
        const QString uuid = name.mid(21, 36);
        EXPECT_EQ(uuid, uuid.toUpper());
        EXPECT_EQ(uuid.count('-'), 4);
        EXPECT_EQ(readFile(written.toLocalFile()), "replacement");
    }
}

TEST_F(NewFiles, ReplacementFileTriesEightNames)
{
    // Nine known UUIDs, handed out in turn; the first `taken` of their names exist already.
    std::vector<QUuid> uuids;
    // Nine UUIDs ending in 000000000001 through 000000000009, so each name is predictable and can
    // be created in advance.
    for (int i = 1; i <= 9; ++i)
        uuids.push_back(QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))));
    const auto nameOf = [](const QUuid& uuid) {
        return QStringLiteral(".quillfern-replacing-") + uuid.toString(QUuid::WithoutBraces).toUpper()
            + QStringLiteral(".png");
    };
    // With 7 taken, the eighth UUID gives a free name; with 8 taken, all eight tries collide and
    // the ninth UUID must never be asked for.
    for (int taken : { 7, 8 }) {
        SCOPED_TRACE(taken);
        QTemporaryDir dir;
        const QUrl original = QUrl::fromLocalFile(dir.filePath("Shot.png"));
        for (int i = 0; i < taken; ++i)
            ASSERT_TRUE(writeFile(dir.filePath(nameOf(uuids[std::size_t(i)])), "taken"));
        const QStringList before = entries(dir.path());
        std::size_t handedOut = 0;
        // Each call to the generator hands out the next UUID and counts it, so the test sees
        // exactly how many names were tried.
        const auto next = [&] { return uuids[handedOut++]; };
        if (taken < 8) {
            const QUrl written = ops::writeReplacementFile("new", original, next);
            EXPECT_EQ(written, QUrl::fromLocalFile(dir.filePath(nameOf(uuids[std::size_t(taken)]))));
            EXPECT_EQ(readFile(written.toLocalFile()), "new");
        } else {
            try {
                ops::writeReplacementFile("new", original, next);
                ADD_FAILURE() << "written";
            } catch (OperationError error) {
                EXPECT_EQ(error, OperationError::destinationExists);
            }
            EXPECT_EQ(entries(dir.path()), before) << "nothing written, nothing replaced";
        }
        // For 7 taken that is 8 UUIDs used; for 8 taken it is still 8, which shows the write stops
        // after eight names rather than asking for a ninth.
        EXPECT_EQ(handedOut, std::size_t(std::min(taken + 1, 8)));
        // The pre-existing files keep their contents in both cases, so a taken name is never
        // overwritten.
        for (int i = 0; i < taken; ++i)
            EXPECT_EQ(readFile(dir.filePath(nameOf(uuids[std::size_t(i)]))), "taken");
    }
}

// The write must never leave a partial file: with the file size limit below the data's size the
// write fails with EFBIG, and no file remains under any name, hidden temporaries included.
TEST_F(NewFiles, FailedWriteLeavesNoFileBehind)
{
    // 256 KiB of data against a 64 KiB file size limit, so any write fails partway through.
    const QByteArray data(256 * 1024, 'p');
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past RLIMIT_FSIZE makes the write call fail with EFBIG instead
    // of killing the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    int code = 0;
    try {
        ops::saveNewImage(data, screenshot(), QStringLiteral("Big"));
    } catch (const FileSystemError& error) {
        code = error.code;
    }
    int replacementCode = 0;
    try {
        ops::writeReplacementFile(data, screenshot());
    } catch (const FileSystemError& error) {
        replacementCode = error.code;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(code, EFBIG);
    EXPECT_EQ(replacementCode, EFBIG);
    // An empty listing shows that neither the final name nor any hidden temporary file was left
    // after the failed writes.
    EXPECT_EQ(entries(folder.path()), QStringList());
}

// A folder that does not exist gives a FileSystemError with ENOENT rather than an OperationError,
// and isFileMissing recognises it.
TEST_F(NewFiles, MissingFolderPassesTheErrorThrough)
{
    try {
        ops::saveNewImage("x", QUrl::fromLocalFile(path("gone/Shot.png")), QStringLiteral("Report"));
        ADD_FAILURE() << "saved";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_TRUE(ops::isFileMissing(std::current_exception()));
    }
}

class Moves : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path(const QString& name) const { return folder.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
};

// Paths that only differ by "." or "sub/.." resolve to the same file, so the move does nothing and
// the file is kept.
TEST_F(Moves, SamePathDoesNothing)
{
    ASSERT_TRUE(writeFile(path("a.png"), "a"));
    ops::move(url("a.png"), url("a.png"));
    ops::move(url("a.png"), QUrl::fromLocalFile(folder.path() + "/./a.png"));
    ops::move(url("a.png"), QUrl::fromLocalFile(folder.path() + "/sub/../a.png"));
    EXPECT_EQ(readFile(path("a.png")), "a");
}

TEST_F(Moves, NeverReplacesAnything)
{
    ASSERT_TRUE(writeFile(path("a.png"), "a"));
    ASSERT_TRUE(writeFile(path("b.png"), "b"));
    // A dangling symlink whose target does not exist still counts as an existing destination.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("dangling.png")).constData()), 0);
    for (const char* destination : {"b.png", "dangling.png"}) {
        try {
            ops::move(url("a.png"), url(destination));
            ADD_FAILURE() << destination;
        } catch (OperationError error) {
            EXPECT_EQ(error, OperationError::destinationExists) << destination;
        }
    }
    EXPECT_EQ(readFile(path("a.png")), "a");
    EXPECT_EQ(readFile(path("b.png")), "b");
    // The symlink itself must still be in place and still point at "nowhere" after the refused
    // move.
    EXPECT_EQ(QFileInfo(path("dangling.png")).symLinkTarget().endsWith("nowhere"), true);

    ops::move(url("a.png"), url("c.png"));
    EXPECT_FALSE(QFileInfo::exists(path("a.png")));
    EXPECT_EQ(readFile(path("c.png")), "a");
}

TEST_F(Moves, RemoveDeletesAndReportsAMissingFile)
{
    ASSERT_TRUE(writeFile(path("a.png"), "a"));
    ops::remove(url("a.png"));
    EXPECT_FALSE(QFileInfo::exists(path("a.png")));
    try {
        ops::remove(url("a.png"));
        ADD_FAILURE() << "removed twice";
    } catch (...) {
        EXPECT_TRUE(ops::isFileMissing(std::current_exception()));
    }
}

// The Trash lives under the home folder: point HOME and XDG_DATA_HOME at a temporary one first.
class Trashing : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedHome = qgetenv("HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
        // The file to be trashed lives under the temporary home, so it shares a file system with
        // the Trash there.
        ASSERT_TRUE(QDir().mkpath(home.path() + "/Pictures"));
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedDataHome);
    }
    // Constructed before SetUp runs and deleted after TearDown, so the redirected home exists for
    // the whole test.
    QTemporaryDir home;
    QByteArray savedHome;
    QByteArray savedDataHome;
    QString path(const QString& name) const { return home.path() + "/Pictures/" + name; }
};

TEST_F(Trashing, MovesIntoTheTrashAndReportsAVanishedFile)
{
    ASSERT_TRUE(writeFile(path("a.png"), "a"));
    const std::optional<QUrl> inTrash = ops::trash(QUrl::fromLocalFile(path("a.png")));
    EXPECT_FALSE(QFileInfo::exists(path("a.png")));
    ASSERT_TRUE(inTrash.has_value());
    // The trashed copy must be inside the temporary home, which shows the redirected HOME and
    // XDG_DATA_HOME were used.
    EXPECT_TRUE(inTrash->toLocalFile().startsWith(home.path())) << inTrash->toLocalFile().toStdString();
    EXPECT_EQ(readFile(inTrash->toLocalFile()), "a");

    try {
        ops::trash(QUrl::fromLocalFile(path("a.png")));
        ADD_FAILURE() << "trashed a vanished file";
    } catch (...) {
        EXPECT_TRUE(ops::isFileMissing(std::current_exception()));
    }
}

TEST(ImageOperationsErrors, FindsAMissingFileAtAnyDepth)
{
    // Runs the callable and returns whatever it threw as an exception_ptr, or a null pointer if it
    // threw nothing.
    auto thrown = [](auto&& raise) {
        try {
            raise();
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool missing;
    };
    // ENOENT at any level of a nested chain counts as missing, even under a std::runtime_error
    // layer; EACCES or EIO alone do not; a std::system_error with ENOENT counts too; an
    // OperationError or a null pointer never does.
    const Case cases[] = {
        {"ENOENT", thrown([] { throw FileSystemError{ENOENT, "/x"}; }), true},
        {"EACCES", thrown([] { throw FileSystemError{EACCES, "/x"}; }), false},
        {"wrapped ENOENT", thrown([] {
             try {
                 throw FileSystemError{ENOENT, "/x"};
             } catch (...) {
                 std::throw_with_nested(FileSystemError{EIO, "/y"});
             }
         }),
         true},
        {"twice wrapped ENOENT", thrown([] {
             try {
                 try {
                     throw FileSystemError{ENOENT, "/x"};
                 } catch (...) {
                     std::throw_with_nested(std::runtime_error("reading"));
                 }
             } catch (...) {
                 std::throw_with_nested(FileSystemError{EACCES, "/y"});
             }
         }),
         true},
        {"wrapped EACCES", thrown([] {
             try {
                 throw FileSystemError{EACCES, "/x"};
             } catch (...) {
                 std::throw_with_nested(FileSystemError{EIO, "/y"});
             }
         }),
         false},
        {"system_error ENOENT", thrown([] { throw std::system_error(ENOENT, std::generic_category()); }), true},
        {"operation error", thrown([] { throw OperationError::unreadable; }), false},
        {"none", std::exception_ptr(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ops::isFileMissing(c.error), c.missing) << c.name;
}

TEST(ImageOperationsTypes, ContentTypeFromTheExtension)
{
    struct Case {
        const char* path;
        const char* type;
    };
    // ".JPG" maps case-insensitively to image/jpeg, ".heic" to image/heif, and unknown or missing
    // extensions, ".txt" and ".zip" included, fall back to image/png.
    const Case cases[] = {
        {"/s/Shot.jpeg", "image/jpeg"}, {"/s/Shot.JPG", "image/jpeg"},  {"/s/Shot.png", "image/png"},
        {"/s/Notes.txt", "image/png"},  {"/s/NoExtension", "image/png"}, {"/s/Shot.heic", "image/heif"},
        {"/s/Shot.gif", "image/gif"},   {"/s/Archive.zip", "image/png"}, {"/s/Shot.unknownext", "image/png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ops::imageType(QUrl::fromLocalFile(c.path)), QString::fromLatin1(c.type)) << c.path;
}

} // namespace
} // namespace quillfern
