// Replacing a screenshot's image on real files: only the record's own regular file is ever
// replaced, its mode is kept, and a replacement killed at any step leaves the record a whole image
// at its path once the model starts again, with at most the old image in the Trash.

#include "imaging/ImageReplacement.h"
#include "model/AppModel.h"
#include "records/OperationError.h"
#include "services/LiveFileOperations.h"
#include "support/KillCampaign.h"
#include "support/LoopVolume.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RefusedWriteCalls.h"
#include "support/ScopedMount.h"
#include "support/ScreenshotFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;

constexpr char kStepVariable[] = "QUILLFERN_TEST_REPLACEMENT_KILL_STEP";
constexpr char kFileVariable[] = "QUILLFERN_TEST_REPLACEMENT_FILE";
constexpr char kRefusedVariable[] = "QUILLFERN_TEST_REPLACEMENT_NO_EXCHANGE";

int refuseExchange(int, const char*, const char*)
{
    errno = EINVAL;
    return -1;
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Every hidden name of ours: the replacement's files and journal, a write's temporary.
QStringList hiddenLeftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".quillfern-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// A volume without renameat2(RENAME_NOREPLACE) or hard links (exFAT or vfat through FUSE, some
// network file systems): both refused as those refuse them.
FileSystemCalls withoutNoReplaceOrLinks()
{
    FileSystemCalls calls = FileSystemCalls::live();
    calls.renameNoReplace = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
    };
    calls.link = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    return calls;
}

// The same volume for the Trash's info files: no unnamed temporaries, no rename without replacing,
// no links, so that an info file is copied into its name.
NoReplaceWriteCalls infoWritesWithoutNoReplaceOrLinks()
{
    return testing::writeCallsRefusing({true, true, true});
}

// Every file in the Trash, each with its info file.
struct TrashContents {
    QStringList files;
    int validInfos = 0;
    // The Path= of each info file, decoded; info files without their file.
    QStringList paths;
    QStringList orphanInfos;
    // Entries of no length: never a trashed image.
    int emptyFiles = 0;
    // Our own hidden names in the Trash's folders (a write's temporary).
    QStringList hidden;
};

TrashContents trashContents(const QString& home)
{
    TrashContents contents;
    QDirIterator trashes(home, {QStringLiteral("Trash"), QStringLiteral(".Trash-*")}, QDir::Dirs | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (trashes.hasNext()) {
        const QDir trash(trashes.next());
        const QStringList files = QDir(trash.filePath(QStringLiteral("files"))).entryList(QDir::Files | QDir::Hidden);
        for (const QString& file : files) {
            contents.files.append(file);
            if (QFileInfo(trash.filePath(QStringLiteral("files/") + file)).size() == 0)
                ++contents.emptyFiles;
            QFile info(trash.filePath(QStringLiteral("info/") + file + QStringLiteral(".trashinfo")));
            if (info.open(QIODevice::ReadOnly)) {
                const QByteArray text = info.readAll();
                if (text.startsWith("[Trash Info]") && text.contains("\nPath=") && text.contains("\nDeletionDate="))
                    ++contents.validInfos;
                const qsizetype start = text.indexOf("\nPath=") + 6;
                contents.paths.append(QString::fromUtf8(
                    QByteArray::fromPercentEncoding(text.mid(start, text.indexOf('\n', start) - start))));
            }
        }
        for (const char* part : {"files", "info"})
            contents.hidden += hiddenLeftovers(trash.filePath(QLatin1String(part)));
        const QStringList infos = QDir(trash.filePath(QStringLiteral("info"))).entryList(QDir::Files | QDir::Hidden);
        for (const QString& info : infos) {
            if (!files.contains(info.chopped(qsizetype(qstrlen(".trashinfo")))))
                contents.orphanInfos.append(info);
        }
    }
    return contents;
}

class ImageReplacementTest : public ::testing::Test {
protected:
    QUrl writeShot(mode_t mode = 0644)
    {
        const QUrl shot = folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::screenWithWindow());
        ::chmod(QFile::encodeName(shot.toLocalFile()).constData(), mode);
        return shot;
    }
    static ImageReplacementRequest request(const QUrl& shot, std::optional<FileIdentity> identity)
    {
        return ImageReplacementRequest{RecordBuilder::uuid(1), shot, ScreenshotFolder::screenWithWindow(), ScreenshotFolder::windowInScreen(),
                                       std::nullopt, std::move(identity)};
    }

    ScreenshotFolder folder;
    LiveFileOperations files;
};

// The replace route of the disposal rule: whatever stands at the record's path, only the
// record's own file is replaced; the rest is left as it was and refused.
TEST_F(ImageReplacementTest, OnlyTheRecordsOwnFileIsReplaced)
{
    enum class AtPath { own, anotherFile, directory, fifo };
    struct Case {
        const char* name;
        AtPath atPath;
        bool replaced;
    };
    const Case cases[] = {
        {"the record's own file", AtPath::own, true},
        {"another file under its name", AtPath::anotherFile, false},
        {"a folder", AtPath::directory, false},
        {"a FIFO", AtPath::fifo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl shot = writeShot();
        const std::optional<FileIdentity> identity = FileIdentity::fromUrl(shot);
        ASSERT_TRUE(identity);
        const QString path = shot.toLocalFile();
        if (c.atPath != AtPath::own) {
            // The record's file moved away; something else took its name.
            ASSERT_TRUE(QFile::rename(path, folder.url(QStringLiteral("Moved.png")).toLocalFile()));
            if (c.atPath == AtPath::anotherFile)
                folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(50, 40));
            if (c.atPath == AtPath::directory) {
                ASSERT_TRUE(QDir().mkdir(path));
            }
            if (c.atPath == AtPath::fifo) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            }
        }
        const QStringList trashBefore = trashContents(folder.home.path()).files;

        bool refused = false;
        try {
            replaceImageFile(request(shot, identity), files);
        } catch (const OperationError& error) {
            refused = true;
            EXPECT_EQ(error, OperationError::unreadable);
        }
        EXPECT_EQ(refused, !c.replaced);
        // A replacement leaves its journal to the caller, who removes it once the record is saved.
        if (c.replaced)
            removeReplacementJournal(replacementJournalPath(path, RecordBuilder::uuid(1)));
        EXPECT_TRUE(hiddenLeftovers(folder.path).isEmpty());
        const int trashed = int(trashContents(folder.home.path()).files.size() - trashBefore.size());
        EXPECT_EQ(trashed, c.replaced ? 1 : 0);
        switch (c.atPath) {
        case AtPath::own:
            EXPECT_EQ(QImage(path).size(), QSize(200, 100));
            break;
        case AtPath::anotherFile:
            EXPECT_EQ(QImage(path).size(), QSize(50, 40));
            break;
        case AtPath::directory:
            EXPECT_TRUE(QFileInfo(path).isDir());
            break;
        case AtPath::fifo:
            EXPECT_FALSE(QFileInfo(path).isFile());
            break;
        }

        QDir(path).removeRecursively();
        QFile::remove(path);
        QFile::remove(folder.url(QStringLiteral("Moved.png")).toLocalFile());
    }
}

// A picture saved over the screenshot after its image was read is no longer what the crop was made
// from: it stays, and the refusal names the change rather than a file that can't be read.
TEST_F(ImageReplacementTest, AFileChangedSinceItWasReadStaysAndIsNamedChanged)
{
    enum class Change { savedOverInPlace, renamedOverWhileWriting };
    for (const Change change : {Change::savedOverInPlace, Change::renamedOverWhileWriting}) {
        SCOPED_TRACE(change == Change::savedOverInPlace ? "saved over in place" : "renamed over while the crop was written");
        const QUrl shot = writeShot();
        const QString path = shot.toLocalFile();
        ImageReplacementRequest changed = request(shot, FileIdentity::fromUrl(shot));
        changed.expected = FileStamp::of(path);
        ASSERT_TRUE(changed.expected);
        ImageReplacementCalls calls;
        if (change == Change::savedOverInPlace) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ScreenshotFolder::picture(50, 40).save(&file, "PNG");
        } else {
            // Between the check and the swap, as an editor that saves beside the file and renames.
            calls.reached = [&](ReplacementStep step) {
                if (step != ReplacementStep::written)
                    return;
                const QUrl beside = folder.write(QStringLiteral("beside.png"), ScreenshotFolder::picture(50, 40));
                ASSERT_EQ(::rename(QFile::encodeName(beside.toLocalFile()).constData(), QFile::encodeName(path).constData()), 0);
            };
        }
        const QStringList trashBefore = trashContents(folder.home.path()).files;
        std::optional<OperationError> refused;
        try {
            replaceImageFile(changed, files, calls);
        } catch (const OperationError& error) {
            refused = error;
        }
        EXPECT_EQ(refused, OperationError::changedSinceRead);
        EXPECT_EQ(QImage(path).size(), QSize(50, 40)) << "the new picture stays";
        EXPECT_EQ(trashContents(folder.home.path()).files, trashBefore);
        EXPECT_TRUE(hiddenLeftovers(folder.path).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(replacementJournalPath(path, RecordBuilder::uuid(1))));
        QFile::remove(path);
    }
}

TEST_F(ImageReplacementTest, AReplacedPrivateScreenshotStaysPrivate)
{
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "swapped in" : "moved in");
        const QUrl shot = writeShot(0600);
        ImageReplacementCalls calls;
        if (!exchange)
            calls.exchange = &refuseExchange;
        replaceImageFile(request(shot, FileIdentity::fromUrl(shot)), files, calls);
        removeReplacementJournal(replacementJournalPath(shot.toLocalFile(), RecordBuilder::uuid(1)));
        EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(200, 100));
        EXPECT_EQ(modeOf(shot.toLocalFile()), mode_t(0600));
        QFile::remove(shot.toLocalFile());
    }
}

// Run as a program of its own by the test below: replaces the file and is killed at the step,
// or inside the rename that moves the old image into the Trash or the new one into place.
TEST(ImageReplacementChild, ReplacesUntilKilled)
{
    const QByteArray step = qgetenv(kStepVariable);
    if (step.isEmpty())
        GTEST_SKIP() << "run by ImageReplacementKillTest.AKillAtAnyStepLeavesTheRecordAWholeImage";
    const QUrl shot = QUrl::fromLocalFile(QString::fromLocal8Bit(qgetenv(kFileVariable)));
    ImageReplacementCalls calls;
    FileSystemCalls fileCalls = FileSystemCalls::live();
    NoReplaceWriteCalls writeCalls = NoReplaceWriteCalls::live();
    if (qEnvironmentVariableIsSet(kRefusedVariable)) {
        calls.exchange = &refuseExchange;
        fileCalls = withoutNoReplaceOrLinks();
        writeCalls = infoWritesWithoutNoReplaceOrLinks();
    }
    if (step.startsWith("info-write:")) {
        // Killed halfway through the nth write of the Trash's info file: its temporary, then,
        // where the volume makes the info file a copy, the copy under its name.
        const int killAt = step.mid(qsizetype(qstrlen("info-write:"))).toInt();
        writeCalls.write = [killAt, count = 0](int fd, const void* data, size_t size) mutable -> ssize_t {
            if (++count == killAt) {
                (void)::write(fd, data, size / 2);
                std::raise(SIGKILL);
            }
            return ::write(fd, data, size);
        };
    } else if (step == "info-named") {
        // A volume with renames that refuse to replace but no unnamed temporaries: killed as the
        // info file's temporary takes its name.
        writeCalls = testing::writeCallsRefusing({true, false, false});
        writeCalls.renameNoReplace = [](int, const char*, const char*) -> int {
            std::raise(SIGKILL);
            return -1;
        };
    } else if (step == "inside-restore") {
        // The new image cannot be moved in; the original is on its way back from the Trash.
        fileCalls.rename = [](const char* from, const char* to) {
            if (QByteArray(from).contains("/.quillfern-replacing-")) {
                errno = EIO;
                return -1;
            }
            if (QByteArray(from).contains("/files/"))
                std::raise(SIGKILL);
            return ::rename(from, to);
        };
    } else if (step == "into-trash" || step == "into-place") {
        const bool intoTrash = step == "into-trash";
        fileCalls.rename = [intoTrash](const char* from, const char* to) {
            const QByteArray target(to);
            if ((target.contains("Trash") && target.contains("/files/")) == intoTrash)
                std::raise(SIGKILL);
            return ::rename(from, to);
        };
    } else if (step.startsWith("random:")) {
        // Killed at the nth call to the file system of any layer below the replacement, before
        // the call or right after it took effect; one past the last call lets it finish.
        const testing::KillSwitch kill(step.mid(qsizetype(qstrlen("random:"))).toInt());
        kill.arm();
        fileCalls = kill.wrap(fileCalls);
        writeCalls = kill.wrap(writeCalls);
        calls.exchange = kill.exchange();
        calls.reached = kill.reached<ReplacementStep>();
    } else {
        const int killAt = step.toInt();
        calls.reached = [killAt](ReplacementStep reached) {
            if (int(reached) == killAt)
                std::raise(SIGKILL);
        };
    }
    LiveFileOperations files(fileCalls, writeCalls);
    replaceImageFile(ImageReplacementRequest{RecordBuilder::uuid(1), shot, ScreenshotFolder::screenWithWindow(),
                                             ScreenshotFolder::windowInScreen(), std::nullopt, FileIdentity::fromUrl(shot)},
                     files, calls);
    // Past its last call: the replacement ended, its journal left for the caller's save.
    if (!step.startsWith("random:"))
        ADD_FAILURE() << "not killed";
}

// On the home volume the home Trash takes the old image; on a volume of its own (a tmpfs or an
// ext4 loop device mounted on the watched folder) the volume's own Trash does, with paths from the
// volume's top.
class ImageReplacementKillTest : public ImageReplacementTest {
protected:
    void killAtEveryStep(bool ownVolume);
    // Replaces the image of `shot` in a program of its own, killed at `step`; true when it was
    // killed, false when it ran to its end (a random point past its last call).
    static bool killReplacing(const QUrl& shot, const QString& step, bool exchangeRefused = false)
    {
        QHash<QString, QString> variables{{QString::fromLatin1(kStepVariable), step},
                                          {QString::fromLatin1(kFileVariable), shot.toLocalFile()}};
        if (exchangeRefused)
            variables.insert(QString::fromLatin1(kRefusedVariable), QStringLiteral("1"));
        const testing::ChildEnd end =
            testing::runUntilKilled(QStringLiteral("ImageReplacementChild.ReplacesUntilKilled"), variables);
        EXPECT_TRUE(end.killed || step.startsWith(QStringLiteral("random:"))) << end.output;
        return end.killed;
    }
};

TEST_F(ImageReplacementKillTest, AKillAtAnyStepLeavesTheRecordAWholeImage)
{
    killAtEveryStep(false);
}

TEST_F(ImageReplacementKillTest, AKillAtAnyStepOnAVolumeOfItsOwnLeavesTheRecordAWholeImage)
{
    const testing::ScopedMount volume = testing::ScopedMount::tmpfs(folder.path);
    if (!volume.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << volume.error().toStdString();
    killAtEveryStep(true);
}

TEST_F(ImageReplacementKillTest, AKillAtAnyStepOnAnExt4VolumeLeavesTheRecordAWholeImage)
{
    const testing::LoopVolume volume(folder.path);
    if (!volume.mounted())
        GTEST_SKIP() << "an ext4 volume cannot be mounted here: " << volume.refusal().toStdString();
    killAtEveryStep(true);
}

void ImageReplacementKillTest::killAtEveryStep(bool ownVolume)
{
    struct Case {
        const char* name;
        QString step;
        // A volume that swaps no names, renames nothing without replacing and makes no links.
        bool exchangeRefused;
    };
    const auto at = [](ReplacementStep step) { return QString::number(int(step)); };
    const Case cases[] = {
        {"journaled", at(ReplacementStep::journaled), false},
        {"written", at(ReplacementStep::written), false},
        {"swapped", at(ReplacementStep::exchanged), false},
        {"old image trashed", at(ReplacementStep::trashed), false},
        {"journaled, no exchange", at(ReplacementStep::journaled), true},
        {"written, no exchange", at(ReplacementStep::written), true},
        {"moving the original into the Trash, no exchange", QStringLiteral("into-trash"), true},
        {"old image trashed, path empty", at(ReplacementStep::trashed), true},
        {"moving the new image over its stand-in, no exchange", QStringLiteral("into-place"), true},
        {"writing the Trash's info file", QStringLiteral("info-write:1"), false},
        {"writing the Trash's info file, no exchange", QStringLiteral("info-write:1"), true},
        {"naming the Trash's info file", QStringLiteral("info-named"), false},
        {"copying the Trash's info file into its name, no exchange", QStringLiteral("info-write:2"), true},
        {"restoring the original after a failed move-in, no exchange", QStringLiteral("inside-restore"), true},
    };
    const QUuid id = RecordBuilder::uuid(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl shot = writeShot(0600);
        const FileIdentity identity = *FileIdentity::fromUrl(shot);
        const int trashBefore = int(trashContents(folder.home.path()).files.size());

        killReplacing(shot, c.step, c.exchangeRefused);

        // The program starts again on what the disk holds, the record as it was saved before.
        ModelHarness h;
        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(identity)});
        AppModel& model = folder.startModel(h, [&c](AppModelDependencies& d) {
            if (c.exchangeRefused) {
                d.exchangeNames = &refuseExchange;
                d.fileOperations =
                    std::make_shared<LiveFileOperations>(withoutNoReplaceOrLinks(), infoWritesWithoutNoReplaceOrLinks());
            }
        });
        ASSERT_TRUE(model.indexOfItem(id));
        const ScreenshotItem& record = model.items()[*model.indexOfItem(id)];
        EXPECT_EQ(record.url, shot);
        const QImage image(shot.toLocalFile());
        EXPECT_TRUE(image.size() == QSize(320, 200) || image.size() == QSize(200, 100)) << image.size().width();
        // The record is bound to the file at its path, whichever image that is.
        EXPECT_EQ(record.fileIdentity, FileIdentity::fromUrl(shot));
        EXPECT_TRUE(hiddenLeftovers(folder.path).isEmpty()) << hiddenLeftovers(folder.path).join(u' ').toStdString();
        const TrashContents trash = trashContents(folder.home.path());
        const int trashed = int(trash.files.size()) - trashBefore;
        EXPECT_LE(trashed, 1);
        EXPECT_EQ(trash.validInfos, int(trash.files.size()));
        EXPECT_EQ(trash.emptyFiles, 0);
        EXPECT_TRUE(trash.orphanInfos.isEmpty()) << trash.orphanInfos.join(u' ').toStdString();
        EXPECT_TRUE(trash.hidden.isEmpty()) << trash.hidden.join(u' ').toStdString();
        // What left the path is the old image, never the new one, and the Trash knows it as itself.
        EXPECT_EQ(trashed == 1, image.size() == QSize(200, 100));
        if (trashed == 1) {
            EXPECT_TRUE(trash.files.last().startsWith(QStringLiteral("Shot"))) << trash.files.last().toStdString();
            EXPECT_EQ(trash.paths.last(), ownVolume ? QStringLiteral("Shot.png") : shot.toLocalFile());
        }
        h.model.reset();
        QFile::remove(shot.toLocalFile());
    }
}

// A kill while the screenshot of a record lies in a subfolder of the watched folder, or in a
// folder of its own after Move and Rename: the next start finds the record's journal beside it and
// settles the replacement there as it does at the top of the folder.
TEST_F(ImageReplacementKillTest, AKillBelowOrOutsideTheWatchedFolderIsSettledWithItsRecord)
{
    struct Case {
        const char* name;
        ReplacementStep step;
        bool outside;
    };
    const Case cases[] = {
        {"journaled, in a subfolder", ReplacementStep::journaled, false},
        {"written, in a subfolder", ReplacementStep::written, false},
        {"swapped, in a subfolder", ReplacementStep::exchanged, false},
        {"old image trashed, in a subfolder", ReplacementStep::trashed, false},
        {"swapped, outside the watched folder", ReplacementStep::exchanged, true},
        {"old image trashed, outside the watched folder", ReplacementStep::trashed, true},
    };
    const QUuid id = RecordBuilder::uuid(1);
    const QString subfolder = folder.path + QStringLiteral("/Receipts");
    const QString outside = QDir(folder.home.path()).canonicalPath() + QStringLiteral("/Documents");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString where = c.outside ? outside : subfolder;
        ASSERT_TRUE(QDir().mkpath(where));
        const QUrl shot = QUrl::fromLocalFile(where + QStringLiteral("/Shot.png"));
        ASSERT_TRUE(ScreenshotFolder::screenWithWindow().save(shot.toLocalFile()));
        const FileIdentity identity = *FileIdentity::fromUrl(shot);
        const int trashBefore = int(trashContents(folder.home.path()).files.size());
        killReplacing(shot, QString::number(int(c.step)));

        ModelHarness h;
        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(identity)});
        AppModel& model = folder.startModel(h);
        ASSERT_TRUE(model.indexOfItem(id));
        const ScreenshotItem& record = model.items()[*model.indexOfItem(id)];
        EXPECT_EQ(record.url, shot);
        const QImage image(shot.toLocalFile());
        EXPECT_TRUE(image.size() == QSize(320, 200) || image.size() == QSize(200, 100)) << image.size().width();
        EXPECT_EQ(record.fileIdentity, FileIdentity::fromUrl(shot));
        EXPECT_TRUE(hiddenLeftovers(where).isEmpty()) << hiddenLeftovers(where).join(u' ').toStdString();
        const int trashed = int(trashContents(folder.home.path()).files.size()) - trashBefore;
        // What left the path is the old image, never the new one.
        EXPECT_EQ(trashed == 1, image.size() == QSize(200, 100));
        EXPECT_LE(trashed, 1);
        h.model.reset();
        QFile::remove(shot.toLocalFile());
    }
}

// Kills at random points of a replacement on an ext4 volume with its own Trash: after each, a start
// leaves the screenshot with exactly one record, bound to the file at its path, and nothing of ours
// in the folder or the Trash. QUILLFERN_TEST_KILL_CAMPAIGN sets the number of kills (24 by
// default) and QUILLFERN_TEST_KILL_SEED the seed; the tally is printed.
TEST_F(ImageReplacementKillTest, KillsAtRandomPointsOnAnExt4VolumeLeaveOneRecordPerScreenshot)
{
    const testing::LoopVolume volume(folder.path);
    if (!volume.mounted())
        GTEST_SKIP() << "an ext4 volume cannot be mounted here: " << volume.refusal().toStdString();
    const testing::KillCampaignSize size = testing::KillCampaignSize::fromEnvironment(24, 47);
    const int rounds = size.rounds;
    const quint32 seed = size.seed;
    QRandomGenerator random(seed);
    const QUuid id = RecordBuilder::uuid(1);
    int killed = 0;
    int finished = 0;
    int kept = 0;
    int replaced = 0;
    for (int round = 0; round < rounds; ++round) {
        const int point = random.bounded(14);
        SCOPED_TRACE(QStringLiteral("round %1, point %2").arg(round).arg(point).toStdString());
        const QUrl shot = writeShot(0600);
        const FileIdentity identity = *FileIdentity::fromUrl(shot);
        (killReplacing(shot, QStringLiteral("random:%1").arg(point)) ? killed : finished) += 1;

        ModelHarness h;
        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(identity)});
        AppModel& model = folder.startModel(h);
        const QStringList images = QDir(folder.path).entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(images, QStringList{QStringLiteral("Shot.png")});
        ASSERT_EQ(model.items().size(), 1u);
        const ScreenshotItem& record = model.items().front();
        EXPECT_EQ(record.id, id);
        EXPECT_EQ(record.url, shot);
        EXPECT_EQ(record.fileIdentity, FileIdentity::fromUrl(shot));
        const QImage image(shot.toLocalFile());
        (image.size() == QSize(200, 100) ? replaced : kept) += 1;
        EXPECT_TRUE(image.size() == QSize(320, 200) || image.size() == QSize(200, 100)) << image.size().width();
        EXPECT_TRUE(hiddenLeftovers(folder.path).isEmpty()) << hiddenLeftovers(folder.path).join(u' ').toStdString();
        const TrashContents trash = trashContents(folder.home.path());
        EXPECT_EQ(trash.validInfos, int(trash.files.size()));
        EXPECT_EQ(trash.emptyFiles, 0);
        EXPECT_TRUE(trash.orphanInfos.isEmpty()) << trash.orphanInfos.join(u' ').toStdString();
        EXPECT_TRUE(trash.hidden.isEmpty()) << trash.hidden.join(u' ').toStdString();
        h.model.reset();
        QFile::remove(shot.toLocalFile());
        if (HasFatalFailure())
            return;
    }
    std::cout << "kill campaign (seed " << seed << "): " << rounds << " rounds, " << killed << " killed, " << finished
              << " ran to the end; " << replaced << " new images, " << kept << " originals kept\n";
}

// Replace Original, then Restore from the Trash as a file manager does it (files/X back to its
// Path=, the info file removed), then a new start: the original is back under its own name, the
// crop is where the person put it, and nothing was deleted.
TEST_F(ImageReplacementTest, ARestoreFromTheTrashPutsTheOriginalBackUnderItsName)
{
    const QUuid id = RecordBuilder::uuid(1);
    const QUrl shot = writeShot();
    const QByteArray originalBytes = [&] {
        QFile file(shot.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    std::vector<ScreenshotItem> saved;
    {
        ModelHarness h;
        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(*FileIdentity::fromUrl(shot))});
        AppModel& model = folder.startModel(h);
        const ScreenshotItem snapshot = model.items()[*model.indexOfItem(id)];
        h.finish(model.replaceImage(snapshot, ScreenshotFolder::screenWithWindow(), ScreenshotFolder::windowInScreen()));
        EXPECT_TRUE(hiddenLeftovers(folder.path).isEmpty()) << hiddenLeftovers(folder.path).join(u' ').toStdString();
        saved = model.items();
    }
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    ASSERT_EQ(ScreenshotFolder::trashNames(), QStringList{QStringLiteral("Shot.png")});
    QFile info(trash + QStringLiteral("/info/Shot.png.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("\nPath=" + shot.toLocalFile().toUtf8().toPercentEncoding("/") + '\n'));
    info.close();

    // The crop holds the name: the person keeps it under another one, and restores the original.
    const QString crop = folder.url(QStringLiteral("Shot cropped.png")).toLocalFile();
    ASSERT_TRUE(QFile::rename(shot.toLocalFile(), crop));
    ASSERT_TRUE(QFile::rename(trash + QStringLiteral("/files/Shot.png"), shot.toLocalFile()));
    ASSERT_TRUE(QFile::remove(trash + QStringLiteral("/info/Shot.png.trashinfo")));

    ModelHarness h;
    h.records.writeRecords(saved);
    folder.startModel(h);
    QFile restored(shot.toLocalFile());
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), originalBytes);
    EXPECT_EQ(QImage(crop).size(), QSize(200, 100));
    EXPECT_TRUE(ScreenshotFolder::trashNames().isEmpty());
    EXPECT_TRUE(hiddenLeftovers(folder.path).isEmpty());
}

// A start settles each leftover with the record whose id it carries, and no other: with two
// records missing their files at once, a planted look-alike and a replacement's file whose journal
// is gone, no file moves to another record's path and nothing is deleted that was not ours.
TEST_F(ImageReplacementTest, AStartSettlesEachLeftoverWithItsOwnRecordOnly)
{
    const QUuid cutShort = RecordBuilder::uuid(1);
    const QUuid missingA = RecordBuilder::uuid(2);
    const QUuid missingB = RecordBuilder::uuid(3);
    const QUuid unjournaled = RecordBuilder::uuid(4);
    const auto hiddenOf = [&](const QUuid& id, const QString& extension) {
        return QStringLiteral(".quillfern-replacing-") + id.toString(QUuid::WithoutBraces).toUpper() + extension;
    };
    // Record 1: its original went to the Trash, the start-up must move its new image in.
    const QUrl shot = folder.url(QStringLiteral("Shot.png"));
    const FileIdentity gone{QStringLiteral("volume"), 1, std::nullopt, 10};
    folder.write(hiddenOf(cutShort, QStringLiteral(".png")), ScreenshotFolder::picture(200, 100));
    QFile(folder.path + QLatin1Char('/') + hiddenOf(cutShort, QString())).open(QIODevice::WriteOnly);
    // Records 2 and 3: their files were deleted while the program was off.
    const QUrl a = folder.url(QStringLiteral("A.png"));
    const QUrl b = folder.url(QStringLiteral("B.png"));
    // Record 4: a file of its name but no journal; and a planted name of no record.
    const QUrl four = folder.write(QStringLiteral("Four.png"), ScreenshotFolder::picture(30, 30));
    folder.write(hiddenOf(unjournaled, QStringLiteral(".png")), ScreenshotFolder::picture(40, 40));
    folder.write(QStringLiteral(".quillfern-replacing-0000.png"), ScreenshotFolder::picture(50, 50));
    // Record 5: a case-only rename cut short in its hidden name; and one of no record.
    const QUuid renaming = RecordBuilder::uuid(5);
    const QUrl caseShot = folder.url(QStringLiteral("Case.png"));
    ScreenshotFolder::picture(60, 60).save(
        folder.url(QStringLiteral(".quillfern-renaming-") + renaming.toString(QUuid::WithoutBraces).toUpper()).toLocalFile(),
        "PNG");
    ScreenshotFolder::picture(70, 70).save(
        folder.url(QStringLiteral(".quillfern-renaming-0f8fad5bd9cb469fa16570867728950e")).toLocalFile(), "PNG");

    ModelHarness h;
    h.records.writeRecords({RecordBuilder().id(cutShort).url(shot).fileIdentity(gone),
                            RecordBuilder().id(missingA).url(a), RecordBuilder().id(missingB).url(b),
                            RecordBuilder().id(unjournaled).url(four).fileIdentity(*FileIdentity::fromUrl(four)),
                            RecordBuilder().id(renaming).url(caseShot)});
    AppModel& model = folder.startModel(h);

    EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(200, 100));
    ASSERT_TRUE(model.indexOfItem(cutShort));
    EXPECT_EQ(model.items()[*model.indexOfItem(cutShort)].fileIdentity, FileIdentity::fromUrl(shot));
    EXPECT_FALSE(QFileInfo::exists(a.toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(b.toLocalFile()));
    EXPECT_EQ(QImage(four.toLocalFile()).size(), QSize(30, 30));
    EXPECT_EQ(QImage(caseShot.toLocalFile()).size(), QSize(60, 60));
    ASSERT_TRUE(model.indexOfItem(renaming));
    EXPECT_EQ(model.items()[*model.indexOfItem(renaming)].url, caseShot);
    EXPECT_TRUE(hiddenLeftovers(folder.path).isEmpty()) << hiddenLeftovers(folder.path).join(u' ').toStdString();
    // Kept in the Trash under names the person can see, and restored there.
    const TrashContents trash = trashContents(folder.home.path());
    QStringList trashed = trash.files;
    trashed.sort();
    EXPECT_EQ(trashed, (QStringList{QStringLiteral("quillfern-renaming-0f8fad5bd9cb469fa16570867728950e"),
                                    QStringLiteral("quillfern-replacing-0000.png"),
                                    hiddenOf(unjournaled, QStringLiteral(".png")).mid(1)}));
    for (const QString& path : trash.paths)
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith(QLatin1Char('.'))) << path.toStdString();
}

} // namespace
} // namespace quillfern
