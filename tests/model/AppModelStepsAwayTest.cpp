// Steps the last run left written on the records (a confirmed Move to Trash, a typed name) whose
// stick is unplugged when the program starts again: they stay written down, the records take no
// other decision meanwhile, and the steps are carried out when the stick is plugged in again, each
// file judged as it is then. The model runs as wired: the live watcher on inotify and the mount
// table, the live file operations, Trash, identities, bookmarks and folder store, on an exFAT stick
// served by FUSE in a temporary home.

#include "model/AppModel.h"

#include "platform/FolderEventSource.h"
#include "platform/MountTable.h"
#include "services/LiveFileOperations.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FileContents.h"
#include "support/FuseStickVolume.h"
#include "support/LastGuard.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ServicesTemporaryHome.h"
#include "support/WatcherFiles.h"
#include "watcher/LiveWatchFolderStore.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

// A screenshot as a screenshot tool on Linux writes it: a PNG whose Software chunk names the tool.
QByteArray stickScreenshotBytes(int number)
{
    QImage image(40 + number, 30, QImage::Format_RGB32);
    image.fill(QColor(20 * number % 255, 120, 60));
    return watchertest::encodedImage(std::move(image), "png", QStringLiteral("gnome-screenshot"));
}

class AppModelStepsAwayTest : public ::testing::TestWithParam<bool> {
protected:
    // The stick's screenshots: one whose Trash the person confirmed, one they typed a name for,
    // and one whose Trash they confirmed but which another computer changes while the stick is away.
    enum Shot : unsigned { trashed = 1, renamed, changed };

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(stickPath));
        stick = std::make_unique<testing::ExfatFuseStick>(stickPath);
        if (!stick->mounted())
            GTEST_SKIP() << stick->refusal().toStdString();
        ASSERT_TRUE(QDir().mkpath(folder));
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
        store->saveFolder(QUrl::fromLocalFile(folder));
        std::vector<ScreenshotItem> records;
        const std::pair<Shot, const char*> made[] = {{trashed, "Trashed.png"}, {renamed, "Renamed.png"}, {changed, "Changed.png"}};
        for (const auto& [shot, name] : made) {
            const QUrl url = QUrl::fromLocalFile(folder + QLatin1Char('/') + QString::fromLatin1(name));
            writeAll(url.toLocalFile(), stickScreenshotBytes(int(shot)));
            ScreenshotItem item = RecordBuilder()
                                      .id(RecordBuilder::uuid(shot))
                                      .url(url)
                                      .createdAt(Date::fromUnixSeconds(shot))
                                      .fileBookmark(scope->makeBookmark(url))
                                      .fileIdentity(*FileIdentity::fromUrl(url));
            // As the last run wrote them when the person asked, before it quit.
            if (shot == renamed)
                item.pendingName = QStringLiteral("Receipt");
            else
                item.pendingDisposal = ScreenshotItem::Disposal::trash;
            records.push_back(item);
        }
        h.records.writeRecords(records);
    }
    void TearDown() override
    {
        // The model and its watcher let go of the stick before it is unmounted.
        h.model.reset();
        monitor.reset();
    }

    AppModel& start()
    {
        AppModelDependencies d = h.diskDependencies(scope);
        d.fileOperations = std::make_shared<LiveFileOperations>();
        d.watchFolderStore = store;
        monitor = std::make_shared<ScreenshotInboxMonitor>(
            ScreenshotInboxMonitor::Environment{&h.clock, &h.loop, &h.runner, &events, nullptr, &MountTable::shared()});
        d.monitor = monitor;
        AppModel& model = h.make(std::move(d));
        model.start();
        h.runWithFolderEvents(3s);
        return model;
    }
    // The watcher's events and the model's turns, until `done` or the guard's time.
    bool runUntil(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < testing::kLastGuardMs)
            h.runWithFolderEvents(100ms);
        return done();
    }

    std::optional<ScreenshotItem> record(Shot shot) const
    {
        const std::optional<std::size_t> at = h.model->indexOfItem(RecordBuilder::uuid(shot));
        return at ? std::optional(h.model->items()[*at]) : std::nullopt;
    }
    std::optional<ScreenshotItem> onDisk(Shot shot)
    {
        for (const ScreenshotItem& item : h.dependencies().recordStore->load().items) {
            if (item.id == RecordBuilder::uuid(shot))
                return item;
        }
        return std::nullopt;
    }
    QString in(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QStringList stickTrash() const
    {
        return QDir(stickPath + QStringLiteral("/.Trash-0/files")).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QString inboxError() const
    {
        const std::optional<ScopedError>& error = h.model->inboxError();
        return error ? error->title + QLatin1Char(' ') + error->message : QString();
    }

    ServicesTemporaryHome home;
    const QString root = QDir(home.path()).canonicalPath();
    const QString stickPath = root + QStringLiteral("/Stick");
    // The stick's own top folder, or a folder on it.
    const QString folder = GetParam() ? stickPath : stickPath + QStringLiteral("/Screenshots");
    std::unique_ptr<testing::ExfatFuseStick> stick;
    ModelHarness h;
    LiveFolderEventSource events;
    std::shared_ptr<ScreenshotInboxMonitor> monitor;
    std::shared_ptr<LiveSecurityScopeAccess> scope = std::make_shared<LiveSecurityScopeAccess>();
    std::shared_ptr<LiveWatchFolderStore> store;
};

TEST_P(AppModelStepsAwayTest, StepsLeftByTheLastRunWaitForTheStickAndAreCarriedOutWhenItIsBack)
{
    ASSERT_EQ(stick->pull(), QString());
    AppModel& model = start();

    // Out of reach: every step stays written down, nothing is said, and the screenshot on its way
    // to the Trash takes no other decision.
    ASSERT_EQ(model.items().size(), 3u);
    for (const Shot shot : {trashed, renamed, changed}) {
        SCOPED_TRACE(shot);
        EXPECT_TRUE(model.unavailableItemIDs().contains(RecordBuilder::uuid(shot)));
        EXPECT_EQ(record(shot)->pendingDisposal, onDisk(shot)->pendingDisposal);
        EXPECT_EQ(record(shot)->pendingName, onDisk(shot)->pendingName);
    }
    EXPECT_EQ(record(trashed)->pendingDisposal, ScreenshotItem::Disposal::trash) << "the confirmed Trash was dropped";
    EXPECT_EQ(record(changed)->pendingDisposal, ScreenshotItem::Disposal::trash);
    EXPECT_EQ(record(renamed)->pendingName, QStringLiteral("Receipt")) << "the typed name was dropped";
    EXPECT_EQ(inboxError(), QString());
    EXPECT_TRUE(model.promptQueue().empty());
    model.keepItems(std::vector<QUuid>{RecordBuilder::uuid(trashed)});
    h.settle();
    EXPECT_EQ(record(trashed)->state, State::pending);
    EXPECT_TRUE(inboxError().contains(QStringLiteral("on its way to the Trash"))) << inboxError().toStdString();
    model.setInboxError(std::nullopt);

    // The stick comes back; meanwhile another computer saved over one of the screenshots.
    ASSERT_EQ(stick->plugBackIn(), QString());
    writeAll(in(QStringLiteral("Changed.png")), stickScreenshotBytes(40));
    const QByteArray changedBytes = readAll(in(QStringLiteral("Changed.png")));
    ASSERT_TRUE(runUntil([&] { return !record(trashed) && !record(renamed)->pendingName && !record(changed)->pendingDisposal; }))
        << "trashed: " << record(trashed).has_value() << ", named: " << record(renamed)->url.fileName().toStdString()
        << " waiting for " << record(renamed)->pendingName.value_or(QString()).toStdString()
        << ", changed one noted: " << record(changed)->pendingDisposal.has_value()
        << ", unavailable: " << model.unavailableItemIDs().size() << ", error: " << inboxError().toStdString();

    EXPECT_EQ(stickTrash(), QStringList{QStringLiteral("Trashed.png")});
    EXPECT_FALSE(QFile::exists(in(QStringLiteral("Trashed.png"))));
    EXPECT_EQ(record(renamed)->url, QUrl::fromLocalFile(in(QStringLiteral("Receipt.png"))));
    EXPECT_TRUE(QFile::exists(in(QStringLiteral("Receipt.png"))));
    // The changed file is the person's again: left where it is, and said.
    EXPECT_EQ(readAll(in(QStringLiteral("Changed.png"))), changedBytes);
    EXPECT_EQ(record(changed)->state, State::pending);
    EXPECT_TRUE(inboxError().contains(QStringLiteral("changed after you chose to throw"))) << inboxError().toStdString();
    EXPECT_FALSE(model.unavailableItemIDs().contains(RecordBuilder::uuid(renamed)));
    h.runWithFolderEvents(1s);
    EXPECT_EQ(h.dependencies().recordStore->load().items, model.items());
}

INSTANTIATE_TEST_SUITE_P(Folders, AppModelStepsAwayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& each) { return each.param ? "TheStickItself" : "AFolderOnTheStick"; });

} // namespace
} // namespace quillfern
