// Sequences of what a running program does to its records and to their writes, made from seeded
// random sources: decisions on one record and on every record, decisions undone, renames, texts,
// screenshots arriving and records removed; batches of the journal taken and appended at once, or
// later, or refused by a full disk; whole writes of the record file that land, fail, or are still
// under way. After every step the next start reads the record file and the journal, on real files,
// and must compute exactly the list the program last had on the disk: the latest list a batch or a
// whole write put there, whichever came last.

#include "records/RecordJournal.h"
#include "records/ScreenshotRecordStore.h"

#include "support/FileSizeLimit.h"
#include "support/RecordBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

using namespace quillfern;

namespace {

using quillfern::testing::RecordBuilder;
using State = ScreenshotItem::State;

// A folder where syncs cost nothing, so that thousands of steps stay quick: shared memory where
// there is some, else the test's temporary folder.
QString quickFolder()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/qf-journal-XXXXXX")
                                                                : QDir::tempPath() + QStringLiteral("/qf-journal-XXXXXX");
}

std::vector<QUuid> ids(const std::vector<ScreenshotItem>& items)
{
    std::vector<QUuid> list;
    for (const ScreenshotItem& item : items)
        list.push_back(item.id);
    return list;
}

// The list read and the batches applied to it, each record by its number, for a failure to show.
std::string debugText(const RecordJournal::Contents& contents, const std::vector<ScreenshotItem>& items)
{
    std::string text = "\nloaded:";
    for (const ScreenshotItem& item : items)
        text += " " + std::to_string(item.id.toString().mid(30, 7).toUInt(nullptr, 16));
    for (const RecordJournal::Batch& batch : contents.batches) {
        text += "\nbatch: records";
        for (const auto& [at, item] : batch.records)
            text += " " + std::to_string(item.id.toString().mid(30, 7).toUInt(nullptr, 16)) + "@" + std::to_string(at);
        text += " patches";
        for (const auto& patch : batch.patches)
            for (const QUuid& id : patch.ids)
                text += " " + std::to_string(id.toString().mid(30, 7).toUInt(nullptr, 16));
        text += " removed";
        for (const QUuid& id : batch.removed)
            text += " " + std::to_string(id.toString().mid(30, 7).toUInt(nullptr, 16));
    }
    return text;
}

// The list at one moment, as the journal or a whole write took it.
struct Taken {
    std::uint64_t moment = 0;
    RecordRuns::Snapshot runs;
    std::vector<ScreenshotItem> items;
    std::vector<SeenArrival> arrivals;
};

// The program's side: its list, its runs, its writes and batches, and what the disk holds.
class Program {
public:
    Program(const QString& folder, qsizetype bound, quint32 seed)
        : recordFile(folder + QStringLiteral("/screenshots.json"))
        , journal(recordFile, bound)
        , random(seed)
        , bound_(bound)
    {
        for (int i = 0; i < 24; ++i)
            items.push_back(newRecord());
        writeFile(items, {});
        const RecordRuns::Snapshot first = runs.snapshot(items);
        journal.loaded(first, {}, false);
        onDisk = Taken{0, first, items, {}};
    }

    ScreenshotItem newRecord()
    {
        const unsigned n = ++made_;
        return RecordBuilder()
            .id(RecordBuilder::uuid(n))
            .path(QStringLiteral("/shots/Screenshot %1.png").arg(n))
            .createdAt(Date::fromUnixSeconds(700000000.0 + n))
            .state(State::temporary)
            .expiresAt(Date::fromUnixSeconds(900000000.0 + n))
            .recognizedText(QStringLiteral("Text of screenshot %1, a line or two of it.").arg(n))
            .fileBookmark(QByteArray("bookmark ") + QByteArray::number(n))
            .build();
    }

    // One step, chosen by the random source.
    void step()
    {
        const int roll = int(random.bounded(100));
        if (roll < 28)
            changeOne();
        else if (roll < 31)
            decideAll();
        else if (roll < 35)
            arrive();
        else if (roll < 39)
            removeSome();
        else if (roll < 42)
            noteArrival();
        else if (roll < 60)
            takeBatch();
        else if (roll < 74)
            appendOldestBatch(random.bounded(8) == 0);
        else if (roll < 84)
            startWrite();
        else if (roll < 95)
            endOldestWrite(random.bounded(5) != 0);
        else
            sessionSave();
    }

    // What the next start computes from the disk equals the list last on it.
    void checkNextStart(const char* when) const
    {
        SCOPED_TRACE(when);
        ScreenshotRecordStore::LoadResult loaded = ScreenshotRecordStore(recordFile).load();
        RecordJournal again(recordFile, bound_);
        const RecordJournal::Contents contents = again.read();
        EXPECT_FALSE(contents.lostSomething());
        RecordJournal::apply(contents, loaded.items, loaded.arrivals);
        ASSERT_EQ(ids(loaded.items), ids(durable().items)) << "moment " << durable().moment << debugText(contents, loaded.items);
        for (std::size_t at = 0; at < loaded.items.size(); ++at) {
            ASSERT_EQ(loaded.items[at], durable().items[at])
                << "moment " << durable().moment << ": " << json::serialize(encodeRecord(loaded.items[at])).toStdString()
                << " instead of " << json::serialize(encodeRecord(durable().items[at])).toStdString();
        }
        QSet<QString> arrived;
        for (const SeenArrival& arrival : loaded.arrivals)
            arrived.insert(arrival.path);
        for (const SeenArrival& arrival : durable().arrivals)
            EXPECT_TRUE(arrived.contains(arrival.path)) << arrival.path.toStdString();
    }

    // The list at the latest moment that reached the disk.
    const Taken& durable() const { return journaled && journaled->moment > onDisk.moment ? *journaled : onDisk; }

    int appended = 0;
    int refused = 0;
    int landed = 0;

private:
    void changed(std::size_t at, ScreenshotItem item)
    {
        earlier[items[at].id].push_back(items[at]);
        items[at] = std::move(item);
        runs.recordChanged(at);
    }

    void changeOne()
    {
        const std::size_t at = random.bounded(quint32(items.size()));
        ScreenshotItem item = items[at];
        switch (random.bounded(6)) {
        case 0: // Keep
            item.state = State::permanent;
            item.expiresAt.reset();
            break;
        case 1: // Temporary
            item.state = State::temporary;
            item.expiresAt = Date::fromUnixSeconds(950000000.0 + random.bounded(1000));
            break;
        case 2: { // Undo: back to what it was before its last change
            auto history = earlier.find(item.id);
            if (history == earlier.end() || history->empty())
                return;
            item = history->back();
            history->pop_back();
            items[at] = item;
            runs.recordChanged(at);
            return;
        }
        case 3: // Rename
            item.url = QUrl::fromLocalFile(QStringLiteral("/shots/Renamed %1.png").arg(random.bounded(1000000)));
            item.suggestedName = QStringLiteral("Name %1").arg(random.bounded(100));
            break;
        case 4: // Analysis
            item.imageDescription = QStringLiteral("A window, take %1.").arg(random.bounded(1000));
            item.recognizedText = QStringLiteral("Other text %1").arg(random.bounded(1000));
            break;
        default: // A bookmark that could not be made again
            item.fileBookmark.reset();
            break;
        }
        changed(at, std::move(item));
    }

    void decideAll()
    {
        const bool keep = random.bounded(2) == 0;
        for (std::size_t at = 0; at < items.size(); ++at) {
            ScreenshotItem item = items[at];
            item.state = keep ? State::permanent : State::temporary;
            if (keep)
                item.expiresAt.reset();
            else
                item.expiresAt = Date::fromUnixSeconds(960000000.0);
            changed(at, std::move(item));
        }
    }

    void arrive()
    {
        const int count = 1 + int(random.bounded(3));
        std::vector<ScreenshotItem> added;
        for (int i = 0; i < count; ++i)
            added.push_back(newRecord());
        items.insert(items.begin(), added.begin(), added.end());
        runs.recordsInserted(0, added.size());
    }

    void removeSome()
    {
        if (items.size() < 4)
            return;
        std::vector<std::size_t> positions;
        const int count = 1 + int(random.bounded(3));
        for (int i = 0; i < count; ++i)
            positions.push_back(random.bounded(quint32(items.size())));
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (auto at = positions.rbegin(); at != positions.rend(); ++at)
            items.erase(items.begin() + std::ptrdiff_t(*at));
        runs.recordsRemoved(positions);
    }

    void noteArrival()
    {
        if (!arrivals.empty() && random.bounded(2) == 0) {
            arrivals.erase(arrivals.begin() + random.bounded(quint32(arrivals.size())));
            return;
        }
        arrivals.push_back(SeenArrival{QStringLiteral("/shots/Seen %1.png").arg(++made_), Date::fromUnixSeconds(800000000.0 + made_), false});
    }

    Taken take(std::uint64_t moment)
    {
        return Taken{moment, runs.snapshot(items), items, arrivals};
    }

    void takeBatch() { batches.push_back(take(journal.nextMoment())); }

    void appendOldestBatch(bool diskFull)
    {
        if (batches.empty())
            return;
        const Taken batch = std::move(batches.front());
        batches.pop_front();
        std::optional<QString> failure;
        {
            std::optional<FileSizeLimit> full;
            if (diskFull)
                full.emplace(rlim_t(QFileInfo(journal.path()).exists() ? QFileInfo(journal.path()).size() + 1 : 1));
            failure = journal.writeChanges(batch.moment, batch.runs, batch.arrivals);
        }
        if (failure) {
            ++refused;
            return;
        }
        ++appended;
        if (!journaled || batch.moment > journaled->moment)
            journaled = batch;
    }

    void startWrite()
    {
        if (writes.size() >= 2)
            return;
        Taken write = take(0);
        write.moment = journal.writeStarting(write.runs, write.arrivals).moment;
        writes.push_back(std::move(write));
    }

    // As the program's writer does: the journal takes the write's list first, and the file is
    // replaced only when it did.
    void endOldestWrite(bool lands)
    {
        if (writes.empty())
            return;
        const Taken write = std::move(writes.front());
        writes.pop_front();
        if (lands && !journal.writeChanges(write.moment, write.runs, write.arrivals)) {
            if (!journaled || write.moment > journaled->moment)
                journaled = write;
            // A kill between the journal's batch and the file's rename.
            checkNextStart("the journal took the write's list, the file not yet");
            writeFile(write.items, write.arrivals);
            ++landed;
            if (write.moment > onDisk.moment)
                onDisk = write;
            // A kill between the file's rename and the journal's learning of it.
            checkNextStart("the file landed, the journal not told yet");
        } else {
            lands = false;
        }
        journal.writeEnded(RecordJournal::WriteTicket{write.moment}, lands);
    }

    // The desktop asks the program to save its state: what changed goes into the journal now,
    // and a whole write under way is told to stop.
    void sessionSave()
    {
        takeBatch();
        while (!batches.empty())
            appendOldestBatch(false);
        if (!writes.empty() && random.bounded(2) == 0)
            endOldestWrite(false);
    }

    void writeFile(const std::vector<ScreenshotItem>& list, const std::vector<SeenArrival>& seen) const
    {
        QSaveFile file(recordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        RecordRuns fresh;
        ScreenshotRecordStore::encode(1, fresh.snapshot(list), bytes, seen);
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }

    QString recordFile;
    RecordJournal journal;
    QRandomGenerator random;
    qsizetype bound_;
    unsigned made_ = 0;
    RecordRuns runs;
    std::vector<ScreenshotItem> items;
    std::vector<SeenArrival> arrivals;
    QHash<QUuid, std::vector<ScreenshotItem>> earlier;
    std::deque<Taken> batches;
    std::deque<Taken> writes;
    Taken onDisk;
    std::optional<Taken> journaled;
};

} // namespace

// Fifty sequences of a hundred and fifty steps each (QUILLFERN_TEST_JOURNAL_SEQUENCES sets how
// many), a third of them with a journal bound small enough that it is made again as one batch (or
// refuses one) every few steps.
TEST(RecordJournalSequences, TheNextStartComputesTheListLastOnTheDiskAfterEveryStep)
{
    const quint32 seeds = qEnvironmentVariableIsSet("QUILLFERN_TEST_JOURNAL_SEQUENCES")
                              ? quint32(qEnvironmentVariableIntValue("QUILLFERN_TEST_JOURNAL_SEQUENCES"))
                              : 50;
    int appended = 0;
    int refused = 0;
    int landed = 0;
    for (quint32 seed = 1; seed <= seeds && !::testing::Test::HasFailure(); ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        QTemporaryDir folder(quickFolder());
        ASSERT_TRUE(folder.isValid());
        Program program(folder.path(), seed % 3 == 0 ? 6 * 1024 : RecordJournal::kMaxBytes, seed);
        for (int step = 0; step < 150 && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            program.step();
            program.checkNextStart("after the step");
        }
        appended += program.appended;
        refused += program.refused;
        landed += program.landed;
    }
    // The sequences reach every path: batches appended and refused, whole writes landed.
    EXPECT_GT(appended, int(seeds) * 10);
    EXPECT_GT(refused, int(seeds) / 10);
    EXPECT_GT(landed, int(seeds) * 5);
}
