// Every change the person makes is on the disk at once, whatever the whole write of the record
// file does: the next start of a program killed at any moment (the disk's record file and journal
// as they are then) computes the list the program held. Through the model as the program wires
// it, on real files; the record file's writer is held where the whole file could not land in time.

#include "model/AppModel.h"
#include "records/RecordJournal.h"
#include "services/LiveFileOperations.h"

#include "support/DeferredRunner.h"
#include "support/ModelHarness.h"
#include "support/NextStartReads.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::nextStartReads;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using State = ScreenshotItem::State;

// Whether two lists are the same, and where they first differ when not.
::testing::AssertionResult sameList(const std::vector<ScreenshotItem>& next, const std::vector<ScreenshotItem>& held)
{
    if (next.size() != held.size())
        return ::testing::AssertionFailure() << next.size() << " records instead of " << held.size();
    for (std::size_t at = 0; at < next.size(); ++at) {
        if (!(next[at] == held[at])) {
            return ::testing::AssertionFailure() << "record " << at << ": " << json::serialize(encodeRecord(next[at])).toStdString()
                                                 << " instead of " << json::serialize(encodeRecord(held[at])).toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<ScreenshotItem> waitingRecords(int count, int textBytes = 40)
{
    const QString text(textBytes, QLatin1Char('t'));
    std::vector<ScreenshotItem> items;
    items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        items.push_back(RecordBuilder()
                            .id(RecordBuilder::uuid(unsigned(i) + 1000))
                            .path(QStringLiteral("/shots/Screenshot %1.png").arg(i))
                            .createdAt(Date::fromUnixSeconds(700000000.0 + i))
                            .state(State::pending)
                            .recognizedText(text)
                            .build());
    }
    return items;
}

// The list the next start computes from the disk as it is now (the record file and its journal,
// copied as a kill at this moment leaves them), read by a model made as the program makes it.
std::vector<ScreenshotItem> listAfterAKill(const QString& recordPath)
{
    const QTemporaryDir copy;
    const QString copied = QDir(copy.path()).filePath(QFileInfo(recordPath).fileName());
    for (const QString& path : {recordPath, RecordJournal(recordPath).path()}) {
        if (QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy(path, QDir(copy.path()).filePath(QFileInfo(path).fileName())));
        }
    }
    ModelHarness next;
    next.recordPath = copied;
    return next.make().items();
}

// The whole write of a long list takes seconds the person does not wait for: here it never ends.
class AppModelDurableTest : public ::testing::Test {
protected:
    AppModelDurableTest() { h.recordsWriter = &heldWrites; }

    AppModel& make(const std::vector<ScreenshotItem>& records, AppModelDependencies dependencies)
    {
        h.records.writeRecords(records);
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        return h.make(std::move(dependencies));
    }

    ModelHarness h;
    DeferredRunner heldWrites{h.loop};
};

// 100,000 records; each change the person makes, one after another, is in what a kill right after
// it leaves on the disk: a Keep, a Temporary, a rename of the file, a screenshot arriving, and a
// Keep of every record at once.
TEST_F(AppModelDurableTest, EveryChangeIsOnTheDiskAtOnceAtAHundredThousandRecordsWhileTheWholeWriteWaits)
{
    constexpr int kRecords = 100000;
    ScreenshotFolder folder;
    std::vector<ScreenshotItem> records = waitingRecords(kRecords);
    const QUrl shot = folder.write(QStringLiteral("Receipt.png"), ScreenshotFolder::picture(8, 8));
    records[5].url = shot;
    records[5].fileIdentity = FileIdentity::fromUrl(shot);
    h.fileOperations->onMove = [](const QUrl& from, const QUrl& to) { LiveFileOperations().moveItem(from, to); };
    AppModelDependencies dependencies = h.dependencies();
    dependencies.fileIdentity = &FileIdentity::fromUrl;
    AppModel& model = make(records, std::move(dependencies));
    ASSERT_EQ(model.items().size(), std::size_t(kRecords));

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"a Keep", [&] { model.keepItems(std::vector<QUuid>{records[kRecords / 3].id}); }},
        {"a Temporary", [&] { model.makeItemsTemporary(std::vector<QUuid>{records[7].id}, TemporaryDuration::oneHour); }},
        {"a rename",
         [&] {
             std::optional<bool> kept;
             model.renameItem(records[5].id, QStringLiteral("Taxi"), AppModel::ErrorScope::inbox, [&](bool done) { kept = done; });
             h.settle();
             EXPECT_EQ(kept, true);
         }},
        {"an arrival",
         [&] {
             h.monitor->reportScreenshot(folder.write(QStringLiteral("New.png"), ScreenshotFolder::picture(8, 8)));
             h.settle();
             EXPECT_EQ(model.items().size(), std::size_t(kRecords) + 1);
         }},
        {"a Keep of every record",
         [&] {
             std::vector<QUuid> all;
             for (const ScreenshotItem& item : model.items())
                 all.push_back(item.id);
             model.keepItems(all);
             h.settle();
         }},
    };
    const QByteArray asLoaded = h.records.contents();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const std::vector<ScreenshotItem> before = model.items();
        c.change();
        ASSERT_FALSE(model.items() == before) << "the change changed nothing";
        ASSERT_EQ(h.records.contents(), asLoaded) << "a whole write landed";
        EXPECT_TRUE(sameList(listAfterAKill(h.recordPath), model.items())) << "the change is not on the disk";
    }
    // The journal of a Keep of every record names them and their new state, not their texts.
    EXPECT_LT(QFileInfo(RecordJournal(h.recordPath).path()).size(), 16 * 1024 * 1024);
}

// Select All on ten thousand, Keep, and the session ends a moment later: the whole file cannot
// land in the quit's time (here: none at all), and every Keep is still there at the next start.
TEST_F(AppModelDurableTest, ADecisionOnTenThousandMadeAMomentBeforeTheQuitIsKept)
{
    std::vector<ScreenshotItem> records = waitingRecords(12000, 3000);
    AppModelDependencies dependencies = h.dependencies();
    dependencies.saveFinishLimit = 1ms;
    AppModel& model = make(records, std::move(dependencies));
    std::vector<QUuid> chosen;
    for (std::size_t i = 0; i < 10000; ++i)
        chosen.push_back(records[i].id);
    model.keepItems(chosen);
    h.loop.runOneTurn();

    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    const std::vector<ScreenshotItem> next = listAfterAKill(h.recordPath);
    ASSERT_EQ(next.size(), records.size());
    int kept = 0;
    for (const ScreenshotItem& item : next)
        kept += item.state == State::permanent ? 1 : 0;
    EXPECT_EQ(kept, 10000);
    EXPECT_TRUE(sameList(next, model.items()));
}

// SIGKILL soon after SIGTERM: whatever the quit had taken in before its look at the folder (a Keep,
// the screenshots the watcher had seen arrive) is on the disk before that look begins, and what
// the look finds follows it.
TEST_F(AppModelDurableTest, TheQuitWritesWhatItKnowsBeforeItLooksAtTheFolder)
{
    const std::vector<ScreenshotItem> records = waitingRecords(50);
    AppModel& model = make(records, h.dependencies());
    model.keepItems(std::vector<QUuid>{records[10].id});
    const SeenArrival seen{QStringLiteral("/shots/Seen by the watcher.png"), Date::fromUnixSeconds(800000000.0), false};
    const SeenArrival found{QStringLiteral("/shots/Found by the quit.png"), Date::fromUnixSeconds(800000001.0), false};
    h.monitor->unrecorded = {seen};
    h.monitor->foundAtQuit = {found};
    std::optional<ScreenshotRecordStore::LoadResult> atTheLook;
    h.monitor->duringQuitLook = [&] {
        // The kill comes while the quit lists the folder.
        atTheLook = nextStartReads(h.recordPath);
    };

    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    ASSERT_TRUE(atTheLook);
    EXPECT_TRUE(sameList(atTheLook->items, model.items()));
    EXPECT_EQ(atTheLook->arrivals, std::vector<SeenArrival>{seen});
    const ScreenshotRecordStore::LoadResult after = nextStartReads(h.recordPath);
    EXPECT_EQ(after.arrivals, (std::vector<SeenArrival>{seen, found}));
}

// The desktop saves the session while a whole write runs, the person then undoes a decision
// (Temporary, then Keep again), and the program ends before the next whole write lands: the next
// start has the Keep, not the Temporary of the earlier batch.
TEST_F(AppModelDurableTest, AnUndoAfterASessionSaveDuringAWriteIsWhatTheNextStartHas)
{
    const std::vector<ScreenshotItem> records = waitingRecords(200);
    AppModel& model = make(records, h.dependencies());
    const QUuid target = records[20].id;
    // A write of the list with a decision is under way.
    model.keepItems(std::vector<QUuid>{records[30].id});
    model.makeItemsTemporary(std::vector<QUuid>{target}, TemporaryDuration::fiveMinutes);
    // The session manager asks the program to save its state; the program goes on.
    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    // The write taken before the session save lands, and the one after it is taken.
    heldWrites.runAll();
    h.loop.runUntilIdle();
    // The undo: Keep again, its write under way when the end comes.
    model.keepItems(std::vector<QUuid>{target});
    const std::vector<ScreenshotItem> next = listAfterAKill(h.recordPath);
    const auto found = std::find_if(next.begin(), next.end(), [&](const ScreenshotItem& item) { return item.id == target; });
    ASSERT_NE(found, next.end());
    EXPECT_EQ(found->state, State::permanent);
    EXPECT_TRUE(sameList(next, model.items()));
}

// The whole writer as the program's: writes take a while on a thread of their own and land in
// the order asked, or are held by the test; a held write is one the end of the program cuts short.
class SteppedWriter final : public BackgroundRunner {
public:
    explicit SteppedWriter(MainLoop& loop)
        : loop_(loop)
    {
    }
    void submit(Work work, std::stop_token token) override { jobs_.push_back({std::move(work), std::move(token)}); }
    bool runOne()
    {
        if (jobs_.empty())
            return false;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        if (Completion completion = job.work(job.token))
            loop_.post(std::move(completion));
        return true;
    }
    std::size_t waiting() const { return jobs_.size(); }

private:
    struct Job {
        Work work;
        std::stop_token token;
    };
    MainLoop& loop_;
    std::deque<Job> jobs_;
};

// Sequences of decisions, undos, new screenshots, removals, whole writes that land or wait,
// session saves the program goes on after and coalesced saves, from seeded random sources: at
// every step (a coalesced save's second later), the list a start after a kill computes is the
// list the program holds.
TEST(AppModelDurableSequences, AfterEveryStepAKillLeavesTheListTheProgramHolds)
{
    const int seeds = qEnvironmentVariableIsSet("QUILLFERN_TEST_JOURNAL_SEQUENCES")
                          ? qEnvironmentVariableIntValue("QUILLFERN_TEST_JOURNAL_SEQUENCES")
                          : 12;
    for (int seed = 1; seed <= seeds && !::testing::Test::HasFailure(); ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        QRandomGenerator random{quint32(seed)};
        ModelHarness h;
        SteppedWriter writes(h.loop);
        h.recordsWriter = &writes;
        h.records.writeRecords(waitingRecords(40));
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        AppModel& model = h.make();
        unsigned made = 0;
        QHash<QUuid, std::vector<ScreenshotItem>> earlier;
        for (int step = 0; step < 60 && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            const std::vector<ScreenshotItem>& items = model.items();
            const ScreenshotItem one = items[random.bounded(quint32(items.size()))];
            switch (random.bounded(10)) {
            case 0:
                model.keepItems(std::vector<QUuid>{one.id});
                break;
            case 1:
                model.makeItemsTemporary(std::vector<QUuid>{one.id}, TemporaryDuration::oneHour);
                break;
            case 2: {
                std::vector<QUuid> some;
                for (const ScreenshotItem& item : items) {
                    if (random.bounded(3) == 0)
                        some.push_back(item.id);
                }
                if (random.bounded(2) == 0)
                    model.keepItems(some);
                else
                    model.makeItemsTemporary(some, TemporaryDuration::fiveMinutes);
                break;
            }
            case 3:
                model.removeRecords({one.id});
                model.saveNow();
                break;
            case 4: {
                ++made;
                ScreenshotItem arrived = RecordBuilder().id(RecordBuilder::uuid(made + 500000)).path(QStringLiteral("/shots/New %1.png").arg(made));
                model.insertItem(0, arrived);
                model.saveNow();
                break;
            }
            case 5: {
                // An analysis result, saved with the coalesced save.
                const std::size_t at = *model.indexOfItem(one.id);
                ScreenshotItem described = model.items()[at];
                earlier[described.id].push_back(described);
                described.imageDescription = QStringLiteral("Described at step %1").arg(step);
                model.setItem(at, described);
                model.scheduleSave();
                break;
            }
            case 6:
                writes.runOne();
                h.loop.runUntilIdle();
                break;
            case 7:
                h.loop.advance(1s);
                break;
            case 8:
                // The session saves its state; the program goes on.
                EXPECT_EQ(model.flushPendingSave(), std::nullopt);
                break;
            default: {
                // Undo: the record back as it was before its last described change.
                auto history = earlier.find(one.id);
                if (history == earlier.end() || history->empty())
                    break;
                const std::size_t at = *model.indexOfItem(one.id);
                model.setItem(at, history->back());
                history->pop_back();
                model.saveNow();
                break;
            }
            }
            h.loop.runUntilIdle();
            // A change saved with the coalesced save is on the disk within the second after it.
            if (model.saveTask())
                h.loop.advance(1s);
            EXPECT_TRUE(sameList(listAfterAKill(h.recordPath), model.items()));
        }
        // The program goes on: every write lands, the file alone holds the list, the journal goes.
        while (writes.runOne())
            h.loop.runUntilIdle();
        EXPECT_TRUE(sameList(ScreenshotRecordStore(h.recordPath).load().items, model.items()));
        EXPECT_FALSE(QFileInfo::exists(RecordJournal(h.recordPath).path()));
    }
}

} // namespace
} // namespace quillfern
