// Kill campaigns on real volumes: Replace Original, an Inbox rename, Move and Rename, Move to Trash
// and a Temporary's expiry, each run by the model as the program wires it and killed at random
// points. After each kill the program starts again on the same files and looks at every record;
// then every screenshot in the folder has exactly one record, every record is bound to its own
// file or shown as unavailable, nothing of ours is left in the folder or the Trash, no screenshot
// is lost, and the Trash holds only what the person decided to trash.
// By default a step of a few calls is killed at each of its points and a longer one at 3 random
// points; QUILLFERN_TEST_KILL_CAMPAIGN sets the number of random kills per step and volume instead,
// QUILLFERN_TEST_KILL_SEED the seed; each campaign prints its tally. Where one kill's state needs a
// closer look, it is also made by hand on the same fixture.

#include "model/AppModel.h"

#include "imaging/ImageReplacement.h"
#include "services/LiveFileOperations.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FuseStickVolume.h"
#include "support/KillCampaign.h"
#include "support/LoopVolume.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <variant>

namespace quillfern {
namespace {

using testing::KillSwitch;
using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using State = ScreenshotItem::State;
using namespace std::chrono_literals;

constexpr char kOperationVariable[] = "QUILLFERN_TEST_KILL_OPERATION";
constexpr char kPointVariable[] = "QUILLFERN_TEST_KILL_POINT";
constexpr char kFolderVariable[] = "QUILLFERN_TEST_KILL_FOLDER";
constexpr char kRecordsVariable[] = "QUILLFERN_TEST_KILL_RECORDS";
constexpr char kDestinationVariable[] = "QUILLFERN_TEST_KILL_DESTINATION";

enum class Operation { replace, inboxRename, moveIntoSubfolder, moveOutOfFolder, moveToTrash, expiry, replaceInSubfolder, moveOutOfSubfolder, trashInSubfolder, expiryInSubfolder };
enum class Volume { ext4, exfat };

const char* nameOf(Operation operation)
{
    switch (operation) {
    case Operation::replace:
        return "replace";
    case Operation::inboxRename:
        return "inboxRename";
    case Operation::moveIntoSubfolder:
        return "moveIntoSubfolder";
    case Operation::moveOutOfFolder:
        return "moveOutOfFolder";
    case Operation::moveToTrash:
        return "moveToTrash";
    case Operation::expiry:
        return "expiry";
    case Operation::replaceInSubfolder:
        return "replaceInSubfolder";
    case Operation::moveOutOfSubfolder:
        return "moveOutOfSubfolder";
    case Operation::trashInSubfolder:
        return "trashInSubfolder";
    case Operation::expiryInSubfolder:
        return "expiryInSubfolder";
    }
    return "";
}

// The person decided to trash the target's file (or its old image): nothing else may reach the Trash.
bool trashesTarget(Operation operation)
{
    return operation == Operation::replace || operation == Operation::replaceInSubfolder || operation == Operation::moveToTrash
        || operation == Operation::expiry || operation == Operation::trashInSubfolder || operation == Operation::expiryInSubfolder;
}

// The steps whose target is in a subfolder of the watched folder rather than at its top.
bool targetsSubfolder(Operation operation)
{
    return operation == Operation::replaceInSubfolder || operation == Operation::moveOutOfSubfolder
        || operation == Operation::trashInSubfolder || operation == Operation::expiryInSubfolder;
}

// The steps that move the target out of the watched folder, to another file system.
bool movesOut(Operation operation)
{
    return operation == Operation::moveOutOfFolder || operation == Operation::moveOutOfSubfolder;
}

// Three screenshots, told apart by their sizes: the step's target and two that stand by. The
// target is the screen with its window, which Replace Original crops to the window.
const QSize kTarget(320, 200);
const QSize kCrop(200, 100);
const QSize kBystanderB(300, 180);
const QSize kBystanderC(280, 160);
const QUuid kTargetId = RecordBuilder::uuid(1);

// Starts the model watching `folder` as the program is wired on this system's files: the live
// moves and Trash, identities, bookmarks and probes, the record file at `records`; with `kill`,
// every call below the model counts towards its point.
AppModel& startOn(ModelHarness& h, const QString& folder, const QString& records, const KillSwitch* kill)
{
    h.recordPath = records;
    h.watchFolderStore->folder = QUrl::fromLocalFile(folder);
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    AppModelDependencies d = h.diskDependencies(std::make_shared<LiveSecurityScopeAccess>());
    if (kill) {
        d.fileOperations =
            std::make_shared<LiveFileOperations>(kill->wrap(FileSystemCalls::live()), kill->wrap(NoReplaceWriteCalls::live()));
        d.exchangeNames = kill->exchange();
        d.replacementReached = kill->reached<ReplacementStep>();
    } else {
        d.fileOperations = std::make_shared<LiveFileOperations>();
    }
    AppModel& model = h.make(std::move(d));
    model.start();
    h.settle();
    return model;
}

// Run as a program of its own by the campaigns below: starts the model on the folder and the
// record file they prepared, runs the step and is killed at the point, or runs to its end and
// says how many calls it made.
TEST(AppModelKillChild, RunsTheStepUntilKilled)
{
    const QByteArray operation = qgetenv(kOperationVariable);
    if (operation.isEmpty())
        GTEST_SKIP() << "run by the kill campaigns of AppModelKillCampaignTest";
    const KillSwitch kill(qEnvironmentVariableIntValue(kPointVariable));
    ModelHarness h;
    testing::KillingRunner writes(h.immediateWrites, kill);
    h.recordsWriter = &writes;
    h.savePanel->answer = QUrl::fromLocalFile(qEnvironmentVariable(kDestinationVariable));
    AppModel& model = startOn(h, qEnvironmentVariable(kFolderVariable), qEnvironmentVariable(kRecordsVariable), &kill);
    const std::optional<std::size_t> index = model.indexOfItem(kTargetId);
    ASSERT_TRUE(index);
    const ScreenshotItem target = model.items()[*index];

    kill.arm();
    if (operation == nameOf(Operation::replace) || operation == nameOf(Operation::replaceInSubfolder)) {
        h.finish(model.replaceImage(target, QImage(target.url.toLocalFile()), ScreenshotFolder::windowInScreen()));
    } else if (operation == nameOf(Operation::inboxRename)) {
        model.renameItem(kTargetId, QStringLiteral("Receipt"), AppModel::ErrorScope::inbox,
                         [](bool kept) { EXPECT_TRUE(kept); });
    } else if (operation == nameOf(Operation::moveIntoSubfolder) || operation == nameOf(Operation::moveOutOfFolder)
               || operation == nameOf(Operation::moveOutOfSubfolder)) {
        model.moveAndRename(kTargetId);
    } else if (operation == nameOf(Operation::moveToTrash) || operation == nameOf(Operation::trashInSubfolder)) {
        model.moveToTrash(target, AppModel::ErrorScope::inbox, AppModel::DisposalReason::chosen);
    } else if (operation == nameOf(Operation::expiry) || operation == nameOf(Operation::expiryInSubfolder)) {
        h.loop.advance(11s);
    }
    h.settle();
    // The program runs on: a delayed save comes, as it would.
    h.loop.advance(2s);
    h.settle();
    EXPECT_FALSE(model.inboxError()) << model.inboxError()->message.toStdString();
    testing::reportKillCampaignCalls(kill);
}

struct CampaignCase {
    Volume volume;
    Operation operation;
};

std::string caseName(const ::testing::TestParamInfo<CampaignCase>& info)
{
    return std::string(info.param.volume == Volume::ext4 ? "Ext4" : "Exfat") + "_" + nameOf(info.param.operation);
}

// What one campaign saw after its kills.
struct Tally {
    int killed = 0;
    int finished = 0;
    // The step took effect (the file renamed, moved, trashed or replaced) or it did not.
    int done = 0;
    int undone = 0;
    // Records shown as unavailable after the start.
    int unavailable = 0;
    // Move and Rename to another file system, killed after the copy got its name and before the
    // original went: a whole copy without a record at the destination, beside the original that
    // keeps its record. Nothing proves the copy ours to remove rather than the person's.
    int copiesBesideTheOriginal = 0;
};

class AppModelKillCampaignTest : public ::testing::TestWithParam<CampaignCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(recordsFolder.isValid());
        if (GetParam().volume == Volume::ext4) {
            auto volume = std::make_unique<testing::LoopVolume>(folder.path);
            if (!volume->mounted())
                GTEST_SKIP() << "an ext4 volume cannot be mounted here: " << volume->refusal().toStdString();
            mounted = std::move(volume);
        } else {
            auto volume = std::make_unique<testing::ExfatFuseStick>(folder.path);
            if (!volume->mounted())
                GTEST_SKIP() << "an exFAT stick cannot be mounted here: " << volume->refusal().toStdString();
            mounted = std::move(volume);
        }
    }

    QString records() const { return recordsFolder.filePath(QStringLiteral("screenshots.json")); }
    QString trashHome() const { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"); }
    QString destination() const
    {
        return movesOut(GetParam().operation) ? outside + QStringLiteral("/Receipt.png")
                                              : folder.path + QStringLiteral("/Receipts/Receipt.png");
    }
    // Where the step's screenshot is before the step.
    QString target() const
    {
        return folder.path + (targetsSubfolder(GetParam().operation) ? QStringLiteral("/Old/Shot A.png") : QStringLiteral("/Shot A.png"));
    }

    // The folder, the Trash and the record file as they were before any step: three screenshots,
    // each with its record.
    void prepare();
    // Runs the step in a program of its own, killed at `point`.
    testing::ChildEnd run(int point)
    {
        return testing::runUntilKilled(QStringLiteral("AppModelKillChild.RunsTheStepUntilKilled"),
                                       {{QString::fromLatin1(kOperationVariable), QString::fromLatin1(nameOf(GetParam().operation))},
                                        {QString::fromLatin1(kPointVariable), QString::number(point)},
                                        {QString::fromLatin1(kFolderVariable), folder.path},
                                        {QString::fromLatin1(kRecordsVariable), records()},
                                        {QString::fromLatin1(kDestinationVariable), destination()}});
    }
    // Starts the program again on what the disk holds and checks it; counts the outcome.
    void checkAfterStart(Tally& tally);

    ScreenshotFolder folder;
    std::variant<std::monostate, std::unique_ptr<testing::LoopVolume>, std::unique_ptr<testing::ExfatFuseStick>> mounted;
    QTemporaryDir recordsFolder;
    const QString outside = QDir(folder.home.path()).canonicalPath() + QStringLiteral("/Documents");
};

void removeEverythingIn(const QString& path)
{
    const QDir dir(path);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QStringLiteral("lost+found"))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void AppModelKillCampaignTest::prepare()
{
    removeEverythingIn(folder.path);
    removeEverythingIn(outside);
    removeEverythingIn(recordsFolder.path());
    QDir(trashHome()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(folder.path + QStringLiteral("/Receipts")));
    ASSERT_TRUE(QDir().mkpath(folder.path + QStringLiteral("/Old")));

    const Date now = ManualClock().now();
    const QUrl target = QUrl::fromLocalFile(this->target());
    ASSERT_TRUE(ScreenshotFolder::screenWithWindow().save(this->target()));
    const QUrl b = folder.write(QStringLiteral("Shot B.png"), ScreenshotFolder::picture(kBystanderB.width(), kBystanderB.height(), Qt::red));
    const QUrl c = folder.write(QStringLiteral("Shot C.png"), ScreenshotFolder::picture(kBystanderC.width(), kBystanderC.height(), Qt::green));
    const bool expiring = GetParam().operation == Operation::expiry || GetParam().operation == Operation::expiryInSubfolder;
    std::vector<ScreenshotItem> items{
        RecordBuilder().id(kTargetId).url(target).fileIdentity(*FileIdentity::fromUrl(target))
            .state(expiring ? State::temporary : State::permanent).expiresAt(now.addingSeconds(10)).build(),
        RecordBuilder().id(RecordBuilder::uuid(2)).url(b).fileIdentity(*FileIdentity::fromUrl(b)).state(State::temporary)
            .expiresAt(now.addingSeconds(3600)).build(),
        RecordBuilder().id(RecordBuilder::uuid(3)).url(c).fileIdentity(*FileIdentity::fromUrl(c)).state(State::permanent).build(),
    };
    if (!expiring)
        items.front().expiresAt.reset();
    QFile file(records());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = ScreenshotRecordStore::Envelope{1, items}.encoded();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void AppModelKillCampaignTest::checkAfterStart(Tally& tally)
{
    const Operation operation = GetParam().operation;
    ModelHarness h;
    AppModel& model = startOn(h, folder.path, records(), nullptr);
    model.reconcileAll();
    h.settle();

    // Every file in the folder (its Trash left out) and where Move and Rename may have put one.
    QStringList screenshots;
    QStringList ours;
    QList<QSize> sizes;
    for (const QString& root : {folder.path, outside, recordsFolder.path()}) {
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QStringLiteral("/.Trash-")) || path.contains(QStringLiteral("/lost+found/")))
                continue;
            if (files.fileName().startsWith(QStringLiteral(".quillfern-")))
                ours.append(path);
            else if (root != recordsFolder.path())
                screenshots.append(path);
        }
    }
    // The Trash of the home and the one of the volume.
    QStringList trashed;
    QList<QSize> trashedSizes;
    for (const QString& trash : {trashHome(), folder.path + QStringLiteral("/.Trash-0")}) {
        for (const QFileInfo& entry : QDir(trash + QStringLiteral("/files")).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (entry.fileName().startsWith(QStringLiteral(".quillfern-"))) {
                ours.append(entry.filePath());
                continue;
            }
            trashed.append(entry.fileName());
            trashedSizes.append(QImage(entry.filePath()).size());
            EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/") + entry.fileName() + QStringLiteral(".trashinfo")))
                << "no info file for " << entry.fileName().toStdString();
        }
        for (const QFileInfo& info : QDir(trash + QStringLiteral("/info")).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (info.fileName().startsWith(QStringLiteral(".quillfern-")))
                ours.append(info.filePath());
            else
                EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/") + info.completeBaseName()))
                    << "an info file without its file: " << info.fileName().toStdString();
        }
    }
    EXPECT_TRUE(ours.isEmpty()) << ours.join(u' ').toStdString();

    // Each screenshot has exactly one record; each record names one of them or is unavailable.
    for (const QString& path : screenshots)
        sizes.append(QImage(path).size());
    for (const ScreenshotItem& item : model.items()) {
        if (model.unavailableItemIDs().contains(item.id)) {
            ++tally.unavailable;
            continue;
        }
        EXPECT_TRUE(screenshots.contains(item.url.toLocalFile())) << item.url.toLocalFile().toStdString();
        EXPECT_EQ(item.fileIdentity, FileIdentity::fromUrl(item.url)) << item.url.toLocalFile().toStdString();
    }

    std::optional<bool> copyBesideTheOriginal;
    // Outside the folder, where Move and Rename copied the target to another file system, a whole
    // copy may stand without a record only beside the original, which keeps its record: killed
    // after the copy got its name and before the original went. Counted, never a part of a copy;
    // once the original went, the record follows the copy, saved or not.
    if (const auto unrecorded = std::find_if(screenshots.begin(), screenshots.end(), [&](const QString& path) {
            return path.startsWith(outside + QLatin1Char('/'))
                && std::none_of(model.items().begin(), model.items().end(),
                                [&](const ScreenshotItem& item) { return item.url.toLocalFile() == path; });
        });
        unrecorded != screenshots.end()) {
        EXPECT_EQ(QImage(*unrecorded).size(), kTarget) << "part of a copy: " << unrecorded->toStdString();
        copyBesideTheOriginal = QFileInfo::exists(target());
        EXPECT_TRUE(*copyBesideTheOriginal) << "the original is gone and its copy has no record: " << unrecorded->toStdString();
        tally.copiesBesideTheOriginal += *copyBesideTheOriginal ? 1 : 0;
        screenshots.removeOne(*unrecorded);
    }
    for (const QString& path : screenshots) {
        const auto count = std::count_if(model.items().begin(), model.items().end(),
                                         [&](const ScreenshotItem& item) { return item.url.toLocalFile() == path; });
        EXPECT_EQ(count, 1) << path.toStdString();
    }

    // Nothing lost, nothing trashed but the target's (old) image.
    EXPECT_EQ(sizes.count(kBystanderB), 1);
    EXPECT_EQ(sizes.count(kBystanderC), 1);
    EXPECT_EQ(sizes.count(kTarget) + trashedSizes.count(kTarget), copyBesideTheOriginal.value_or(false) ? 2 : 1);
    EXPECT_EQ(trashedSizes.count(kTarget), trashedSizes.size()) << trashed.join(u' ').toStdString();
    for (const QString& name : trashed)
        EXPECT_TRUE(name.startsWith(QStringLiteral("Shot A"))) << name.toStdString();
    if (!trashesTarget(operation)) {
        EXPECT_TRUE(trashed.isEmpty()) << trashed.join(u' ').toStdString();
    }
    bool done = false;
    switch (operation) {
    case Operation::replace:
    case Operation::replaceInSubfolder:
        // The path holds one whole image, the old or the new, and the old one is in the Trash
        // when the new one took its place.
        EXPECT_EQ(sizes.count(kTarget) + sizes.count(kCrop), 1);
        done = sizes.count(kCrop) == 1;
        EXPECT_EQ(trashedSizes.count(kTarget), done ? 1 : 0);
        break;
    case Operation::inboxRename:
    case Operation::moveIntoSubfolder:
    case Operation::moveOutOfFolder:
    case Operation::moveOutOfSubfolder:
        done = QFileInfo::exists(operation == Operation::inboxRename ? folder.path + QStringLiteral("/Receipt.png") : destination());
        if (!copyBesideTheOriginal.value_or(false)) {
            EXPECT_NE(done, QFileInfo::exists(target()));
        }
        break;
    case Operation::moveToTrash:
    case Operation::expiry:
    case Operation::trashInSubfolder:
    case Operation::expiryInSubfolder:
        done = trashedSizes.count(kTarget) == 1;
        break;
    }
    (done ? tally.done : tally.undone) += 1;
    h.model.reset();
}

TEST_P(AppModelKillCampaignTest, KillsAtRandomPointsLeaveOneRecordPerScreenshotAndNothingOfOursBehind)
{
    const auto [randomRounds, seed, chosen] = testing::KillCampaignSize::fromEnvironment(3, 47);
    QRandomGenerator random(seed);
    // A first run to its end: the step works on this volume, and its calls give the range of points.
    prepare();
    const testing::ChildEnd whole = run(-1);
    ASSERT_FALSE(whole.killed) << whole.output;
    ASSERT_GT(whole.calls, 0) << whole.output;
    Tally tally;
    checkAfterStart(tally);
    tally = Tally();
    // A short step is killed at every one of its points, unless a campaign of a size was asked for.
    const bool everyPoint = !chosen && whole.calls <= 6;
    const int rounds = everyPoint ? 2 * whole.calls + 1 : randomRounds;
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        const int point = everyPoint ? round : int(random.bounded(quint32(2 * whole.calls + 1)));
        SCOPED_TRACE(QStringLiteral("round %1, point %2").arg(round).arg(point).toStdString());
        prepare();
        const testing::ChildEnd end = run(point);
        (end.killed ? tally.killed : tally.finished) += 1;
        checkAfterStart(tally);
    }
    std::cout << "kill campaign " << caseName({GetParam(), 0}) << " (seed " << seed << ", " << whole.calls
              << " calls): " << rounds << " rounds, " << tally.killed << " killed, " << tally.finished
              << " ran to the end; " << tally.done << " done, " << tally.undone << " not done, " << tally.unavailable
              << " records unavailable";
    if (movesOut(GetParam().operation))
        std::cout << "; copies without a record outside, beside the original: " << tally.copiesBesideTheOriginal;
    std::cout << '\n';
}

// The state a kill leaves after Move to Trash or an expiry put the screenshot into the Trash and
// before the record file was written, made by hand: the records as a start wrote them, then the
// target moved into the volume's Trash by the program's own Trash, its info file with it.
class AppModelKilledAfterTheTrashTest : public AppModelKillCampaignTest {
protected:
    void killAfterTheTrash()
    {
        prepare();
        {
            ModelHarness h;
            startOn(h, folder.path, records(), nullptr);
        }
        const std::optional<QUrl> trashed = LiveFileOperations().trashItem(QUrl::fromLocalFile(target()));
        ASSERT_TRUE(trashed);
        ASSERT_TRUE(trashed->toLocalFile().startsWith(folder.path + QStringLiteral("/.Trash-"))) << trashed->toLocalFile().toStdString();
    }
};

// Removed at the next start wherever the screenshot lived and whatever the volume: at the top of
// the folder its absence alone tells, but not in a subfolder, nor on a volume whose absences tell
// nothing; there the Trash holding its own file does.
TEST_P(AppModelKilledAfterTheTrashTest, TheNextStartRemovesTheRecordOfTheTrashedScreenshot)
{
    killAfterTheTrash();
    Tally tally;
    checkAfterStart(tally);
    EXPECT_EQ(tally.done, 1);
    EXPECT_EQ(tally.unavailable, 0);
}

// A stick pulled after the kill takes its Trash with it: nothing proves the record gone, and every
// record stays, unavailable, until the stick is back and its Trash shows the screenshot there.
class AppModelKilledAfterTheTrashOnAStickTest : public AppModelKilledAfterTheTrashTest {};

TEST_P(AppModelKilledAfterTheTrashOnAStickTest, AStickThatIsAwayKeepsEveryRecordUntilItIsBack)
{
    killAfterTheTrash();
    auto* stick = std::get_if<std::unique_ptr<testing::ExfatFuseStick>>(&mounted);
    ASSERT_TRUE(stick);
    ASSERT_EQ((*stick)->pull(), QString());
    {
        ModelHarness h;
        AppModel& model = startOn(h, folder.path, records(), nullptr);
        ASSERT_EQ(model.items().size(), 3u);
        for (const ScreenshotItem& item : model.items())
            EXPECT_TRUE(model.unavailableItemIDs().contains(item.id)) << item.url.toLocalFile().toStdString();
    }
    ASSERT_EQ((*stick)->plugBackIn(), QString());
    Tally tally;
    checkAfterStart(tally);
    EXPECT_EQ(tally.done, 1);
    EXPECT_EQ(tally.unavailable, 0);
}

INSTANTIATE_TEST_SUITE_P(Volumes, AppModelKilledAfterTheTrashTest,
                         ::testing::Values(CampaignCase{Volume::ext4, Operation::moveToTrash},
                                           CampaignCase{Volume::ext4, Operation::trashInSubfolder},
                                           CampaignCase{Volume::exfat, Operation::moveToTrash},
                                           CampaignCase{Volume::exfat, Operation::trashInSubfolder}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Sticks, AppModelKilledAfterTheTrashOnAStickTest,
                         ::testing::Values(CampaignCase{Volume::exfat, Operation::moveToTrash},
                                           CampaignCase{Volume::exfat, Operation::trashInSubfolder}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(Volumes, AppModelKillCampaignTest,
                         ::testing::Values(CampaignCase{Volume::ext4, Operation::replace},
                                           CampaignCase{Volume::exfat, Operation::replace},
                                           CampaignCase{Volume::ext4, Operation::inboxRename},
                                           CampaignCase{Volume::exfat, Operation::inboxRename},
                                           CampaignCase{Volume::ext4, Operation::moveIntoSubfolder},
                                           CampaignCase{Volume::exfat, Operation::moveIntoSubfolder},
                                           CampaignCase{Volume::ext4, Operation::moveOutOfFolder},
                                           CampaignCase{Volume::exfat, Operation::moveOutOfFolder},
                                           CampaignCase{Volume::ext4, Operation::moveToTrash},
                                           CampaignCase{Volume::exfat, Operation::moveToTrash},
                                           CampaignCase{Volume::ext4, Operation::expiry},
                                           CampaignCase{Volume::exfat, Operation::expiry},
                                           CampaignCase{Volume::ext4, Operation::replaceInSubfolder},
                                           CampaignCase{Volume::exfat, Operation::replaceInSubfolder},
                                           CampaignCase{Volume::ext4, Operation::moveOutOfSubfolder},
                                           CampaignCase{Volume::exfat, Operation::moveOutOfSubfolder},
                                           CampaignCase{Volume::ext4, Operation::trashInSubfolder},
                                           CampaignCase{Volume::exfat, Operation::trashInSubfolder},
                                           CampaignCase{Volume::ext4, Operation::expiryInSubfolder},
                                           CampaignCase{Volume::exfat, Operation::expiryInSubfolder}),
                         caseName);

} // namespace
} // namespace quillfern
