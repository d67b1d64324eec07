#include "records/RecordRuns.h"
#include "records/ScreenshotRecordStore.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

using namespace quillfern;

namespace {

std::vector<ScreenshotItem> records(int count)
{
    return quillfern::testing::numberedRecords(count);
}

std::vector<ScreenshotItem> flattened(const RecordRuns::Snapshot& snapshot)
{
    std::vector<ScreenshotItem> items;
    for (const auto& run : snapshot)
        items.insert(items.end(), run->begin(), run->end());
    return items;
}

} // namespace

// A snapshot is the list as it stands; one taken earlier stays as it was for the writer still
// reading it; only the changed record's run is made again.
TEST(RecordRuns, SnapshotsFollowChangesAndShareWhatDidNotChange)
{
    std::vector<ScreenshotItem> items = records(int(RecordRuns::kRunLength) * 3 + 5);
    RecordRuns runs;
    const RecordRuns::Snapshot first = runs.snapshot(items);
    EXPECT_EQ(flattened(first), items);

    const std::vector<ScreenshotItem> before = items;
    const std::size_t changed = RecordRuns::kRunLength + 2;
    items[changed].state = ScreenshotItem::State::permanent;
    runs.recordChanged(changed);
    items.back().recognizedText = QStringLiteral("text");
    runs.recordChanged(items.size() - 1);
    const RecordRuns::Snapshot second = runs.snapshot(items);

    EXPECT_EQ(flattened(second), items);
    EXPECT_EQ(flattened(first), before);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second[0], first[0]);
    EXPECT_NE(second[1], first[1]);
    EXPECT_EQ(second[2], first[2]);
    EXPECT_NE(second[3], first[3]);
}

// Records added, removed or reordered: the whole list is taken again, at any length.
TEST(RecordRuns, ListChangesTakeTheWholeList)
{
    RecordRuns runs;
    for (const int count : {int(RecordRuns::kRunLength) * 2, 0, 1, int(RecordRuns::kRunLength) + 1}) {
        std::vector<ScreenshotItem> items = records(count);
        runs.listChanged();
        const RecordRuns::Snapshot snapshot = runs.snapshot(items);
        EXPECT_EQ(flattened(snapshot), items) << count;
        EXPECT_EQ(RecordRuns::count(snapshot), items.size()) << count;
    }
}

// Runs made ahead, a budget at a time, while a long series of changes goes on: the snapshot then
// shares them instead of copying their records, and is still the list as it stands, after a
// wholesale change too and with a change after a run was made ahead.
TEST(RecordRuns, RunsMadeAheadAreSharedByTheNextSnapshot)
{
    std::vector<ScreenshotItem> items = records(int(RecordRuns::kRunLength) * 4);
    RecordRuns runs;
    runs.listChanged();
    runs.remakeChanged(items, RecordRuns::kRunLength * 2);
    runs.remakeChanged(items, RecordRuns::kRunLength);
    const std::size_t changedLater = RecordRuns::kRunLength / 2;
    items[changedLater].state = ScreenshotItem::State::permanent;
    runs.recordChanged(changedLater);
    const RecordRuns::Snapshot first = runs.snapshot(items);
    EXPECT_EQ(flattened(first), items);

    for (std::size_t at = 0; at < items.size(); ++at) {
        items[at].suggestedName = QStringLiteral("name %1").arg(at);
        runs.recordChanged(at);
        if (at % RecordRuns::kRunLength == RecordRuns::kRunLength - 1)
            runs.remakeChanged(items, RecordRuns::kRunLength);
    }
    // A change the runs were not told of shows what the snapshot copies: nothing, for each run
    // was made as its last record changed.
    const std::vector<ScreenshotItem> noted = items;
    items[1].suggestedName = QStringLiteral("not noted");
    const RecordRuns::Snapshot ahead = runs.snapshot(items);
    EXPECT_EQ(flattened(ahead), noted);
    for (std::size_t run = 0; run < first.size(); ++run)
        EXPECT_NE(ahead[run], first[run]) << run;
}

// Across chunks of runs: changes, arrivals and removals anywhere in a list of several chunks, with
// snapshots taken between them. Each snapshot is the list as it stood, and stays so; after a change
// in place, every run outside the changed one is still shared.
TEST(RecordRuns, SnapshotsOverManyChunksFollowEveryEditAndStayAsTaken)
{
    std::vector<ScreenshotItem> items = records(int(RecordRuns::kRunLength * RecordRuns::kChunkRuns) * 3 + 7);
    RecordRuns runs;
    runs.listChanged();
    std::vector<std::pair<RecordRuns::Snapshot, std::vector<ScreenshotItem>>> taken;
    std::mt19937 random(7);
    // Arrivals crowd one place just before the first chunk's end, so that runs split there and
    // push runs into the next chunk; removals empty runs in the second chunk, taking them out.
    const std::size_t crowded = RecordRuns::kRunLength * RecordRuns::kChunkRuns - 3;
    const std::size_t emptied = RecordRuns::kRunLength * RecordRuns::kChunkRuns * 3 / 2;
    for (int step = 0; step < 400; ++step) {
        std::uniform_int_distribution<std::size_t> anywhere(0, items.size() - 1);
        switch (step % 4) {
        case 0:
        case 1: {
            const std::size_t at = anywhere(random);
            items[at].suggestedName = QStringLiteral("step %1").arg(step);
            runs.recordChanged(at);
            break;
        }
        case 2:
            items.insert(items.begin() + std::ptrdiff_t(crowded), records(1).front());
            runs.recordsInserted(crowded, 1);
            break;
        default:
            items.erase(items.begin() + std::ptrdiff_t(emptied));
            runs.recordRemoved(emptied);
            break;
        }
        if (step % 9 == 0)
            taken.emplace_back(runs.snapshot(items), items);
    }
    for (const auto& [snapshot, asTaken] : taken)
        EXPECT_EQ(flattened(snapshot), asTaken);

    const RecordRuns::Snapshot before = runs.snapshot(items);
    const std::size_t changed = items.size() / 2;
    items[changed].state = ScreenshotItem::State::permanent;
    runs.recordChanged(changed);
    const RecordRuns::Snapshot after = runs.snapshot(items);
    EXPECT_EQ(flattened(after), items);
    ASSERT_EQ(after.size(), before.size());
    std::size_t differing = 0;
    for (std::size_t run = 0; run < after.size(); ++run)
        differing += after[run] != before[run] ? 1 : 0;
    EXPECT_EQ(differing, 1u);
}

// Records that arrive or leave one at a time remake only the run they land in or leave (a run
// that doubles is split in two); every other run stays shared, and the snapshot is the list.
TEST(RecordRuns, ArrivalsAndRemovalsRemakeOnlyTheirRun)
{
    struct Case {
        const char* name;
        std::size_t position;
        bool inserted;
    };
    const std::size_t length = RecordRuns::kRunLength;
    const std::vector<Case> cases = {
        {"at the front", 0, true},
        {"in the third run", 2 * length + 3, true},
        {"at the end", 4 * length + 5, true},
        {"removed from the front", 0, false},
        {"removed from the last run", 4 * length + 4, false},
    };
    for (const Case& c : cases) {
        std::vector<ScreenshotItem> items = records(int(length) * 4 + 5);
        RecordRuns runs;
        const RecordRuns::Snapshot before = runs.snapshot(items);
        if (c.inserted) {
            items.insert(items.begin() + std::ptrdiff_t(c.position), records(1).front());
            runs.recordsInserted(c.position, 1);
        } else {
            items.erase(items.begin() + std::ptrdiff_t(c.position));
            runs.recordRemoved(c.position);
        }
        const RecordRuns::Snapshot after = runs.snapshot(items);
        EXPECT_EQ(flattened(after), items) << c.name;
        std::size_t shared = 0;
        for (const auto& run : after)
            shared += std::count(before.begin(), before.end(), run);
        EXPECT_EQ(shared, before.size() - 1) << c.name;
    }

    // A hundred at the front: runs split as they grow, and no run is ever the whole list.
    std::vector<ScreenshotItem> items = records(int(length));
    RecordRuns runs;
    (void)runs.snapshot(items);
    for (int i = 0; i < 100; ++i) {
        items.insert(items.begin(), records(1).front());
        runs.recordsInserted(0, 1);
        if (i % 7 == 0)
            (void)runs.snapshot(items);
    }
    for (int i = 0; i < 30; ++i) {
        items.erase(items.begin() + 5);
        runs.recordRemoved(5);
    }
    const RecordRuns::Snapshot snapshot = runs.snapshot(items);
    EXPECT_EQ(flattened(snapshot), items);
    for (const auto& run : snapshot)
        EXPECT_LT(run->size(), 2 * length);
}

// The file written from runs is the file written from the list.
TEST(RecordRuns, EncodeAsTheWholeList)
{
    const std::vector<ScreenshotItem> items = records(int(RecordRuns::kRunLength) + 3);
    RecordRuns runs;
    EXPECT_EQ(ScreenshotRecordStore::encoded(1, runs.snapshot(items)),
              (ScreenshotRecordStore::Envelope{1, items}.encoded()));
    EXPECT_EQ(ScreenshotRecordStore::encoded(1, runs.snapshot({})), (ScreenshotRecordStore::Envelope{1, {}}.encoded()));

    // The writer's buffer keeps its room from a long list to a shorter one: nothing of the longer
    // text may follow the shorter.
    QByteArray buffer;
    ScreenshotRecordStore::encode(1, runs.snapshot(items), buffer);
    const std::vector<ScreenshotItem> fewer(items.begin(), items.begin() + 2);
    RecordRuns shorter;
    ScreenshotRecordStore::encode(1, shorter.snapshot(fewer), buffer);
    EXPECT_EQ(buffer, (ScreenshotRecordStore::Envelope{1, fewer}.encoded()));
}

// Many records removed together, as a Trash or an expiry of thousands lands: one pass over the runs.
// The snapshot is the list; runs no record left stay shared; a run left empty goes.
TEST(RecordRuns, RemovalsOfManyRemakeOnlyTheRunsTheyLeft)
{
    const std::size_t length = RecordRuns::kRunLength;
    const std::size_t count = length * RecordRuns::kChunkRuns * 2 + 7;
    struct Case {
        const char* name;
        std::function<bool(std::size_t)> removed;
    };
    const std::vector<Case> cases = {
        {"every tenth", [](std::size_t at) { return at % 10 == 0; }},
        {"a whole run in the middle", [&](std::size_t at) { return at >= 5 * length && at < 6 * length; }},
        {"the first and the last", [&](std::size_t at) { return at == 0 || at == count - 1; }},
        {"everything", [](std::size_t) { return true; }},
        {"all of the first chunk but one", [&](std::size_t at) { return at > 0 && at < length * RecordRuns::kChunkRuns; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScreenshotItem> items = records(int(count));
        RecordRuns runs;
        const RecordRuns::Snapshot before = runs.snapshot(items);
        std::vector<std::size_t> positions;
        std::vector<ScreenshotItem> left;
        std::set<std::size_t> touched;
        for (std::size_t at = 0; at < items.size(); ++at) {
            if (c.removed(at)) {
                positions.push_back(at);
                touched.insert(at / length);
            } else {
                left.push_back(items[at]);
            }
        }
        runs.recordsRemoved(positions);
        const RecordRuns::Snapshot after = runs.snapshot(left);
        EXPECT_EQ(flattened(after), left);
        EXPECT_EQ(flattened(before), items);
        std::size_t shared = 0;
        for (const auto& run : after)
            shared += std::count(before.begin(), before.end(), run);
        EXPECT_EQ(shared, before.size() - touched.size());
    }
}
