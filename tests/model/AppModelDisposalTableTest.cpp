// Every way a screenshot is thrown away (the popup's Move to Trash, the Inbox's Delete Immediately,
// a batch from the Inbox, the expiry) on real files, with the item now at the record's path being
// the record's own file or something else, where no birth time tells files apart (also on a real
// ext4 volume without them), and asked a second time after a refusal. Only the record's own file
// is ever disposed of.

#include "model/AppModel.h"

#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using Reason = AppModel::DisposalReason;
using Scope = AppModel::ErrorScope;

enum class Route { popup, inbox, batch, expiry };
enum class AtPath { ownFile, anotherFile, copyOverTheSameInode, sameSizeWrittenLater, directory, fifo };

const char* nameOf(Route route)
{
    switch (route) {
    case Route::popup:
        return "popup";
    case Route::inbox:
        return "Inbox";
    case Route::batch:
        return "batch";
    case Route::expiry:
        return "expiry";
    }
    return "";
}

const char* nameOf(AtPath atPath)
{
    switch (atPath) {
    case AtPath::ownFile:
        return "the record's own file";
    case AtPath::anotherFile:
        return "another file under the name";
    case AtPath::copyOverTheSameInode:
        return "a copy written over the same inode";
    case AtPath::sameSizeWrittenLater:
        return "the same size written over it later";
    case AtPath::directory:
        return "a folder under the name";
    case AtPath::fifo:
        return "a FIFO under the name";
    }
    return "";
}

mode_t typeAt(const QString& path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & S_IFMT;
}

// Puts the case's item at `path`, where the record's file was; the record's own file, when it is
// not there any more, is renamed to Moved.png beside it.
void placeAt(const QString& path, AtPath atPath)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QString moved = QFileInfo(path).absolutePath() + QStringLiteral("/Moved.png");
    switch (atPath) {
    case AtPath::ownFile:
        return;
    case AtPath::anotherFile:
        ASSERT_TRUE(QFile::rename(path, moved));
        writeAll(path, "a new picture");
        return;
    case AtPath::copyOverTheSameInode:
        writeAll(path, "a picture copied over the screenshot");
        return;
    case AtPath::sameSizeWrittenLater: {
        const QByteArray same = readAll(path);
        writeAll(path, QByteArray(same.size(), 'x'));
        const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, encoded.constData(), later, 0), 0);
        return;
    }
    case AtPath::directory:
        ASSERT_TRUE(QFile::rename(path, moved));
        ASSERT_EQ(::mkdir(encoded.constData(), 0755), 0);
        return;
    case AtPath::fifo:
        ASSERT_TRUE(QFile::rename(path, moved));
        ASSERT_EQ(::mkfifo(encoded.constData(), 0644), 0);
        return;
    }
}

// An ext4 volume whose inodes have no room for a birth time (128 bytes), mounted through a loop
// device where the folder's parent was: the file system on which only the size and modification
// time tell a file from another written under its name or given its inode number. Needs root.
class SmallInodeVolume {
public:
    explicit SmallInodeVolume(const QString& at)
        : at_(at)
    {
        if (::geteuid() != 0) {
            refusal_ = QStringLiteral("mounting an ext4 volume needs root");
            return;
        }
        const QString image = dir_.filePath(QStringLiteral("ext4.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024)) {
            refusal_ = QStringLiteral("could not make the volume's image");
            return;
        }
        file.close();
        refusal_ = run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"),
                                                     QStringLiteral("128"), image});
        if (refusal_.isEmpty())
            refusal_ = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), QStringLiteral("-t"),
                                                     QStringLiteral("ext4"), image, at_});
        mounted_ = refusal_.isEmpty();
    }
    ~SmallInodeVolume()
    {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {at_});
    }
    SmallInodeVolume(const SmallInodeVolume&) = delete;
    SmallInodeVolume& operator=(const SmallInodeVolume&) = delete;

    bool mounted() const { return mounted_; }
    const QString& refusal() const { return refusal_; }
    // The per-volume Trash of this user, at the volume's top.
    QStringList trashNames() const
    {
        return QDir(at_ + QStringLiteral("/.Trash-%1/files").arg(::geteuid())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    // Empty when the program succeeded, else what it said.
    static QString run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(30000))
            return program + QStringLiteral(" did not finish");
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return {};
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    }

    QTemporaryDir dir_;
    QString at_;
    bool mounted_ = false;
    QString refusal_;
};

enum class TableVolume { noBirthTimesRead, smallInodeExt4 };

// Runs the route's disposal of the record as it stands in the model now.
void dispose(AppModel& model, Route route, const QUuid& shotID, const QUuid& otherID)
{
    const ScreenshotItem record = model.items()[*model.indexOfItem(shotID)];
    switch (route) {
    case Route::popup:
        model.moveToTrash(record, Scope::prompt, Reason::chosen);
        break;
    case Route::inbox:
        model.moveToTrash(record, Scope::inbox, Reason::deleteImmediately);
        break;
    case Route::batch: {
        std::vector<ScreenshotItem> batch{record};
        if (const auto other = model.indexOfItem(otherID))
            batch.push_back(model.items()[*other]);
        model.moveItemsToTrash(batch, Scope::inbox, Reason::chosen);
        break;
    }
    case Route::expiry:
        model.handleExpiration(shotID);
        break;
    }
}

TEST(AppModelDisposalTable, OnlyTheRecordsOwnFileIsEverDisposedOf)
{
    const QUuid shotID = RecordBuilder::uuid(1);
    const QUuid otherID = RecordBuilder::uuid(2);
    bool skippedVolume = false;
    for (const TableVolume volume : {TableVolume::noBirthTimesRead, TableVolume::smallInodeExt4}) {
        for (const Route route : {Route::popup, Route::inbox, Route::batch, Route::expiry}) {
            for (const AtPath atPath : {AtPath::ownFile, AtPath::anotherFile, AtPath::copyOverTheSameInode,
                                        AtPath::sameSizeWrittenLater, AtPath::directory, AtPath::fifo}) {
                SCOPED_TRACE(std::string(volume == TableVolume::smallInodeExt4 ? "ext4 -I 128, " : "birth times not read, ")
                             + nameOf(route) + ", " + nameOf(atPath));
                ScreenshotFolder folder;
                std::optional<SmallInodeVolume> ext4;
                if (volume == TableVolume::smallInodeExt4) {
                    ext4.emplace(QFileInfo(folder.path).absolutePath());
                    if (!ext4->mounted()) {
                        skippedVolume = true;
                        std::cerr << "not on a real ext4 volume: " << ext4->refusal().toStdString() << '\n';
                        break;
                    }
                    ASSERT_TRUE(QDir().mkpath(folder.path));
                }
                const auto trashNames = [&] { return ext4 ? ext4->trashNames() : ScreenshotFolder::trashNames(); };
                ModelHarness h;
                const QUrl shot = folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(8, 8));
                const QUrl other = folder.write(QStringLiteral("Other.png"), ScreenshotFolder::picture(9, 9));
                // As on a file system that records no birth time: the volume and file number alone
                // would take a copy over the same inode for the screenshot.
                const auto withoutBirthTime = [](const QUrl& url) {
                    std::optional<FileIdentity> identity = FileIdentity::fromUrl(url);
                    if (identity)
                        identity->creationDate.reset();
                    return identity;
                };
                if (ext4) {
                    ASSERT_FALSE(FileIdentity::fromUrl(shot)->creationDate) << "this ext4 volume keeps birth times";
                }
                // Due in an hour: nothing expires while the model starts.
                const Date later = h.clock.now().addingSeconds(3600);
                h.records.writeRecords(
                    {RecordBuilder().id(shotID).url(shot).fileIdentity(*withoutBirthTime(shot)).state(ScreenshotItem::State::temporary).expiresAt(later),
                     RecordBuilder().id(otherID).url(other).fileIdentity(*withoutBirthTime(other)).state(ScreenshotItem::State::temporary).expiresAt(later)});
                AppModel& model = folder.startModel(h, [&](AppModelDependencies& d) { d.fileIdentity = withoutBirthTime; });
                ASSERT_EQ(model.items().size(), 2u);
                model.expirationScheduler().expirations.clear();
                model.expirationScheduler().reschedule();
                if (route == Route::expiry) {
                    ScreenshotItem due = model.items()[*model.indexOfItem(shotID)];
                    due.expiresAt = h.clock.now().addingSeconds(-1);
                    model.setItem(*model.indexOfItem(shotID), due);
                }
                const QByteArray ownBytes = readAll(shot.toLocalFile());
                placeAt(shot.toLocalFile(), atPath);
                const mode_t typeBefore = typeAt(shot.toLocalFile());
                const QByteArray bytesBefore = typeBefore == S_IFREG ? readAll(shot.toLocalFile()) : QByteArray();
                const QStringList trashBefore = trashNames();

                dispose(model, route, shotID, otherID);
                h.settle();

                const QString moved = folder.path + QStringLiteral("/Moved.png");
                if (atPath == AtPath::ownFile) {
                    EXPECT_EQ(typeAt(shot.toLocalFile()), 0u);
                    EXPECT_FALSE(model.indexOfItem(shotID));
                    // The Inbox's route deletes for good; a batch trashes the other screenshot too.
                    const qsizetype trashed = route == Route::inbox ? 0 : route == Route::batch ? 2 : 1;
                    EXPECT_EQ(trashNames().size(), trashBefore.size() + trashed);
                    continue;
                }
                // Whatever is at the path now is exactly as it was, and the screenshot, where it went, too.
                EXPECT_EQ(typeAt(shot.toLocalFile()), typeBefore);
                if (typeBefore == S_IFREG) {
                    EXPECT_EQ(readAll(shot.toLocalFile()), bytesBefore);
                }
                if (QFile::exists(moved)) {
                    EXPECT_EQ(readAll(moved), ownBytes);
                }
                EXPECT_FALSE(trashNames().contains(QStringLiteral("Shot.png")));
                if (route == Route::popup) {
                    ASSERT_TRUE(model.promptError());
                    EXPECT_EQ(model.promptError()->title, QStringLiteral("Screenshot Has Moved"));
                }
                if (route == Route::inbox) {
                    ASSERT_TRUE(model.inboxError());
                    EXPECT_EQ(model.inboxError()->title, QStringLiteral("Screenshot Has Moved"));
                }
                if (route == Route::batch) {
                    // The other screenshot of the list is the record's own: it goes.
                    EXPECT_FALSE(QFile::exists(other.toLocalFile()));
                    EXPECT_FALSE(model.indexOfItem(otherID));
                    ASSERT_TRUE(model.inboxError());
                    EXPECT_TRUE(model.inboxError()->message.startsWith(QStringLiteral("1 screenshot has moved")))
                        << model.inboxError()->message.toStdString();
                }

                // The refusal made the record look for its file. Asked again, it disposes of its own
                // file where it found it, or of nothing; never of what holds its old name.
                const auto again = model.indexOfItem(shotID);
                if (!again || (route == Route::expiry && model.items()[*again].state != ScreenshotItem::State::temporary))
                    continue;
                const QUrl followed = model.items()[*again].url;
                if (route == Route::expiry) {
                    ScreenshotItem due = model.items()[*again];
                    due.expiresAt = h.clock.now().addingSeconds(-1);
                    model.setItem(*again, due);
                }
                dispose(model, route, shotID, otherID);
                h.settle();
                EXPECT_EQ(typeAt(shot.toLocalFile()), typeBefore) << "second round";
                if (typeBefore == S_IFREG) {
                    EXPECT_EQ(readAll(shot.toLocalFile()), bytesBefore) << "second round";
                }
                EXPECT_FALSE(trashNames().contains(QStringLiteral("Shot.png"))) << "second round";
                if (followed.toLocalFile() == moved) {
                    // Found by its identity: now its own file goes.
                    EXPECT_FALSE(QFile::exists(moved)) << "second round";
                    EXPECT_FALSE(model.indexOfItem(shotID)) << "second round";
                } else if (QFile::exists(moved)) {
                    EXPECT_EQ(readAll(moved), ownBytes) << "second round";
                }
            }
            if (skippedVolume)
                break;
        }
    }
    if (skippedVolume)
        GTEST_SKIP() << "the table ran without a real ext4 volume: mounting one was refused";
}

} // namespace
} // namespace quillfern
