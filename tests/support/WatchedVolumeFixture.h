#pragma once

// The model as the program wires it, watching a folder on a real volume mounted in a temporary
// home: ext4 on a loop device (a volume whose file numbers last), exFAT through exfat-fuse on a loop
// image and sshfs to a local SFTP server (volumes whose numbers do not last and that keep no birth
// times). The live watcher runs on inotify; the file operations, Trash, identities, bookmarks and
// folder store are the live ones; time is virtual. A test written over the three volume kinds
// derives its suite from WatchedVolumeTest.

#include "model/AppModel.h"

#include "platform/Clock.h"
#include "platform/FolderEventSource.h"
#include "services/AppModelDependencies.h"
#include "services/LiveFileOperations.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FileContents.h"
#include "support/FuseStickVolume.h"
#include "support/KillCampaign.h"
#include "support/LoopVolume.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ServicesTemporaryHome.h"
#include "support/SshfsVolume.h"
#include "support/SystemTool.h"
#include "support/WatcherFiles.h"
#include "watcher/LiveWatchFolderStore.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quillfern::testing {

using namespace std::chrono_literals;

enum class ShareKind { ext4, exfat, sshfs };

inline std::string shareKindName(const ::testing::TestParamInfo<ShareKind>& info)
{
    return info.param == ShareKind::ext4 ? "Ext4" : info.param == ShareKind::exfat ? "ExfatFuse" : "Sshfs";
}

// A screenshot as a screenshot tool on Linux writes it: a PNG whose Software chunk names the tool.
inline QByteArray toolScreenshotBytes(int number)
{
    QImage image(40 + number, 30, QImage::Format_RGB32);
    image.fill(QColor(10 * number % 255, 80, 160));
    return watchertest::encodedImage(std::move(image), "png", QStringLiteral("gnome-screenshot"));
}

// Starts the model as the program wires it on the folder `store` keeps: the live watcher on
// `events`, the live file operations (their calls counted towards `kill`'s point, when given, and
// the record file's writes too), Trash, identities and bookmarks.
inline AppModel& startWatching(ModelHarness& h, const std::shared_ptr<LiveSecurityScopeAccess>& scope,
                               const std::shared_ptr<LiveWatchFolderStore>& store, LiveFolderEventSource& events,
                               std::shared_ptr<ScreenshotInboxMonitor>& monitor, const KillSwitch* kill = nullptr)
{
    AppModelDependencies d = h.diskDependencies(scope);
    d.fileOperations = kill ? std::make_shared<LiveFileOperations>(kill->wrap(FileSystemCalls::live()),
                                                                  kill->wrap(NoReplaceWriteCalls::live()))
                            : std::make_shared<LiveFileOperations>();
    d.watchFolderStore = store;
    monitor = std::make_shared<ScreenshotInboxMonitor>(
        ScreenshotInboxMonitor::Environment{&h.clock, &h.loop, &h.runner, &events, nullptr, nullptr});
    monitor->isVolumeMounted = [](const QUrl&) { return true; };
    d.monitor = monitor;
    AppModel& model = h.make(std::move(d));
    model.start();
    h.runWithFolderEvents(3s);
    return model;
}

inline QString cpPreservingTimes(const QString& from, const QString& to)
{
    return runSystemTool(QStringLiteral("cp"), {QStringLiteral("-p"), from, to});
}

// As mv and a file manager move or rename within a volume: rename(2) (QFile::rename links and
// unlinks where the volume cannot refuse to replace, which is no rename). Empty when it worked.
inline QString renameOnDisk(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return QStringLiteral("rename %1 -> %2 failed").arg(from, to);
}

// Every file below a folder, by its path relative to the folder, with its bytes: what the person
// keeps there, to compare byte for byte later.
inline QHash<QString, QByteArray> filesBelow(const QString& folder)
{
    QHash<QString, QByteArray> files;
    QDirIterator each(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (each.hasNext()) {
        const QString path = each.next();
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

class WatchedVolumeTest : public ::testing::TestWithParam<ShareKind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(stick));
        QString refusal;
        switch (GetParam()) {
        case ShareKind::ext4: {
            auto mounted = std::make_unique<LoopVolume>(stick);
            refusal = mounted->mounted() ? QString() : mounted->refusal();
            volume = std::move(mounted);
            break;
        }
        case ShareKind::exfat: {
            auto mounted = std::make_unique<ExfatFuseStick>(stick);
            refusal = mounted->mounted() ? QString() : mounted->refusal();
            volume = std::move(mounted);
            break;
        }
        case ShareKind::sshfs: {
            auto mounted = std::make_unique<SshfsVolume>(stick);
            refusal = mounted->mounted() ? QString() : mounted->refusal();
            volume = std::move(mounted);
            break;
        }
        }
        if (!refusal.isEmpty())
            GTEST_SKIP() << refusal.toStdString();
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/2026")));
        h.clock.setWallTime(LiveClock().now());
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
        store->saveFolder(QUrl::fromLocalFile(folder));
    }
    void TearDown() override
    {
        // The model and its watcher let go of the volume before it is unmounted.
        h.model.reset();
        monitor.reset();
    }

    bool renumbers() const { return GetParam() != ShareKind::ext4; }
    QString in(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QUrl shot(const QString& name) const { return QUrl::fromLocalFile(in(name)); }

    // Screenshots written and recorded as decided, in list order (the first leads the Inbox):
    // Temporary ones come due in a minute.
    void record(const std::vector<std::pair<QString, ScreenshotItem::State>>& made)
    {
        int written = 0;
        for (const auto& made1 : made)
            writeAll(shot(made1.first).toLocalFile(), toolScreenshotBytes(++written));
        // Read once every write is done, as the watcher reads a screenshot once it is whole: sshfs
        // tells the time of the last write only once the file is closed.
        std::vector<ScreenshotItem> records;
        for (const auto& [name, state] : made) {
            const QUrl url = shot(name);
            RecordBuilder record;
            record.id(RecordBuilder::uuid(unsigned(records.size()) + 1)).url(url).state(state)
                .fileBookmark(scope->makeBookmark(url)).fileIdentity(*FileIdentity::fromUrl(url));
            if (state == ScreenshotItem::State::temporary)
                record.expiresAt(h.clock.now().addingSeconds(60));
            records.push_back(record.build());
        }
        h.records.writeRecords(records);
        decided = records;
    }

    AppModel& start()
    {
        model = &startWatching(h, scope, store, events, monitor);
        return *model;
    }
    // The program killed: the next start reads what the disk holds.
    void kill()
    {
        h.model.reset();
        model = nullptr;
        monitor.reset();
    }
    void run(Duration total) { h.runWithFolderEvents(total); }
    // Past every Temporary screenshot's time, and a full look at the disk.
    void passTheExpiry()
    {
        h.loop.advance(61s);
        h.settle();
        model->reconcileAll();
        run(2s);
    }

    const ScreenshotItem* find(const QUuid& id) const
    {
        for (const ScreenshotItem& item : model->items()) {
            if (item.id == id)
                return &item;
        }
        return nullptr;
    }
    // What the Trashes hold: the home one and the stick's own.
    QStringList trashed() const
    {
        QStringList names;
        for (const QString& trash : {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"),
                                     stick + QStringLiteral("/.Trash-0")}) {
            names += QDir(trash + QStringLiteral("/files")).entryList(QDir::Files | QDir::Hidden | QDir::System);
        }
        return names;
    }

    ServicesTemporaryHome home;
    const QString root = QDir(home.path()).canonicalPath();
    const QString stick = root + QStringLiteral("/Stick");
    const QString folder = stick + QStringLiteral("/Screenshots");
    std::variant<std::monostate, std::unique_ptr<LoopVolume>, std::unique_ptr<ExfatFuseStick>, std::unique_ptr<SshfsVolume>>
        volume;
    ModelHarness h;
    LiveFolderEventSource events;
    std::shared_ptr<ScreenshotInboxMonitor> monitor;
    std::shared_ptr<LiveSecurityScopeAccess> scope = std::make_shared<LiveSecurityScopeAccess>();
    std::shared_ptr<LiveWatchFolderStore> store;
    AppModel* model = nullptr;
    std::vector<ScreenshotItem> decided;
};

} // namespace quillfern::testing
