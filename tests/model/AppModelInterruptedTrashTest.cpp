// A Move to Trash or an expiry killed after the Trash's info file was written and before the file
// went into the Trash leaves that info file naming a file that never left its folder. The next
// start clears it wherever the record's folder is: in the watched folder, in a subfolder of it or
// outside it after Move and Rename. Info files of anything else are kept.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;

QString homeTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// Writes the info file a Trash step writes first, for the file at `path`, under `name`.
void writeInfoFile(const QString& name, const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(homeTrash() + QStringLiteral("/info")));
    ASSERT_TRUE(QDir().mkpath(homeTrash() + QStringLiteral("/files")));
    QFile info(homeTrash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    info.write("[Trash Info]\nPath=" + QFile::encodeName(path).toPercentEncoding("/")
               + "\nDeletionDate=2026-12-16T06:00:00\n");
}

bool hasInfoFile(const QString& name)
{
    return QFile::exists(homeTrash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
}

TEST(AppModelInterruptedTrash, AStartClearsTheInfoFilesOfTrashStepsCutShortInEveryFolderOfARecord)
{
    ScreenshotFolder folder;
    const QString outside = QDir(folder.home.path()).canonicalPath() + QStringLiteral("/Documents");
    const QString unrecorded = QDir(folder.home.path()).canonicalPath() + QStringLiteral("/Music");
    for (const QString& made : {folder.path + QStringLiteral("/Old"), outside, unrecorded})
        ASSERT_TRUE(QDir().mkpath(made));
    struct Case {
        const char* what;
        QString path;
        bool recorded;
        // The info file must go: its file never reached the Trash and has a record's folder.
        bool cleared;
    };
    const Case cases[] = {
        {"in the watched folder", folder.path + QStringLiteral("/Top.png"), true, true},
        {"in a subfolder", folder.path + QStringLiteral("/Old/Sub.png"), true, true},
        {"outside the watched folder", outside + QStringLiteral("/Moved.png"), true, true},
        {"in a folder of no record", unrecorded + QStringLiteral("/Song.png"), false, false},
    };
    std::vector<ScreenshotItem> records;
    int number = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(ScreenshotFolder::picture(40 + number, 30).save(c.path));
        const QUrl url = QUrl::fromLocalFile(c.path);
        if (c.recorded)
            records.push_back(RecordBuilder().id(RecordBuilder::uuid(++number)).url(url).fileIdentity(*FileIdentity::fromUrl(url)).build());
        writeInfoFile(QFileInfo(c.path).fileName(), c.path);
    }
    // An item that did reach the Trash keeps its info file, whatever folder it came from.
    writeInfoFile(QStringLiteral("Trashed.png"), folder.path + QStringLiteral("/Old/Trashed.png"));
    ASSERT_TRUE(ScreenshotFolder::picture(10, 10).save(homeTrash() + QStringLiteral("/files/Trashed.png")));

    ModelHarness h;
    h.records.writeRecords(records);
    AppModel& model = folder.startModel(h);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(hasInfoFile(QFileInfo(c.path).fileName()), c.cleared);
        EXPECT_TRUE(QFile::exists(c.path));
    }
    EXPECT_TRUE(hasInfoFile(QStringLiteral("Trashed.png")));
    EXPECT_EQ(ScreenshotFolder::trashNames(), QStringList{QStringLiteral("Trashed.png")});
    ASSERT_EQ(model.items().size(), records.size());
    EXPECT_TRUE(model.unavailableItemIDs().isEmpty());
}

} // namespace
} // namespace quillfern
