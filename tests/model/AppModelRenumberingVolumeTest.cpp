// On volumes whose file numbers do not last (exFAT through exfat-fuse, sshfs), a record follows
// only its own file and every row reaches an end, as on ext4, which each case runs on too as the
// control. The model runs as wired: the live watcher on inotify, the live file operations, Trash,
// identities, bookmarks and folder store, on real volumes mounted in a temporary home.

#include "model/AppModel.h"

#include "imaging/MoveJournal.h"
#include "support/FileContents.h"
#include "support/KillCampaign.h"
#include "support/WatchedVolumeFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::cpPreservingTimes;
using testing::ModelHarness;
using testing::ShareKind;
using testing::startWatching;
using testing::toolScreenshotBytes;
using State = ScreenshotItem::State;

// What a file manager does to a screenshot in the kill campaign below.
enum class FileManagerStep { rename, copyThenDelete, remove };

void doFileManagerStep(FileManagerStep step, const QString& from, const QString& to)
{
    switch (step) {
    case FileManagerStep::rename:
        // As mv and a file manager rename: rename(2) (QFile::rename links and unlinks where the
        // volume cannot refuse to replace, which is no rename).
        ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
        return;
    case FileManagerStep::copyThenDelete:
        ASSERT_EQ(cpPreservingTimes(from, to), QString());
        ASSERT_TRUE(QFile::remove(from));
        return;
    case FileManagerStep::remove:
        ASSERT_TRUE(QFile::remove(from));
        return;
    }
}

constexpr char kKillFolderVariable[] = "QUILLFERN_TEST_STICK_KILL_FOLDER";
constexpr char kKillRecordsVariable[] = "QUILLFERN_TEST_STICK_KILL_RECORDS";
constexpr char kKillStepVariable[] = "QUILLFERN_TEST_STICK_KILL_STEP";
constexpr char kKillFromVariable[] = "QUILLFERN_TEST_STICK_KILL_FROM";
constexpr char kKillToVariable[] = "QUILLFERN_TEST_STICK_KILL_TO";
constexpr char kKillPointVariable[] = "QUILLFERN_TEST_STICK_KILL_POINT";
constexpr char kKillTurnsVariable[] = "QUILLFERN_TEST_STICK_KILL_TURNS";

// Run as a program of its own by the kill campaign below: the program watching the stick's folder
// while a file manager works in it (when a step is given), killed with SIGKILL at a point of its
// own writes, or after some turns of its loop, whichever comes first.
TEST(AppModelStickKillChild, WatchesWhileAFileManagerWorksUntilKilled)
{
    const QString folder = qEnvironmentVariable(kKillFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the kill campaign of AppModelRenumberingVolumeTest";
    const testing::KillSwitch kill(qEnvironmentVariableIntValue(kKillPointVariable));
    ModelHarness h;
    testing::KillingRunner writes(h.immediateWrites, kill);
    h.recordsWriter = &writes;
    h.recordPath = qEnvironmentVariable(kKillRecordsVariable);
    h.clock.setWallTime(LiveClock().now());
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    const auto scope = std::make_shared<LiveSecurityScopeAccess>();
    const auto store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
    store->saveFolder(QUrl::fromLocalFile(folder));
    LiveFolderEventSource events;
    std::shared_ptr<ScreenshotInboxMonitor> monitor;
    startWatching(h, scope, store, events, monitor, &kill);
    kill.arm();
    if (qEnvironmentVariableIsSet(kKillStepVariable))
        doFileManagerStep(FileManagerStep(qEnvironmentVariableIntValue(kKillStepVariable)),
                          qEnvironmentVariable(kKillFromVariable), qEnvironmentVariable(kKillToVariable));
    h.runWithFolderEvents(qEnvironmentVariableIntValue(kKillTurnsVariable) * 10ms);
    std::printf("killed after its turns, %d writes in\n", kill.calls());
    std::fflush(stdout);
    std::raise(SIGKILL);
}

class AppModelRenumberingVolumeTest : public testing::WatchedVolumeTest {};

// The person copies screenshots keeping their times (into a subfolder, and beside the original as
// a file manager names a copy), then removes the originals, with the program running or closed.
// The copies are the person's: no record takes them, nothing of them is trashed or removed, and
// the originals' records end, as on ext4.
TEST_P(AppModelRenumberingVolumeTest, ACopyKeepingItsTimesIsNeverTakenForTheRemovedOriginal)
{
    for (const bool whileClosed : {false, true}) {
        SCOPED_TRACE(whileClosed ? "while the program is closed" : "while it runs");
        record({{QStringLiteral("temporary.png"), State::temporary},
                {QStringLiteral("pending.png"), State::pending},
                {QStringLiteral("saved.png"), State::permanent}});
        start();
        ASSERT_EQ(model->items().size(), 3u);
        if (whileClosed)
            kill();
        const QString subfolderCopy = in(QStringLiteral("2026/temporary.png"));
        const QString besideCopy = in(QStringLiteral("pending copy.png"));
        ASSERT_EQ(cpPreservingTimes(in(QStringLiteral("temporary.png")), subfolderCopy), QString());
        ASSERT_EQ(cpPreservingTimes(in(QStringLiteral("pending.png")), besideCopy), QString());
        const QByteArray subfolderBytes = readAll(subfolderCopy);
        const QByteArray besideBytes = readAll(besideCopy);
        ASSERT_TRUE(QFile::remove(in(QStringLiteral("temporary.png"))));
        ASSERT_TRUE(QFile::remove(in(QStringLiteral("pending.png"))));
        if (whileClosed)
            start();
        else
            run(3s);
        passTheExpiry();

        for (const ScreenshotItem& original : {decided[0], decided[1]}) {
            const ScreenshotItem* now = find(original.id);
            EXPECT_FALSE(now) << original.url.fileName().toStdString() << " still has a record, at "
                              << (now ? now->url.toLocalFile().toStdString() : std::string());
        }
        ASSERT_TRUE(find(decided[2].id));
        EXPECT_EQ(find(decided[2].id)->state, State::permanent);
        EXPECT_EQ(readAll(subfolderCopy), subfolderBytes) << "the copy in the subfolder is the person's";
        EXPECT_EQ(readAll(besideCopy), besideBytes) << "the copy beside is the person's";
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
        // No popup offers a Delete of the person's copy as a screenshot of the program's.
        for (const ScreenshotItem& item : model->items())
            EXPECT_FALSE(item.url.toLocalFile() == subfolderCopy && item.state != State::permanent);

        kill();
        QFile::remove(subfolderCopy);
        QFile::remove(besideCopy);
        QFile::remove(in(QStringLiteral("saved.png")));
    }
}

// Screenshots removed in a file manager (rm, Shift+Delete), with the program running or closed:
// their records end, the Temporary one too, while the others stay as decided.
TEST_P(AppModelRenumberingVolumeTest, AScreenshotDeletedFromTheWatchedFolderEndsItsRecord)
{
    for (const bool whileClosed : {false, true}) {
        SCOPED_TRACE(whileClosed ? "while the program is closed" : "while it runs");
        record({{QStringLiteral("temporary.png"), State::temporary},
                {QStringLiteral("saved.png"), State::permanent},
                {QStringLiteral("kept.png"), State::permanent}});
        start();
        if (whileClosed)
            kill();
        ASSERT_TRUE(QFile::remove(in(QStringLiteral("temporary.png"))));
        ASSERT_TRUE(QFile::remove(in(QStringLiteral("saved.png"))));
        if (whileClosed)
            start();
        else
            run(3s);
        passTheExpiry();

        EXPECT_FALSE(find(decided[0].id)) << "the deleted Temporary screenshot's record ends";
        EXPECT_FALSE(find(decided[1].id)) << "the deleted Saved screenshot's record ends";
        ASSERT_TRUE(find(decided[2].id));
        EXPECT_FALSE(model->unavailableItemIDs().contains(decided[2].id));
        EXPECT_EQ(model->items().size(), 1u);
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();

        kill();
        QFile::remove(in(QStringLiteral("kept.png")));
    }
}

// A quick burst of renames in a file manager among older screenshots, while the program runs:
// every renamed screenshot keeps its record (a Temporary one becomes Saved, as a person's rename
// makes it anywhere), and none comes back as a new Pending one.
TEST_P(AppModelRenumberingVolumeTest, ScreenshotsRenamedWhileRunningKeepTheirDecisions)
{
    std::vector<std::pair<QString, State>> made;
    for (int i = 0; i < 24; ++i)
        made.emplace_back(QStringLiteral("older %1.png").arg(i), State::permanent);
    for (int i = 0; i < 8; ++i)
        made.emplace_back(QStringLiteral("shot %1.png").arg(i), i % 2 ? State::permanent : State::temporary);
    record(made);
    start();
    ASSERT_EQ(model->items().size(), made.size());
    // As mv and a file manager rename: rename(2) (QFile::rename links and unlinks where the volume
    // cannot refuse to replace, which is no rename).
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(std::rename(QFile::encodeName(in(QStringLiteral("shot %1.png").arg(i))).constData(),
                              QFile::encodeName(in(QStringLiteral("renamed %1.png").arg(i))).constData()),
                  0);
    }
    run(3s);

    EXPECT_EQ(model->items().size(), made.size()) << "no renamed screenshot comes back as a new one";
    for (int i = 0; i < 8; ++i) {
        const ScreenshotItem* now = find(decided[24 + std::size_t(i)].id);
        ASSERT_TRUE(now) << i;
        EXPECT_EQ(now->url, shot(QStringLiteral("renamed %1.png").arg(i)));
        // Renamed by the person, a Temporary screenshot is theirs to keep, as a rename on ext4 has it.
        EXPECT_EQ(now->state, State::permanent) << i;
        EXPECT_FALSE(model->unavailableItemIDs().contains(now->id)) << i;
    }
    EXPECT_TRUE(trashed().isEmpty());
}

// A screenshot in a subfolder of the stick put into the home Trash by a file manager (which copies
// it there, keeping its times, as it cannot rename it across volumes): its record ends.
TEST_P(AppModelRenumberingVolumeTest, AScreenshotInTheHomeTrashEndsItsRecord)
{
    record({{QStringLiteral("2026/receipt.png"), State::permanent}, {QStringLiteral("kept.png"), State::permanent}});
    const QString original = in(QStringLiteral("2026/receipt.png"));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/files")));
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/info")));
    ASSERT_EQ(cpPreservingTimes(original, trash + QStringLiteral("/files/receipt.png")), QString());
    writeAll(trash + QStringLiteral("/info/receipt.png.trashinfo"),
             "[Trash Info]\nPath=" + QUrl::toPercentEncoding(original, "/") + "\nDeletionDate=2026-12-17T10:00:00\n");
    ASSERT_TRUE(QFile::remove(original));
    start();
    model->reconcileAll();
    run(1s);

    EXPECT_FALSE(find(decided[0].id)) << "the trashed screenshot's record ends";
    ASSERT_TRUE(find(decided[1].id));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/receipt.png")));
}

// Replace Original on a screenshot in a subfolder, killed while the new image was written: the
// start takes what the write left there, and nothing else.
TEST_P(AppModelRenumberingVolumeTest, AnInterruptedWriteInASubfolderIsSweptAtTheStart)
{
    record({{QStringLiteral("2026/receipt.png"), State::permanent}});
    const QString left = in(QStringLiteral("2026/.quillfern-writing-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                            + QStringLiteral(".tmp"));
    const QString lookalike = in(QStringLiteral("2026/.quillfern-writing-notes.tmp"));
    writeAll(left, toolScreenshotBytes(9).left(100));
    writeAll(lookalike, "the person's own");
    start();

    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(lookalike)) << "a name that is not wholly ours stays";
    ASSERT_TRUE(find(decided[0].id));
    EXPECT_TRUE(QFile::exists(in(QStringLiteral("2026/receipt.png"))));
}

// A rename of the program's own (the Inbox's Rename) killed after the file took its new name and
// before the record file held it: the rename's journal brings the record to the new name with its
// decision. The same rename done while the program was closed, with no journal, cannot be told
// from a copy kept and the original removed: the record ends and the file is left as it is.
TEST_P(AppModelRenumberingVolumeTest, AnOwnRenameCutShortIsSettledFromItsJournalAndOnlyFromIt)
{
    for (const bool journalled : {true, false}) {
        SCOPED_TRACE(journalled ? "the program's own rename" : "a rename while closed");
        record({{QStringLiteral("temporary.png"), State::temporary}, {QStringLiteral("kept.png"), State::permanent}});
        const QString from = in(QStringLiteral("temporary.png"));
        const QString to = in(QStringLiteral("Receipt.png"));
        const QString journal = renameJournalPath(QFileInfo(h.recordPath).absolutePath(), decided[0].id);
        if (journalled)
            writeMoveJournal(journal, from, to);
        ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
        const QByteArray bytes = readAll(to);
        start();
        model->reconcileAll();
        run(1s);

        const ScreenshotItem* renamed = find(decided[0].id);
        const bool keepsNumbers = GetParam() == ShareKind::ext4;
        if (journalled || keepsNumbers) {
            ASSERT_TRUE(renamed);
            EXPECT_EQ(renamed->url, QUrl::fromLocalFile(to));
            if (journalled) {
                EXPECT_EQ(renamed->state, State::temporary) << "the decision stays with the program's own rename";
            }
        } else {
            EXPECT_FALSE(renamed) << "a rename while closed cannot be told from a copy kept: the record ends";
        }
        EXPECT_EQ(readAll(to), bytes);
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_TRUE(trashed().isEmpty());

        kill();
        QFile::remove(to);
        QFile::remove(in(QStringLiteral("kept.png")));
    }
}

// The program, a process of its own, killed with SIGKILL at random points while a file manager
// renames, copies (keeping times) and deletes screenshots, with the program running or closed: at the
// next start every file the person made stays as made, no file has two records, a record that is not
// unavailable names its own file, nothing is trashed and nothing of ours is left behind.
// QUILLFERN_KILL_ROUNDS sets the number of kills (12 by default).
TEST_P(AppModelRenumberingVolumeTest, KillsAmongRenamesCopiesAndDeletesLeaveThePersonsFilesAndOneRecordEach)
{
    const int rounds = qEnvironmentVariableIsSet("QUILLFERN_KILL_ROUNDS") ? qEnvironmentVariableIntValue("QUILLFERN_KILL_ROUNDS") : 12;
    QRandomGenerator random(65);
    std::vector<std::pair<QString, State>> made;
    for (int i = 0; i < 6; ++i)
        made.emplace_back(QStringLiteral("shot %1.png").arg(i), i % 3 == 0 ? State::pending : State::permanent);
    record(made);
    // What the person's own files hold, by path: every one must stay so unless the person removes it.
    QHash<QString, QByteArray> persons;
    for (const auto& [name, state] : made)
        persons.insert(in(name), readAll(in(name)));
    start();
    // Every record id seen so far, and for each copy the person made, the ids that existed then:
    // none of those may ever name the copy.
    QSet<QUuid> known;
    QHash<QString, QSet<QUuid>> copies;
    const auto learnIDs = [&] {
        for (const ScreenshotItem& item : model->items())
            known.insert(item.id);
    };
    learnIDs();
    int step = 0;
    int killedAtAWrite = 0;
    int killedAfterTurns = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const bool closed = random.bounded(2) == 1;
        // One program at a time uses the record file: the one that looked at the last round quits.
        kill();
        // The screenshot tool keeps the folder from running dry.
        if (QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size() < 4) {
            const QString made1 = in(QStringLiteral("new %1.png").arg(++step));
            writeAll(made1, toolScreenshotBytes(step % 50));
            persons.insert(made1, readAll(made1));
        }
        // Killed at a point of its own writes, or after a number of turns, whichever comes first.
        QHash<QString, QString> child{{kKillFolderVariable, folder},
                                      {kKillRecordsVariable, h.recordPath},
                                      {kKillPointVariable, QString::number(random.bounded(2))},
                                      {kKillTurnsVariable, QString::number(random.bounded(300))}};
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        if (!names.isEmpty()) {
            const QString name = names.at(int(random.bounded(quint32(names.size()))));
            const QString from = in(name);
            const QString to = in(QStringLiteral("%1 %2.png").arg(random.bounded(2) ? QStringLiteral("2026/moved") : QStringLiteral("taken")).arg(++step));
            const auto fileManager = FileManagerStep(random.bounded(3));
            // With the program closed, or while the program killed below runs.
            if (closed) {
                doFileManagerStep(fileManager, from, to);
            } else {
                child.insert(kKillStepVariable, QString::number(int(fileManager)));
                child.insert(kKillFromVariable, from);
                child.insert(kKillToVariable, to);
            }
            switch (fileManager) {
            case FileManagerStep::rename:
                persons.insert(to, persons.take(from));
                break;
            case FileManagerStep::copyThenDelete:
                persons.insert(to, persons.take(from));
                copies.insert(to, known);
                break;
            case FileManagerStep::remove:
                persons.remove(from);
                break;
            }
        }
        const testing::ChildEnd end = testing::runUntilKilled(QStringLiteral("AppModelStickKillChild.*"), child);
        ASSERT_TRUE(end.killed) << end.output;
        ++(end.output.find("killed after its turns") == std::string::npos ? killedAtAWrite : killedAfterTurns);
        start();
        model->reconcileAll();
        run(1s);

        for (auto file = persons.cbegin(); file != persons.cend(); ++file)
            EXPECT_EQ(readAll(file.key()), file.value()) << file.key().toStdString();
        QHash<QString, int> records;
        for (const ScreenshotItem& item : model->items()) {
            ++records[item.url.toLocalFile()];
            if (model->unavailableItemIDs().contains(item.id))
                continue;
            EXPECT_TRUE(persons.contains(item.url.toLocalFile())) << item.url.toLocalFile().toStdString();
            EXPECT_FALSE(copies.value(item.url.toLocalFile()).contains(item.id))
                << "an older record took the person's copy " << item.url.toLocalFile().toStdString();
            EXPECT_EQ(item.fileIdentity, FileIdentity::fromUrl(item.url)) << item.url.toLocalFile().toStdString();
        }
        learnIDs();
        for (auto count = records.cbegin(); count != records.cend(); ++count)
            EXPECT_EQ(count.value(), 1) << count.key().toStdString();
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
        QDirIterator ours(stick, {QStringLiteral(".quillfern-*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(ours.hasNext()) << (ours.hasNext() ? ours.next().toStdString() : std::string());
    }
    std::cout << "kill -9 campaign: " << killedAtAWrite << " killed at one of their writes, " << killedAfterTurns
              << " after their turns\n";
}

INSTANTIATE_TEST_SUITE_P(Volumes, AppModelRenumberingVolumeTest, ::testing::Values(ShareKind::ext4, ShareKind::exfat, ShareKind::sshfs),
                         testing::shareKindName);

} // namespace
} // namespace quillfern
