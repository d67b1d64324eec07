// quit_from_outside: quits the real quillfern right after a Keep made from outside, the way a person
// at a long record list does it as the session ends, and says how long the quit took and whether
// the Keep survived it. scripts/try-quit-at-size builds and runs it.
//
//   quit_from_outside [--records 100000] [--runs 5] [--sigterm-after-ms 50] [--ping window-ping.py]
//                     [--kill-within-ms N [--seed S]]
//
// On an X server of its own (Xvfb, openbox and a tray, as the shell's end-to-end tests run), under a
// temporary home: a watched folder holding one small image per record, and a record file of
// `--records` records of those files as the program makes them (a third kept, the rest temporary
// for another month, each with 2 KB of recognized text and a description). Then, `--runs` times in a row:
//   1. starts the program and waits for its Inbox to map;
//   2. at once (the start still comparing its records with the folder) moves a new screenshot in,
//      waits for the popup, gives it the keyboard with the review shortcut, and presses Keep (Tab
//      from Temporary, then Space);
//   3. `--sigterm-after-ms` later sends SIGTERM, as a logout does, and waits for the exit;
//   4. reads the record file and its journal as the next start does, and finds the screenshot's state.
// Then a last start, once it has applied and removed the journal, must hold every Keep in the record
// file itself. With `--ping`, the tool window-ping.py pings the Inbox from its mapping to the SIGTERM.
//
// Prints one line per run, and exits non-zero when a quit took 2 s or more, a status was not 0, or
// a Keep was lost.
//
// With --kill-within-ms, a kill campaign instead: each run ends with SIGKILL (as a crash, the
// out-of-memory killer or a power loss ends it) at a moment drawn from 0 to N ms after the Keep
// (seeded by --seed), and no Keep made more than a second before its kill may be missing at the
// next start. It prints how many kills, how many decisions were checked, and how many were lost.

#include "records/RecordJournal.h"
#include "records/ScreenshotRecordStore.h"
#include "popup/PromptActionGate.h"
#include "support/ShellEndToEndFixture.h"

#include "BenchRecords.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <thread>

#include <xkbcommon/xkbcommon-keysyms.h>

using namespace quillfern;
using quillfern::testing::kLastGuardMs;

namespace {

struct Options {
    int records = 100000;
    int runs = 5;
    int sigtermAfterMs = 50;
    QString ping;
    // A kill campaign: SIGKILL at a moment drawn from 0 to this many milliseconds after the Keep.
    int killWithinMs = 0;
    quint32 seed = 73;
};
// A decision is on the disk within this long of being made, whatever ends the program.
constexpr qint64 kDurableWithinMs = 1000;
Options options;

// A quit that takes this long or longer fails: a session's logout waits no longer.
constexpr qint64 kQuitLimitMs = 2000;

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The worst wait of the Inbox's window thread that window-ping.py saw: the longest answered ping,
// or the age of the oldest unanswered one when it was stopped at `stoppedAt` (monotonic seconds).
struct PingSummary {
    int answered = 0;
    double worstMs = 0;
};

PingSummary readPings(const QString& path, double stoppedAt)
{
    PingSummary summary;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return summary;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 4 || fields.front().startsWith('#'))
            continue;
        const double delay = fields[3].toDouble();
        if (delay >= 0) {
            ++summary.answered;
            summary.worstMs = std::max(summary.worstMs, delay);
        } else {
            summary.worstMs = std::max(summary.worstMs, (stoppedAt - fields[1].toDouble()) * 1000.0);
        }
    }
    return summary;
}

class QuitFromOutside : public shelltest::ShellEndToEnd {
protected:
    // The watched folder's files and the record file of `count` records of them.
    void seedLongList(int count)
    {
        home.seedReturningUser();
        const QByteArray image = watchertest::imageBytes("png", 8, 8);
        std::vector<ScreenshotItem> items = benchInboxRecords(count);
        const Date expiry = Date::fromUnixSeconds(double(std::time(nullptr)) + 30 * 86400.0);
        // Each record as the program made it, its bookmark too: a start finds nothing to change.
        LiveSecurityScopeAccess bookmarks;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QString path = home.watched() + QStringLiteral("/Screenshot %1.png").arg(i, 6, 10, QLatin1Char('0'));
            ASSERT_TRUE(watchertest::writeBytes(path, image));
            ScreenshotItem& item = items[i];
            item.url = QUrl::fromLocalFile(path);
            item.fileIdentity = FileIdentity::fromPath(path);
            item.fileBookmark = bookmarks.makeBookmark(item.url);
            if (item.state != ScreenshotItem::State::permanent) {
                item.state = ScreenshotItem::State::temporary;
                item.expiresAt = expiry;
            }
        }
        QFile file(home.records());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = ScreenshotRecordStore::Envelope{1, std::move(items)}.encoded();
        ASSERT_EQ(file.write(bytes), bytes.size());
        std::cout << "Record file: " << count << " records, " << bytes.size() / (1024 * 1024) << " MB\n";
    }

    // The state the next start gives the record of the file named `name`: the record file with
    // its journal applied, as the start reads them. Empty when there is no such record.
    QString stateAfterRestart(const QString& name, qint64* journalBytes)
    {
        ScreenshotRecordStore::LoadResult records = ScreenshotRecordStore(home.records()).load();
        RecordJournal journal(home.records());
        *journalBytes = QFileInfo(journal.path()).exists() ? QFileInfo(journal.path()).size() : -1;
        const RecordJournal::Contents written = journal.read();
        RecordJournal::apply(written, records.items, records.arrivals);
        for (const ScreenshotItem& item : records.items) {
            if (item.url.fileName() == name)
                return rawValue(item.state);
        }
        return {};
    }

    void startPing(QProcess& ping, const QString& out)
    {
        if (options.ping.isEmpty())
            return;
        ping.setProcessEnvironment(home.environment(server->display()));
        ping.setProcessChannelMode(QProcess::MergedChannels);
        ping.start(options.ping, {out, QStringLiteral("--match-name"), QStringLiteral("Quillfern")});
        ASSERT_TRUE(ping.waitForStarted(kLastGuardMs)) << "window-ping did not start";
    }

    static void stopPing(QProcess& ping)
    {
        if (ping.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(ping.processId()), SIGTERM);
        ping.waitForFinished(kLastGuardMs);
    }

    void run()
    {
        seedLongList(options.records);
        if (HasFatalFailure())
            return;
        QFileSystemWatcher recordFolder({QFileInfo(home.records()).absolutePath()});
        QObject::connect(&recordFolder, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
        const QString journalPath = RecordJournal(home.records()).path();
        std::vector<QString> kept;
        QRandomGenerator random(options.seed);
        int kills = 0;
        int checked = 0;
        int losses = 0;
        qint64 worstQuitMs = 0;
        double worstPingMs = 0;
        for (int run = 1; run <= options.runs; ++run) {
            const QString load = loadAverage();
            QElapsedTimer started;
            started.start();
            launch(program);
            QProcess ping;
            const QString pings = home.path() + QStringLiteral("/pings-%1.txt").arg(run);
            startPing(ping, pings);
            ASSERT_TRUE(client->waitUntil([&] { return inbox().has_value(); }, kLastGuardMs)) << "no Inbox in run " << run;
            const qint64 inboxMs = started.elapsed();
            QElapsedTimer sinceInbox;
            sinceInbox.start();

            const QString name = QStringLiteral("Screenshot from 2026-12-17 12-00-%1.png").arg(run, 2, 10, QLatin1Char('0'));
            home.copyScreenshotIn(name);
            std::optional<xcb_window_t> panel;
            ASSERT_TRUE(client->waitUntil([&] { return (panel = popup()).has_value(); }, kLastGuardMs))
                << "no popup for the new screenshot in run " << run;
            client->watch(*panel);
            client->typeChord({XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_Super_L}, XKB_KEY_b);
            ASSERT_TRUE(client->waitUntil([&] { return client->inputFocus() == panel; }, kLastGuardMs))
                << "the review shortcut did not give the popup the keyboard in run " << run;
            // From Temporary, the card's default, to Keep; the card takes a press only once it has
            // stood still for a moment. A round trip returns once the server has sent each key on.
            client->typeChord({}, XKB_KEY_Tab, 2 * std::chrono::duration_cast<std::chrono::milliseconds>(PromptActionGate::kQuietTime));
            (void)client->inputFocus();
            client->typeChord({}, XKB_KEY_space);
            (void)client->inputFocus();
            const qint64 keepAfterInboxMs = sinceInbox.elapsed();
            QElapsedTimer sinceKeep;
            sinceKeep.start();
            if (options.killWithinMs > 0) {
                // A crash, the out-of-memory killer or a power loss, some time after the Keep.
                const int killAfter = int(random.bounded(quint32(options.killWithinMs) + 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(killAfter));
                ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
                const qint64 keptForMs = sinceKeep.elapsed();
                stopPing(ping);
                (void)exitCode(program);
                qint64 journalBytes = -1;
                const QString state = stateAfterRestart(name, &journalBytes);
                const bool due = keptForMs > kDurableWithinMs;
                const bool lost = state != QStringLiteral("permanent");
                ++kills;
                checked += due ? 1 : 0;
                losses += due && lost ? 1 : 0;
                std::printf("run %d  load %s  start to Inbox %lld ms  Inbox to Keep %lld ms  Keep to SIGKILL %lld ms  "
                            "journal %s  state after restart: %s%s\n",
                            run, qPrintable(load), static_cast<long long>(inboxMs), static_cast<long long>(keepAfterInboxMs),
                            static_cast<long long>(keptForMs),
                            journalBytes < 0 ? "none" : qPrintable(QStringLiteral("%1 bytes").arg(journalBytes)),
                            state.isEmpty() ? "no record" : qPrintable(state), due && lost ? "  LOST" : "");
                std::fflush(stdout);
                EXPECT_FALSE(due && lost) << "run " << run << ": a Keep made " << keptForMs << " ms before the kill was lost";
                if (!lost)
                    kept.push_back(name);
                continue;
            }
            // The person's logout comes a moment after the click.
            std::this_thread::sleep_for(std::chrono::milliseconds(options.sigtermAfterMs));
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
            const qint64 keepToSigtermMs = sinceKeep.elapsed();
            QElapsedTimer quitting;
            quitting.start();
            const double stoppedAt = monotonicSeconds();
            stopPing(ping);
            const int status = exitCode(program);
            const qint64 quitMs = quitting.elapsed();

            qint64 journalBytes = -1;
            const QString state = stateAfterRestart(name, &journalBytes);
            const PingSummary pinged = readPings(pings, stoppedAt);
            std::printf("run %d  load %s  start to Inbox %lld ms  Inbox to Keep %lld ms  Keep to SIGTERM %lld ms  "
                        "SIGTERM to exit %lld ms  status %d  journal %s  state after restart: %s  worst ping %.0f ms (%d pings)\n",
                        run, qPrintable(load), static_cast<long long>(inboxMs), static_cast<long long>(keepAfterInboxMs),
                        static_cast<long long>(keepToSigtermMs), static_cast<long long>(quitMs), status,
                        journalBytes < 0 ? "none" : qPrintable(QStringLiteral("%1 bytes").arg(journalBytes)),
                        state.isEmpty() ? "no record" : qPrintable(state), pinged.worstMs, pinged.answered);
            std::fflush(stdout);
            worstQuitMs = std::max(worstQuitMs, quitMs);
            worstPingMs = std::max(worstPingMs, pinged.worstMs);
            EXPECT_EQ(status, 0) << "run " << run;
            EXPECT_LT(quitMs, kQuitLimitMs) << "run " << run;
            EXPECT_EQ(state, QStringLiteral("permanent")) << "run " << run;
            kept.push_back(name);
        }

        // The next start applies the journal and writes the whole file, which then holds every Keep.
        launch(program);
        ASSERT_TRUE(client->waitUntil([&] { return inbox().has_value() && !QFileInfo::exists(journalPath); }, kLastGuardMs))
            << "the last start left the journal in place";
        terminate();
        const ScreenshotRecordStore::LoadResult records = ScreenshotRecordStore(home.records()).load();
        EXPECT_FALSE(records.backupURL.has_value()) << "the record file was set aside";
        EXPECT_EQ(records.items.size(), std::size_t(options.records) + std::size_t(options.runs));
        for (const QString& name : kept) {
            const auto item = std::find_if(records.items.begin(), records.items.end(),
                                           [&](const ScreenshotItem& record) { return record.url.fileName() == name; });
            EXPECT_TRUE(item != records.items.end() && item->state == ScreenshotItem::State::permanent)
                << name.toStdString() << " is not kept in the record file";
        }
        if (options.killWithinMs > 0) {
            std::printf("kill campaign: %d kills within %d ms of a Keep (seed %u), %d Keeps made more than %lld ms before "
                        "their kill checked, %d lost\n",
                        kills, options.killWithinMs, options.seed, checked, static_cast<long long>(kDurableWithinMs), losses);
        } else {
            std::printf("worst quit %lld ms, worst ping %.0f ms; the record file after the last start holds %zu records\n",
                        static_cast<long long>(worstQuitMs), worstPingMs, records.items.size());
        }
    }
};

TEST_F(QuitFromOutside, AKeepRightBeforeSigtermAtALongList)
{
    run();
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i += 2) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        const QString value = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (option == QStringLiteral("--records"))
            options.records = value.toInt();
        else if (option == QStringLiteral("--runs"))
            options.runs = value.toInt();
        else if (option == QStringLiteral("--sigterm-after-ms"))
            options.sigtermAfterMs = value.toInt();
        else if (option == QStringLiteral("--ping"))
            options.ping = value;
        else if (option == QStringLiteral("--kill-within-ms"))
            options.killWithinMs = value.toInt();
        else if (option == QStringLiteral("--seed"))
            options.seed = value.toUInt();
        else {
            std::cerr << "unknown option " << option.toStdString() << '\n';
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
