#include "records/RecordJournal.h"
#include "support/RecordBuilder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillfern;

namespace {

std::vector<ScreenshotItem> journalRecords(int count)
{
    return quillfern::testing::numberedRecords(count, [](ScreenshotItem& item, int) { item.state = ScreenshotItem::State::temporary; });
}

SeenArrival arrival(const QString& name)
{
    return SeenArrival{QStringLiteral("/shots/") + name, Date::fromUnixSeconds(5000.0), false};
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void appendBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// A list of records changed as a person changes it: a Keep, a new screenshot at the front, a
// record removed; the disk still holds the list before.
struct ChangedList {
    explicit ChangedList(int count)
        : items(journalRecords(count))
    {
        onDisk = runs.snapshot(items);
        before = items;
        items[std::size_t(count) / 2].state = ScreenshotItem::State::permanent;
        runs.recordChanged(std::size_t(count) / 2);
        items.insert(items.begin(), journalRecords(1).front());
        runs.recordsInserted(0, 1);
        removedID = items.back().id;
        items.pop_back();
        runs.recordRemoved(items.size());
    }
    std::vector<ScreenshotItem> items;
    std::vector<ScreenshotItem> before;
    RecordRuns runs;
    RecordRuns::Snapshot onDisk;
    QUuid removedID;
};

} // namespace

// What a quit writes down is only what changed, and the disk's list with it applied is the list
// the program held, at every length.
TEST(RecordJournal, ChangesAppliedToTheDisksListGiveTheListHeld)
{
    for (const int count : {1, 2, 17, 1000, 20000}) {
        SCOPED_TRACE(count);
        ChangedList list(count);
        const RecordJournal::Batch batch =
            RecordJournal::changes({list.onDisk}, list.runs.snapshot(list.items), {arrival("new.png")});
        // The Keep and the new record (and, where the list is one record long, nothing else).
        EXPECT_LE(batch.records.size(), 2u);
        EXPECT_EQ(batch.removed, std::vector<QUuid>{list.removedID});
        // Kilobytes, not the list.
        EXPECT_LT(RecordJournal::frame(batch).size(), 4096);

        const RecordJournal::Contents contents = RecordJournal::parse(RecordJournal::frame(batch));
        ASSERT_EQ(contents.batches.size(), 1u);
        EXPECT_FALSE(contents.lostSomething());
        std::vector<ScreenshotItem> items = list.before;
        std::vector<SeenArrival> arrivals;
        RecordJournal::apply(contents, items, arrivals);
        EXPECT_EQ(items, list.items);
        EXPECT_EQ(arrivals, std::vector<SeenArrival>{arrival("new.png")});
    }
}

// A write under way may land after the journal, or not: the journal gives the list held over
// either file, also where a record changed in the write under way and changed back since.
TEST(RecordJournal, TheSameListOverTheFileBeforeAndTheWriteUnderWay)
{
    std::vector<ScreenshotItem> items = journalRecords(300);
    RecordRuns runs;
    const RecordRuns::Snapshot onDisk = runs.snapshot(items);
    const std::vector<ScreenshotItem> first = items;
    items[10].state = ScreenshotItem::State::permanent;
    runs.recordChanged(10);
    items[200].state = ScreenshotItem::State::permanent;
    runs.recordChanged(200);
    const RecordRuns::Snapshot underWay = runs.snapshot(items);
    const std::vector<ScreenshotItem> second = items;
    items[10].state = ScreenshotItem::State::temporary;
    runs.recordChanged(10);
    items.erase(items.begin() + 250);
    runs.recordRemoved(250);

    const QByteArray journal = RecordJournal::frame(RecordJournal::changes({onDisk, underWay}, runs.snapshot(items), {}));
    for (const std::vector<ScreenshotItem>* file : {&first, &second}) {
        std::vector<ScreenshotItem> applied = *file;
        std::vector<SeenArrival> arrivals;
        RecordJournal::apply(RecordJournal::parse(journal), applied, arrivals);
        EXPECT_EQ(applied, items);
    }
}

// A batch cut short (a kill or a full disk halfway through the append), damage inside the file and
// an entry that does not decode cost only themselves: the batches after them are applied, and
// what was left out is told.
TEST(RecordJournal, DamageCostsOnlyItself)
{
    ChangedList list(100);
    const QByteArray whole = RecordJournal::frame(
        RecordJournal::changes({list.onDisk}, list.runs.snapshot(list.items), {}));
    RecordJournal::Batch later;
    later.arrivals = {arrival("later.png")};
    const QByteArray next = RecordJournal::frame(later);

    struct Case {
        const char* name;
        QByteArray bytes;
        std::size_t batches;
        bool lost;
    };
    QByteArray flipped = whole;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'a' ? 'b' : 'a';
    const Case cases[] = {
        {"whole", whole + next, 2, false},
        {"cut short at the end", whole + next.first(next.size() / 2), 1, true},
        {"cut short in the middle", whole.first(whole.size() - 9) + next, 1, true},
        {"a byte changed", flipped + next, 1, true},
        {"garbage before", QByteArray("\0\0\0 not a batch\n\0", 17) + whole + next, 2, true},
        {"empty", QByteArray(), 0, false},
        {"only a header", QByteArray("QFJ1 99999999999999999999 00\n"), 0, true},
        {"a negative length", QByteArray("QFJ1 -5 00\nabc\n"), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordJournal::Contents contents = RecordJournal::parse(c.bytes);
        EXPECT_EQ(contents.batches.size(), c.batches);
        EXPECT_EQ(contents.lostSomething(), c.lost);
        if (c.batches == 2) {
            std::vector<ScreenshotItem> items = list.before;
            std::vector<SeenArrival> arrivals;
            RecordJournal::apply(contents, items, arrivals);
            EXPECT_EQ(items, list.items);
            EXPECT_EQ(arrivals.size(), 1u);
        }
    }

    // A record that does not decode in a whole batch is left out, the others are not.
    RecordJournal::Batch two;
    two.records = {{0, journalRecords(1).front()}, {1, journalRecords(1).front()}};
    QByteArray text = RecordJournal::frame(two);
    const QByteArray payload = text.sliced(text.indexOf('\n') + 1).chopped(1);
    QByteArray damaged = payload;
    damaged.replace("\"state\":\"temporary\"", "\"state\":7");
    ASSERT_NE(damaged, payload);
    // The header is made anew for the changed payload: the batch is whole, its entries are not.
    const RecordJournal::Contents lossy = RecordJournal::parse(
        "QFJ1 " + QByteArray::number(damaged.size()) + ' '
        + QCryptographicHash::hash(damaged, QCryptographicHash::Sha256).toHex() + '\n' + damaged + '\n');
    ASSERT_EQ(lossy.batches.size(), 1u);
    EXPECT_EQ(lossy.batches.front().records.size(), 0u);
    EXPECT_EQ(lossy.ignoredEntries, 2);
    EXPECT_TRUE(lossy.lostSomething());
}

// On the disk: a private file beside the record file, appended batch by batch, read back whole;
// a whole write that holds every batch removes it, one taken before the last batch does not.
TEST(RecordJournal, AppendedPrivateAndRemovedOnlyByAWriteThatHoldsItAll)
{
    const QTemporaryDir folder;
    const QString recordFile = folder.filePath(QStringLiteral("data/screenshots.json"));
    RecordJournal journal(recordFile);
    ChangedList list(64);
    journal.loaded(list.onDisk, {}, false);
    EXPECT_TRUE(journal.read().batches.empty());

    const RecordJournal::WriteTicket early = journal.writeStarting(list.runs.snapshot(list.items));
    ASSERT_EQ(journal.writeChanges(list.runs.snapshot(list.items), {arrival("a.png")}), std::nullopt);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(journal.path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(journal.path()).absolutePath(), QFileInfo(recordFile).absolutePath());

    RecordJournal::Contents contents = journal.read();
    ASSERT_EQ(contents.batches.size(), 1u);
    std::vector<ScreenshotItem> items = list.before;
    std::vector<SeenArrival> arrivals;
    RecordJournal::apply(contents, items, arrivals);
    EXPECT_EQ(items, list.items);

    // The write taken before the batch lands: the batch is still needed (it has the arrival).
    journal.writeEnded(early, true);
    EXPECT_TRUE(QFileInfo::exists(journal.path()));
    // A second quit appends after the first.
    ASSERT_EQ(journal.writeLoss(QStringLiteral("the disk is full")), std::nullopt);
    contents = journal.read();
    ASSERT_EQ(contents.batches.size(), 2u);
    EXPECT_EQ(contents.lostReason(), QStringLiteral("the disk is full"));

    // A write taken after both lands: it holds them, and the journal goes.
    const RecordJournal::WriteTicket late = journal.writeStarting(list.runs.snapshot(list.items));
    journal.writeEnded(late, false);
    EXPECT_TRUE(QFileInfo::exists(journal.path()));
    const RecordJournal::WriteTicket landing = journal.writeStarting(list.runs.snapshot(list.items));
    journal.writeEnded(landing, true);
    EXPECT_FALSE(QFileInfo::exists(journal.path()));
}

// The file never grows past its bound, and a longer one (made by hand) is read only that far.
TEST(RecordJournal, TheFileStaysWithinItsBound)
{
    const QTemporaryDir folder;
    // A bound of a megabyte behaves as the program's, without half a gigabyte of filler.
    constexpr qsizetype kBound = 1024 * 1024;
    RecordJournal journal(folder.filePath(QStringLiteral("screenshots.json")), kBound);
    QByteArray filler(kBound - 10, 'x');
    appendBytes(journal.path(), filler);
    EXPECT_NE(journal.writeLoss(QStringLiteral("why")), std::nullopt);
    EXPECT_EQ(fileBytes(journal.path()).size(), filler.size());
    appendBytes(journal.path(), QByteArray(100, 'y'));
    const RecordJournal::Contents contents = journal.read();
    EXPECT_TRUE(contents.truncated);
    EXPECT_TRUE(contents.lostSomething());

    // Nor is anything but a regular file read or appended to.
    const QTemporaryDir other;
    RecordJournal fifo(other.filePath(QStringLiteral("screenshots.json")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo.path()).constData(), 0600), 0);
    EXPECT_TRUE(fifo.read().batches.empty());
    EXPECT_NE(fifo.writeLoss(QStringLiteral("why")), std::nullopt);
}
