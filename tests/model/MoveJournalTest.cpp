// Move and Rename to another file system copies the file, removes the original and then saves the
// record: a start after a kill between those steps finds the move's journal beside the record file
// and settles the record with the files as they stand.

#include "imaging/MoveJournal.h"
#include "model/AppModel.h"
#include "support/ModelHarness.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/SpawnInto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;

// Copies `from` to `to` with its modification time, as the move's copy does.
void copyWithTimes(const QString& from, const QString& to)
{
    ASSERT_TRUE(QFile::copy(from, to));
    struct stat original {};
    ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &original), 0);
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0), 0);
}

TEST(MoveJournalTest, AStartHasTheRecordFollowItsWholeCopyOnlyOnceTheOriginalIsGone)
{
    enum class Original { gone, kept };
    enum class AtDestination { copy, otherFile, nothing };
    struct Case {
        const char* name;
        Original original;
        AtDestination destination;
        // The record names the copy after the start, and the record file says so.
        bool follows;
    };
    const Case cases[] = {
        {"killed after the original went, before the save", Original::gone, AtDestination::copy, true},
        {"killed after the copy got its name, before the original went", Original::kept, AtDestination::copy, false},
        {"the original gone, another file at the destination", Original::gone, AtDestination::otherFile, false},
        {"the original gone, nothing at the destination", Original::gone, AtDestination::nothing, false},
        {"killed before the copy", Original::kept, AtDestination::nothing, false},
    };
    const QUuid id = RecordBuilder::uuid(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotFolder folder;
        const QString outside = QDir(folder.home.path()).canonicalPath() + QStringLiteral("/Documents");
        ASSERT_TRUE(QDir().mkpath(outside));
        const QUrl shot = folder.write(QStringLiteral("Shot A.png"), ScreenshotFolder::screenWithWindow());
        const QString source = shot.toLocalFile();
        const FileIdentity identity = *FileIdentity::fromUrl(shot);
        const QString destination = outside + QStringLiteral("/Receipt.png");
        ModelHarness h;
        const QString journal = moveJournalPath(h.records.folder(), id);
        writeMoveJournal(journal, source, destination);
        if (c.destination == AtDestination::copy) {
            copyWithTimes(source, destination);
        } else if (c.destination == AtDestination::otherFile) {
            ASSERT_TRUE(ScreenshotFolder::picture(40, 30, Qt::blue).save(destination));
        }
        const bool destinationStands = c.destination != AtDestination::nothing;
        if (c.original == Original::gone) {
            ASSERT_TRUE(QFile::remove(source));
        }

        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(identity)});
        AppModel& model = folder.startModel(h);
        h.settle();

        const std::optional<std::size_t> index = model.indexOfItem(id);
        if (c.follows) {
            ASSERT_TRUE(index);
            const ScreenshotItem& record = model.items()[*index];
            EXPECT_EQ(record.url, QUrl::fromLocalFile(destination));
            EXPECT_EQ(record.fileIdentity, FileIdentity::fromPath(destination));
            EXPECT_FALSE(model.unavailableItemIDs().contains(id));
            const QByteArray saved = h.records.contents().replace("\\/", "/");
            EXPECT_TRUE(saved.contains(QFile::encodeName(destination))) << saved.toStdString();
        } else if (c.original == Original::kept) {
            ASSERT_TRUE(index);
            EXPECT_EQ(model.items()[*index].url, shot);
        } else if (index) {
            EXPECT_NE(model.items()[*index].url, QUrl::fromLocalFile(destination));
        }
        // Nothing at the destination is taken away, and the journal has served.
        EXPECT_EQ(QFileInfo::exists(destination), destinationStands);
        EXPECT_EQ(QFileInfo::exists(source), c.original == Original::kept);
        EXPECT_FALSE(QFileInfo::exists(journal));
        h.model.reset();
    }
}


// Our hidden files anywhere below `roots`.
QStringList ourHiddenFiles(const QStringList& roots)
{
    QStringList ours;
    for (const QString& root : roots) {
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (files.fileName().startsWith(QStringLiteral(".quillfern-")))
                ours.append(path);
        }
    }
    return ours;
}

// A step whose record file already holds its outcome, killed before its journal went: with the
// screenshot in a subfolder of the watched folder, or outside it, the next start finds the journal
// and takes it away, and the record stays with the file the step left.
TEST(MoveJournalTest, AStartAfterAKillBetweenTheSaveAndTheJournalsRemovalLeavesNothingOfOursWhereverTheScreenshotWas)
{
    enum class Step { moveAndRename, replace };
    struct Case {
        const char* name;
        Step step;
        // Where the screenshot is, relative to the temporary home; the watched folder is
        // Pictures/Screenshots there.
        const char* original;
        // Where Move and Rename puts it.
        const char* destination;
    };
    const Case cases[] = {
        {"moved out of a subfolder", Step::moveAndRename, "Pictures/Screenshots/Receipts/Shot A.png", "Documents/Receipt.png"},
        {"moved from outside the folder", Step::moveAndRename, "Documents/Shot A.png", "Pictures/Screenshots/Receipt.png"},
        {"moved within a subfolder", Step::moveAndRename, "Pictures/Screenshots/Receipts/Shot A.png", "Pictures/Screenshots/Receipts/Receipt.png"},
        {"replaced in a subfolder", Step::replace, "Pictures/Screenshots/Receipts/Shot A.png", nullptr},
        {"replaced outside the folder", Step::replace, "Documents/Shot A.png", nullptr},
    };
    const QUuid id = RecordBuilder::uuid(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotFolder folder;
        const QString home = QDir(folder.home.path()).canonicalPath();
        const QString original = home + QLatin1Char('/') + QLatin1String(c.original);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(original).absolutePath()));
        ASSERT_TRUE(ScreenshotFolder::screenWithWindow().save(original));
        const QUrl shot = QUrl::fromLocalFile(original);
        const QString destination = c.destination ? home + QLatin1Char('/') + QLatin1String(c.destination) : original;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(destination).absolutePath()));

        // The record file lives beside the program's other data, which outlives each start.
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const QString records = data.filePath(QStringLiteral("screenshots.json"));
        const auto saved = [&records] {
            QFile file(records);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        {
            QFile file(records);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(ScreenshotRecordStore::Envelope{
                1, {RecordBuilder().id(id).url(shot).fileIdentity(*FileIdentity::fromUrl(shot)).build()}}.encoded());
        }

        // The step runs until the record file holds its outcome; then the program is killed: the
        // background work still waiting, the journal's removal among it, never runs.
        {
            testing::TaskOutcome replaced;
            ModelHarness h;
            h.recordPath = records;
            h.savePanel->answer = QUrl::fromLocalFile(destination);
            AppModel& model = folder.startModel(h);
            const QByteArray before = saved();
            std::optional<TaskHandle> replacing;
            if (c.step == Step::moveAndRename) {
                model.moveAndRename(id);
            } else {
                replacing = spawnOutcome(h.loop, model.replaceImage(model.items().front(), QImage(original), ScreenshotFolder::windowInScreen()),
                             &replaced);
            }
            for (int turn = 0; turn < 1000; ++turn) {
                h.loop.runOneTurn();
                if (saved() != before)
                    break;
                h.runner.runNext();
            }
            ASSERT_NE(saved(), before) << "the step's outcome was never saved";
            ASSERT_FALSE(ourHiddenFiles({home, data.path()}).isEmpty()) << "the step left no journal to settle";
        }

        ModelHarness h;
        h.recordPath = records;
        AppModel& model = folder.startModel(h);
        const std::optional<std::size_t> index = model.indexOfItem(id);
        ASSERT_TRUE(index);
        EXPECT_EQ(model.items()[*index].url, QUrl::fromLocalFile(destination));
        EXPECT_EQ(model.items()[*index].fileIdentity, FileIdentity::fromPath(destination));
        EXPECT_EQ(QImage(destination).size(), c.step == Step::replace ? QSize(200, 100) : QSize(320, 200));
        EXPECT_EQ(QFileInfo::exists(original), c.step == Step::replace);
        EXPECT_EQ(ourHiddenFiles({home, data.path()}), QStringList());
        h.model.reset();
    }
}

} // namespace
} // namespace quillfern
