// A quit whose whole write of the records cannot finish in its time: what the person decided
// goes into the record journal beside the file, which the next start applies before anything
// else, folds into a whole write and removes; what could not be kept is said.

#include "model/AppModel.h"
#include "records/RecordJournal.h"

#include "support/FileSizeLimit.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

// The writer's work on threads of its own, as on the program's pool: a whole write of a long list
// takes the time it takes, whatever the window's thread does meanwhile. Completions come back
// when the test asks.
class ThreadWriter final : public BackgroundRunner {
public:
    ~ThreadWriter() override { join(); }
    void submit(Work work, std::stop_token token) override
    {
        const std::lock_guard lock(mutex_);
        threads_.emplace_back([this, work = std::move(work), token] {
            ++started_;
            Completion completion = work(token);
            const std::lock_guard done(mutex_);
            completions_.push_back(std::move(completion));
        });
    }
    int started() const { return started_.load(); }
    void join()
    {
        std::vector<std::thread> threads;
        {
            const std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& thread : threads)
            thread.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::vector<Completion> completions_;
    std::atomic<int> started_{0};
};

std::vector<ScreenshotItem> temporaryRecords(int count)
{
    std::vector<ScreenshotItem> items;
    items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(QStringLiteral("/shots/Screenshot %1.png").arg(i));
        item.createdAt = Date::fromUnixSeconds(700000000.0 + i);
        item.state = ScreenshotItem::State::temporary;
        item.expiresAt = Date::fromUnixSeconds(900000000.0 + i);
        item.recognizedText = QStringLiteral("Text read from screenshot %1, a line or two of it.").arg(i);
        items.push_back(std::move(item));
    }
    return items;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The record file and its journal as they are on the disk now: what a process that ends at this
// moment leaves to the next start.
void copyDiskState(const QString& recordPath, const QString& into)
{
    for (const QString& path : {recordPath, RecordJournal(recordPath).path()}) {
        const QString copy = QDir(into).filePath(QFileInfo(path).fileName());
        QFile::remove(copy);
        if (QFileInfo::exists(path)) {
            ASSERT_TRUE(QFile::copy(path, copy));
        }
    }
}

std::optional<ScreenshotItem> recordOf(const AppModel& model, const QUuid& id)
{
    for (const ScreenshotItem& item : model.items())
        if (item.id == id)
            return item;
    return std::nullopt;
}

// 100,000 records; the program has just started and still compares them with the folder when the
// person keeps a screenshot and quits 0.05 s later. The disk does not finish the whole write in the
// quit's time (here: at once): the Keep is in the journal, synced before the quit returns, and the
// next start has it; that start writes the whole file, and the journal goes.
TEST(AppModelQuitJournal, AKeepRightBeforeAQuitDuringTheStartsReconciliationIsKeptAtOneHundredThousand)
{
    constexpr int kRecords = 100000;
    ModelHarness h;
    const std::vector<ScreenshotItem> records = temporaryRecords(kRecords);
    writeFile(h.recordPath, ScreenshotRecordStore::Envelope{1, records}.encoded());
    ThreadWriter writer;
    h.recordsWriter = &writer;
    AppModelDependencies dependencies = h.dependencies();
    dependencies.saveFinishLimit = 1ms;
    dependencies.saveJournalAfter = 1ms;
    h.model = std::make_unique<AppModel>(std::move(dependencies), h.runtime(), nullptr,
                                         AppModel::RecordLoading::inBackground);
    AppModel& model = *h.model;
    model.start();
    // The load on its worker, then the start as far as the first reconciliation, which stays under way.
    for (int turn = 0; turn < 100 && model.items().size() != std::size_t(kRecords); ++turn) {
        h.runner.runNext();
        h.loop.runUntilIdle();
    }
    ASSERT_EQ(model.items().size(), std::size_t(kRecords));
    h.loop.runUntilIdle();
    ASSERT_TRUE(model.reconcileTask()) << "the start's reconciliation has ended";

    const ScreenshotItem kept = model.items()[kRecords / 3];
    model.keepItems({kept});
    ASSERT_EQ(recordOf(model, kept.id)->state, ScreenshotItem::State::permanent);
    // The Keep's write is under way on its worker when the quit comes.
    for (int spin = 0; spin < 100000 && writer.started() == 0; ++spin)
        std::this_thread::yield();
    ASSERT_GT(writer.started(), 0);

    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    const QTemporaryDir afterQuit;
    copyDiskState(h.recordPath, afterQuit.path());
    writer.join();

    {
        ModelHarness next;
        next.recordPath = QDir(afterQuit.path()).filePath(QFileInfo(h.recordPath).fileName());
        AppModel& restarted = next.make();
        ASSERT_EQ(restarted.items().size(), std::size_t(kRecords));
        const std::optional<ScreenshotItem> found = recordOf(restarted, kept.id);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->state, ScreenshotItem::State::permanent) << "the Keep was lost";
        EXPECT_FALSE(found->expiresAt);
        EXPECT_FALSE(restarted.backgroundIssue());
        // The start folded the journal into a whole write, and removed it.
        next.settle();
        EXPECT_FALSE(QFileInfo::exists(RecordJournal(next.recordPath).path()));
        const std::vector<ScreenshotItem> onDisk = ScreenshotRecordStore(next.recordPath).load().items;
        ASSERT_EQ(onDisk.size(), std::size_t(kRecords));
        EXPECT_EQ(onDisk, restarted.items());
    }
}

// A quit that wrote a journal, a start that could not write the whole file either and another
// quit: both quits' changes come back, and the journal goes once a whole write holds them.
TEST(AppModelQuitJournal, JournalsOfTwoQuitsInARowAddUp)
{
    ModelHarness h;
    const std::vector<ScreenshotItem> records = temporaryRecords(50);
    writeFile(h.recordPath, ScreenshotRecordStore::Envelope{1, records}.encoded());
    const QString journal = RecordJournal(h.recordPath).path();
    for (const int keep : {10, 20}) {
        ModelHarness run;
        run.recordPath = h.recordPath;
        // The disk takes a few kilobytes, not the whole file (nor the start's write of it).
        const FileSizeLimit nearlyFull(rlim_t(3000));
        AppModel& model = run.make();
        model.keepItems({records[std::size_t(keep)]});
        EXPECT_EQ(model.flushPendingSave(), std::nullopt);
        EXPECT_TRUE(QFileInfo::exists(journal));
    }
    ModelHarness last;
    last.recordPath = h.recordPath;
    AppModel& model = last.make();
    EXPECT_EQ(recordOf(model, records[10].id)->state, ScreenshotItem::State::permanent);
    EXPECT_EQ(recordOf(model, records[20].id)->state, ScreenshotItem::State::permanent);
    EXPECT_EQ(recordOf(model, records[30].id)->state, ScreenshotItem::State::temporary);
    last.settle();
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// Where neither the file nor the journal can be written, the quit says so; where a journal came
// back damaged (a quit cut short as it wrote it), the next start keeps what it can and tells the
// person that changes were lost, in the quit's own words.
TEST(AppModelQuitJournal, WhatCouldNotBeKeptIsSaid)
{
    {
        ModelHarness h;
        AppModel& model = h.make();
        model.setItems({RecordBuilder().id(RecordBuilder::uuid(1))});
        const FileSizeLimit full(rlim_t(10));
        model.saveNow();
        EXPECT_TRUE(model.flushPendingSave().has_value());
    }
    ModelHarness h;
    const std::vector<ScreenshotItem> records = temporaryRecords(5);
    writeFile(h.recordPath, ScreenshotRecordStore::Envelope{1, records}.encoded());
    RecordJournal::Batch batch;
    ScreenshotItem kept = records[1];
    kept.state = ScreenshotItem::State::permanent;
    kept.expiresAt.reset();
    batch.records = {{1, kept}};
    const QByteArray whole = RecordJournal::frame(batch);
    ScreenshotItem other = records[2];
    other.state = ScreenshotItem::State::permanent;
    batch.records = {{2, other}};
    writeFile(RecordJournal(h.recordPath).path(), whole + RecordJournal::frame(batch).chopped(7));

    AppModel& model = h.make();
    EXPECT_EQ(recordOf(model, kept.id)->state, ScreenshotItem::State::permanent);
    EXPECT_EQ(recordOf(model, other.id)->state, ScreenshotItem::State::temporary);
    ASSERT_TRUE(model.backgroundIssue());
    EXPECT_EQ(model.backgroundIssue()->kind, BackgroundIssue::Kind::changesLostAtQuit);
    EXPECT_TRUE(model.backgroundIssue()->message().contains(QStringLiteral("Recent changes are lost")))
        << model.backgroundIssue()->message().toStdString();
}

} // namespace
} // namespace quillfern
