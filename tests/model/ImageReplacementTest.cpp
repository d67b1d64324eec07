// Replacing a screenshot's image on real files: only the record's own regular file is ever
// replaced, its mode is kept, and a replacement killed at any step leaves the record a whole image
// at its path once the model starts again, with at most the old image in the Trash.

#include "imaging/ImageReplacement.h"
#include "model/AppModel.h"
#include "records/OperationError.h"
#include "services/LiveFileOperations.h"
#include "support/LastGuard.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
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

QStringList hiddenLeftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".quillfern-replacing-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Every file in the Trash, each with its info file.
struct TrashContents {
    QStringList files;
    int validInfos = 0;
};

TrashContents trashContents(const QString& home)
{
    TrashContents contents;
    QDirIterator trashes(home, {QStringLiteral("Trash")}, QDir::Dirs | QDir::Hidden, QDirIterator::Subdirectories);
    while (trashes.hasNext()) {
        const QDir trash(trashes.next());
        const QStringList files = QDir(trash.filePath(QStringLiteral("files"))).entryList(QDir::Files | QDir::Hidden);
        for (const QString& file : files) {
            contents.files.append(file);
            QFile info(trash.filePath(QStringLiteral("info/") + file + QStringLiteral(".trashinfo")));
            if (info.open(QIODevice::ReadOnly)) {
                const QByteArray text = info.readAll();
                if (text.startsWith("[Trash Info]") && text.contains("\nPath=") && text.contains("\nDeletionDate="))
                    ++contents.validInfos;
            }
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
        return ImageReplacementRequest{shot, ScreenshotFolder::screenWithWindow(), ScreenshotFolder::windowInScreen(),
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

TEST_F(ImageReplacementTest, AReplacedPrivateScreenshotStaysPrivate)
{
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "swapped in" : "moved in");
        const QUrl shot = writeShot(0600);
        ImageReplacementCalls calls;
        if (!exchange)
            calls.exchange = &refuseExchange;
        replaceImageFile(request(shot, FileIdentity::fromUrl(shot)), files, calls);
        EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(200, 100));
        EXPECT_EQ(modeOf(shot.toLocalFile()), mode_t(0600));
        QFile::remove(shot.toLocalFile());
    }
}

// Run as a program of its own by the test below: replaces the file and is killed at the step.
TEST(ImageReplacementChild, ReplacesUntilKilled)
{
    const QByteArray step = qgetenv(kStepVariable);
    if (step.isEmpty())
        GTEST_SKIP() << "run by ImageReplacementTest.AKillAtAnyStepLeavesTheRecordAWholeImage";
    const QUrl shot = QUrl::fromLocalFile(QString::fromLocal8Bit(qgetenv(kFileVariable)));
    ImageReplacementCalls calls;
    if (qEnvironmentVariableIsSet(kRefusedVariable))
        calls.exchange = &refuseExchange;
    const int killAt = step.toInt();
    calls.reached = [killAt](ReplacementStep reached) {
        if (int(reached) == killAt)
            std::raise(SIGKILL);
    };
    LiveFileOperations files;
    replaceImageFile(ImageReplacementRequest{shot, ScreenshotFolder::screenWithWindow(), ScreenshotFolder::windowInScreen(),
                                             std::nullopt, FileIdentity::fromUrl(shot)},
                     files, calls);
    ADD_FAILURE() << "not killed";
}

TEST_F(ImageReplacementTest, AKillAtAnyStepLeavesTheRecordAWholeImage)
{
    struct Case {
        const char* name;
        ReplacementStep step;
        bool exchangeRefused;
    };
    const Case cases[] = {
        {"written", ReplacementStep::written, false},
        {"swapped", ReplacementStep::exchanged, false},
        {"old image trashed", ReplacementStep::trashed, false},
        {"written, no exchange", ReplacementStep::written, true},
        {"old image trashed, path empty", ReplacementStep::trashed, true},
    };
    const QUuid id = RecordBuilder::uuid(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl shot = writeShot(0600);
        const FileIdentity identity = *FileIdentity::fromUrl(shot);
        const int trashBefore = int(trashContents(folder.home.path()).files.size());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kStepVariable), QString::number(int(c.step)));
        environment.insert(QString::fromLatin1(kFileVariable), shot.toLocalFile());
        if (c.exchangeRefused)
            environment.insert(QString::fromLatin1(kRefusedVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ImageReplacementChild.ReplacesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(testing::kLastGuardMs));
        ASSERT_TRUE(child.waitForFinished(testing::kChildRunGuardMs));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

        // The program starts again on what the disk holds, the record as it was saved before.
        ModelHarness h;
        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(identity)});
        AppModel& model = folder.startModel(h, [&c](AppModelDependencies& d) {
            if (c.exchangeRefused)
                d.exchangeNames = &refuseExchange;
        });
        ASSERT_TRUE(model.indexOfItem(id));
        const ScreenshotItem& record = model.items()[*model.indexOfItem(id)];
        EXPECT_EQ(record.url, shot);
        const QImage image(shot.toLocalFile());
        EXPECT_TRUE(image.size() == QSize(320, 200) || image.size() == QSize(200, 100)) << image.size().width();
        EXPECT_TRUE(hiddenLeftovers(folder.path).isEmpty()) << hiddenLeftovers(folder.path).join(u' ').toStdString();
        const TrashContents trash = trashContents(folder.home.path());
        const int trashed = int(trash.files.size()) - trashBefore;
        EXPECT_LE(trashed, 1);
        EXPECT_EQ(trash.validInfos, int(trash.files.size()));
        // What left the path is the old image, never the new one.
        EXPECT_EQ(trashed == 1, image.size() == QSize(200, 100));
        h.model.reset();
        QFile::remove(shot.toLocalFile());
    }
}

} // namespace
} // namespace quillfern
