// The real program killed with SIGKILL at random points while bursts of screenshots arrive, its
// watched folder on an ext4 volume or on an exFAT stick through FUSE, and started again after each
// kill: every screenshot the record file had noted when the kill came (recorded, or seen arriving)
// has exactly one record afterwards, no file has two, and nothing of ours is left behind. A
// screenshot the program had not yet seen when it was killed is, to the next start, one made
// while it was closed: it stays out of the Inbox. Every wait is for an event (a change in the
// record file's folder, an X event, the program's exit).
//
// QUILLFERN_TEST_BURST_KILLS sets the number of kills on each volume (3 by default) and
// QUILLFERN_TEST_KILL_SEED the seed; the tally is printed.

#include "platform/Clock.h"
#include "records/ScreenshotRecordStore.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FuseStickVolume.h"
#include "support/LoopVolume.h"
#include "support/NextStartReads.h"
#include "support/ShellEndToEndFixture.h"
#include "support/WatcherFiles.h"
#include "watcher/LiveWatchFolderStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

#include <signal.h>
#include <sys/stat.h>

namespace quillfern {
namespace {

using shelltest::kLastGuardMs;
using shelltest::ShellEndToEnd;

class ShellBurstKill : public ShellEndToEnd {
protected:
    // Rounds of: a screenshot that shows the program is watching, a burst, a SIGKILL after a
    // random number of writes of the record file (none: right after the burst), a new start.
    void killDuringBursts(const QString& volume, const char* name);

    // The folder as a returning user has it chosen, with no records yet.
    void seedWatching(const QString& folder)
    {
        auto preferences = std::make_shared<JsonPreferenceStore>(home.preferences());
        preferences->setValue(QStringLiteral("quillfern.welcome-seen"), true);
        LiveWatchFolderStore(preferences, std::make_shared<LiveSecurityScopeAccess>()).saveFolder(QUrl::fromLocalFile(folder));
        QDir().mkpath(QFileInfo(home.records()).absolutePath());
    }

    // A screenshot as a screenshot tool saves it: written beside the folder on the same volume,
    // then moved in whole.
    void arrive(const QString& staging, const QString& folder, const QString& name)
    {
        ASSERT_TRUE(watchertest::writeBytes(staging + QLatin1Char('/') + name, png));
        ASSERT_TRUE(QFile::rename(staging + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
    }

    // While the program is not running: a screenshot that the record file notes as seen arriving,
    // as a quit during a burst leaves it. The next start records it only once its watcher has
    // taken the folder's baseline, so its record says that the program is watching.
    void probeForTheNextStart(const QString& staging, const QString& folder, const QString& name)
    {
        arrive(staging, folder, name);
        const ScreenshotRecordStore::LoadResult loaded = ScreenshotRecordStore(home.records()).load();
        std::vector<SeenArrival> arrivals = loaded.arrivals;
        arrivals.push_back(SeenArrival{folder + QLatin1Char('/') + name, LiveClock().now(), false});
        QByteArray text = ScreenshotRecordStore::Envelope{1, loaded.items}.encoded();
        text.chop(1);
        text += ScreenshotRecordStore::arrivalsText(arrivals) + '}';
        QFile file(home.records());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

    // The records' paths as the next start reads them: how many records each has, and which are
    // noted as seen arriving.
    struct Noted {
        std::map<QString, int> records;
        QSet<QString> arrivals;
    };
    Noted noted() const
    {
        const ScreenshotRecordStore::LoadResult loaded = testing::nextStartReads(home.records());
        Noted result;
        for (const ScreenshotItem& item : loaded.items)
            ++result.records[item.url.toLocalFile()];
        for (const SeenArrival& arrival : loaded.arrivals)
            result.arrivals.insert(arrival.path);
        return result;
    }

    // The record file's inode: a new one with each write, which replaces the file whole.
    std::uint64_t recordFileNode() const
    {
        struct stat status {};
        return ::stat(QFile::encodeName(home.records()).constData(), &status) == 0 ? status.st_ino : 0;
    }

    void killProgram()
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        EXPECT_EQ(exitCode(program), -1) << "the program ended before the kill";
    }

    const QByteArray png = watchertest::imageBytes("png", 320, 200, QStringLiteral("gnome-screenshot"));
};

void ShellBurstKill::killDuringBursts(const QString& volume, const char* name)
{
    const int rounds = qEnvironmentVariableIsSet("QUILLFERN_TEST_BURST_KILLS")
        ? qEnvironmentVariableIntValue("QUILLFERN_TEST_BURST_KILLS")
        : 3;
    const quint32 seed = qEnvironmentVariableIsSet("QUILLFERN_TEST_KILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("QUILLFERN_TEST_KILL_SEED"))
        : 47;
    constexpr int kBurst = 24;
    QRandomGenerator random(seed);
    // The program goes before the volume it watches can be unmounted.
    const auto stop = qScopeGuard([this] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(kLastGuardMs);
        }
    });
    const QString folder = volume + QStringLiteral("/Screenshots");
    const QString staging = volume + QStringLiteral("/incoming");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(staging));
    seedWatching(folder);
    QFileSystemWatcher recordFolder({QFileInfo(home.records()).absolutePath()});
    QObject::connect(&recordFolder, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);

    QSet<QString> everNoted;
    int burstFiles = 0;
    int notedAtKill = 0;
    // Each start is given a screenshot to record once its watcher has taken the baseline: then
    // every screenshot noted before a kill has its record too.
    int probes = 0;
    const auto launchWithProbe = [&] {
        const QString probe = QStringLiteral("Probe %1.png").arg(probes++);
        probeForTheNextStart(staging, folder, probe);
        everNoted.insert(folder + QLatin1Char('/') + probe);
        launch(program);
    };
    const auto everyNotedRecorded = [&] {
        EXPECT_TRUE(client->waitUntil(
            [&] {
                const Noted now = noted();
                for (const QString& path : everNoted)
                    if (!now.records.count(path) && QFile::exists(path))
                        return false;
                return true;
            },
            kLastGuardMs))
            << "a screenshot noted before the kill has no record after the next start";
    };
    launchWithProbe();
    for (int round = 0; round < rounds; ++round) {
        const int writes = random.bounded(6);
        SCOPED_TRACE(QStringLiteral("%1, round %2, kill after %3 writes").arg(QLatin1String(name)).arg(round).arg(writes).toStdString());
        everyNotedRecorded();
        if (HasFailure())
            return;

        QSet<QString> burst;
        std::uint64_t node = recordFileNode();
        int written = 0;
        for (int i = 0; i < kBurst; ++i) {
            const QString shot = QStringLiteral("Round %1 shot %2.png").arg(round).arg(i, 2, 10, QLatin1Char('0'));
            arrive(staging, folder, shot);
            burst.insert(folder + QLatin1Char('/') + shot);
        }
        burstFiles += kBurst;
        // The writes seen are counted as they come; a burst recorded whole before the count is
        // reached is killed then.
        client->waitUntil(
            [&] {
                if (const std::uint64_t now = recordFileNode(); now != node) {
                    node = now;
                    ++written;
                }
                const Noted now = noted();
                return written >= writes
                    || std::all_of(burst.begin(), burst.end(), [&](const QString& path) { return now.records.count(path) > 0; });
            },
            kLastGuardMs);
        killProgram();

        const Noted atKill = noted();
        QSet<QString> notedNow = atKill.arrivals;
        for (const auto& [path, count] : atKill.records)
            notedNow.insert(path);
        notedAtKill += int((notedNow & burst).size());
        everNoted.unite(notedNow);
        launchWithProbe();
    }
    everyNotedRecorded();
    terminate();

    const Noted last = noted();
    int recorded = 0;
    for (const auto& [path, count] : last.records) {
        EXPECT_EQ(count, 1) << path.toStdString();
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        recorded += path.contains(QStringLiteral(" shot ")) ? 1 : 0;
    }
    for (const QString& path : everNoted)
        EXPECT_EQ(last.records.count(path), 1u) << "noted before a kill, and never recorded: " << path.toStdString();
    // A noted arrival the journal still carries names a screenshot already recorded: the next start
    // takes no second record from it.
    for (const QString& path : last.arrivals)
        EXPECT_EQ(last.records.count(path), 1u) << "noted as arriving, with no record: " << path.toStdString();
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System;
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".quillfern-*")}, everything).isEmpty());
    EXPECT_TRUE(QDir(QFileInfo(home.records()).absolutePath()).entryList({QStringLiteral(".quillfern-*")}, everything).isEmpty())
        << QDir(QFileInfo(home.records()).absolutePath()).entryList(everything).join(u' ').toStdString();
    std::cout << "burst kill campaign on " << name << " (seed " << seed << "): " << rounds << " kills, " << burstFiles
              << " screenshots in bursts, " << notedAtKill << " noted in the record file when the kill came, " << recorded
              << " recorded in the end, " << (burstFiles - recorded) << " not yet seen at the kill (left as made while closed)\n";
}

TEST_F(ShellBurstKill, KillsDuringBurstsOnAnExt4VolumeLeaveEveryNotedScreenshotWithOneRecord)
{
    const testing::LoopVolume volume;
    if (!volume.mounted())
        GTEST_SKIP() << "an ext4 volume cannot be mounted here: " << volume.refusal().toStdString();
    killDuringBursts(volume.path(), "ext4");
}

TEST_F(ShellBurstKill, KillsDuringBurstsOnAnExfatStickLeaveEveryNotedScreenshotWithOneRecord)
{
    const testing::ExfatFuseStick stick;
    if (!stick.mounted())
        GTEST_SKIP() << "an exFAT stick cannot be mounted here: " << stick.refusal().toStdString();
    killDuringBursts(stick.path(), "exFAT through FUSE");
}

} // namespace
} // namespace quillfern
