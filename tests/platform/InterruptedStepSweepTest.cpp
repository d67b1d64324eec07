// What a start clears after a kill: only the names our own interrupted steps leave (a write's
// hidden temporary, a whole-file write's temporary, a Trash info file whose item never arrived),
// and never a look-alike that somebody else made, nor a person's copy of the record file.

#include "platform/FreedesktopTrash.h"
#include "platform/NoReplaceWrite.h"
#include "platform/WholeFileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillfern {
namespace {

TEST(InterruptedStepSweep, RemovesOurLeftoversAndKeepsLookAlikes)
{
    // Which folder a case's entry is written in: the watched folder, the data folder, or the
    // Trash's info or files folder.
    enum class Where { watchedFolder, dataFolder, trashInfo, trashFiles };
    struct Case {
        const char* name;
        Where where;
        QString entry;
        QByteArray content;
        bool kept;
    };
    // A fixed UUID; some cases use it upper-cased and are still removed, so the sweeps accept
    // either case of its hex digits.
    const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    QTemporaryDir root;
    const QString watched = root.filePath(QStringLiteral("Screenshots"));
    const QString data = root.filePath(QStringLiteral("Quillfern"));
    const QString trash = root.filePath(QStringLiteral("Trash"));
    const QString elsewhere = root.filePath(QStringLiteral("Elsewhere"));
    // Builds a trash info file naming path, with the path percent-encoded and its slashes kept.
    const auto info = [](const QString& path) {
        return QByteArray("[Trash Info]\nPath=") + QFile::encodeName(path).toPercentEncoding("/")
            + "\nDeletionDate=2026-12-15T10:00:00\n";
    };
    // Where the volume has no unnamed temporaries or links, an info file is a copy of our temporary.
    const QByteArray copiedInfo = info(watched + QStringLiteral("/Cut.png"));
    // In the Trash's info folder an info file is expected to go only when its item is missing from
    // Trash/files and its Path lies directly in the watched folder: Kept has its item, Other is
    // from elsewhere, Deep is one folder down, and Odd is not an info file. The first 24 bytes of
    // copiedInfo end partway into its path; that prefix and an empty file both count as the start
    // of our own info file, while Half's content, which ends at /nowhere, does not.
    const Case cases[] = {
        {"a write's temporary in the watched folder", Where::watchedFolder,
         QStringLiteral(".quillfern-writing-") + uuid + QStringLiteral(".tmp"), "a whole crop", false},
        {"a temporary-like name without a UUID", Where::watchedFolder, QStringLiteral(".quillfern-writing-mine.tmp"), "x", true},
        {"a visible file of that name", Where::watchedFolder,
         QStringLiteral("quillfern-writing-") + uuid + QStringLiteral(".tmp"), "x", true},
        {"a temporary with another ending", Where::watchedFolder,
         QStringLiteral(".quillfern-writing-") + uuid + QStringLiteral(".png"), "x", true},
        {"the record file's temporary", Where::dataFolder,
         QStringLiteral(".quillfern-saving-screenshots.json-") + uuid + QStringLiteral(".tmp"), "{}", false},
        {"the preferences file's temporary", Where::dataFolder,
         QStringLiteral(".quillfern-saving-preferences.json-") + uuid.toUpper() + QStringLiteral(".tmp"), "{}", false},
        {"a temporary of another file", Where::dataFolder,
         QStringLiteral(".quillfern-saving-notes.json-") + uuid + QStringLiteral(".tmp"), "{}", true},
        {"a temporary-like name without a UUID", Where::dataFolder,
         QStringLiteral(".quillfern-saving-screenshots.json-mine.tmp"), "{}", true},
        // A person's copies, and the older temporaries that cannot be told from them.
        {"a numbered copy of the record file", Where::dataFolder, QStringLiteral("screenshots.json.bak001"), "{}", true},
        {"a capitalised copy of it", Where::dataFolder, QStringLiteral("screenshots.json.Backup"), "{}", true},
        {"an old copy of the preferences", Where::dataFolder, QStringLiteral("preferences.json.Old001"), "{}", true},
        {"six random letters after the record file's name", Where::dataFolder, QStringLiteral("screenshots.json.a1B2c3"), "{}", true},
        {"a word after the record file's name", Where::dataFolder, QStringLiteral("screenshots.json.backup"), "{}", true},
        {"seven letters after it", Where::dataFolder, QStringLiteral("screenshots.json.A1B2C3D"), "{}", true},
        {"a backup of ours", Where::dataFolder, QStringLiteral("screenshots.backup-20261215-100000.json"), "{}", true},
        {"an info file whose item never arrived", Where::trashInfo, QStringLiteral("Shot.png.trashinfo"),
         info(watched + QStringLiteral("/Shot.png")), false},
        {"an info file with its item", Where::trashInfo, QStringLiteral("Kept.png.trashinfo"),
         info(watched + QStringLiteral("/Kept.png")), true},
        {"an info file of an item from another folder", Where::trashInfo, QStringLiteral("Other.png.trashinfo"),
         info(elsewhere + QStringLiteral("/Other.png")), true},
        {"an info file of an item deeper in the folder", Where::trashInfo, QStringLiteral("Deep.png.trashinfo"),
         info(watched + QStringLiteral("/Sub/Deep.png")), true},
        {"something else under an info file's name", Where::trashInfo, QStringLiteral("Odd.png.trashinfo"), "not an info file", true},
        {"an info write's temporary", Where::trashInfo,
         QStringLiteral(".quillfern-writing-") + uuid.toUpper() + QStringLiteral(".tmp"), copiedInfo, false},
        {"an info file whose copy was cut short", Where::trashInfo, QStringLiteral("Cut.png.trashinfo"), copiedInfo.left(24), false},
        {"an info file cut short before its first byte", Where::trashInfo, QStringLiteral("Cut (2).png.trashinfo"), "", false},
        {"a short info file that is not the beginning of ours", Where::trashInfo, QStringLiteral("Half.png.trashinfo"),
         "[Trash Info]\nPath=/nowhere", true},
        {"the item that is in the Trash", Where::trashFiles, QStringLiteral("Kept.png"), "kept", true},
    };
    // Elsewhere is created though nothing is written in it, so the info file naming Other.png
    // points into a folder that exists.
    for (const QString& folder : {watched, data, trash + QStringLiteral("/info"), trash + QStringLiteral("/files"), elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    // Maps a case to its full path; the Trash's files folder is reached by the return after the
    // switch.
    const auto pathOf = [&](const Case& c) {
        switch (c.where) {
        case Where::watchedFolder:
            return watched + QLatin1Char('/') + c.entry;
        case Where::dataFolder:
            return data + QLatin1Char('/') + c.entry;
        case Where::trashInfo:
            return trash + QStringLiteral("/info/") + c.entry;
        case Where::trashFiles:
            break;
        }
        return trash + QStringLiteral("/files/") + c.entry;
    };
    // Each QFile closes as it goes out of scope, so every entry is on disk before the sweeps run.
    for (const Case& c : cases) {
        QFile file(pathOf(c));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
        file.write(c.content);
    }

    FreedesktopTrash::Environment environment;
    environment.homeTrash = QFile::encodeName(trash);
    environment.uid = ::getuid();
    environment.now = [] { return QDateTime::currentDateTime(); };
    // The Trash sweep is given the watched folder, encoded, as the one whose items' info files it
    // may clear; the info write's temporary sits in Trash/info, a folder none of the other sweeps
    // is given.
    FreedesktopTrash(environment).sweepInterrupted({QFile::encodeName(watched)});
    // Clears hidden .quillfern-writing- names that carry a UUID and end in .tmp; the visible,
    // UUID-less and .png-ending look-alikes stay.
    sweepInterruptedWrites(watched);
    // One call per file: each clears the .quillfern-saving- temporaries named after that file with
    // a UUID, so the notes.json temporary, whose file no call names, survives, as do the numbered,
    // capitalised, lettered and dated copies.
    sweepInterruptedWholeFileWrites(data + QStringLiteral("/screenshots.json"));
    sweepInterruptedWholeFileWrites(data + QStringLiteral("/preferences.json"));

    // Every entry, the Trash item Kept.png included, must be present exactly when its case says
    // kept.
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(pathOf(c)), c.kept) << c.name;
}

} // namespace
} // namespace quillfern
