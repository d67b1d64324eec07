// Move and Rename to another file system copies the file, removes the original and then saves the
// record: a start after a kill between those steps finds the move's journal beside the original
// and settles the record with the files as they stand.

#include "imaging/MoveJournal.h"
#include "model/AppModel.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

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
        const QString journal = moveJournalPath(source, id);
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

        ModelHarness h;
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

} // namespace
} // namespace quillfern
