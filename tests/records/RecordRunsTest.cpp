#include "records/RecordRuns.h"
#include "records/ScreenshotRecordStore.h"

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

std::vector<ScreenshotItem> records(int count)
{
    std::vector<ScreenshotItem> items;
    for (int i = 0; i < count; ++i) {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(QStringLiteral("/shots/%1.png").arg(i));
        item.createdAt = Date::fromUnixSeconds(1000.0 + i);
        items.push_back(std::move(item));
    }
    return items;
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

// The file written from runs is the file written from the list.
TEST(RecordRuns, EncodeAsTheWholeList)
{
    const std::vector<ScreenshotItem> items = records(int(RecordRuns::kRunLength) + 3);
    RecordRuns runs;
    EXPECT_EQ(ScreenshotRecordStore::encoded(1, runs.snapshot(items)),
              (ScreenshotRecordStore::Envelope{1, items}.encoded()));
    EXPECT_EQ(ScreenshotRecordStore::encoded(1, runs.snapshot({})), (ScreenshotRecordStore::Envelope{1, {}}.encoded()));
}
