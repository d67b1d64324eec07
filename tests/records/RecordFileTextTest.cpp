#include "records/RecordFileText.h"
#include "records/ScreenshotRecordStore.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillfern;

namespace {

std::vector<ScreenshotItem> textRecords(int count)
{
    std::vector<ScreenshotItem> items;
    for (int i = 0; i < count; ++i) {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(QStringLiteral("/shots/%1.png").arg(i));
        item.createdAt = Date::fromUnixSeconds(1000.0 + i);
        item.recognizedText = QStringLiteral("text %1").arg(i);
        items.push_back(std::move(item));
    }
    return items;
}

// Where the text of each run lives (the pieces between the head and the tail): a run encoded
// again lives elsewhere.
std::set<const char*> placesOfRuns(const RecordFileText::Pieces& pieces)
{
    std::set<const char*> places;
    for (std::size_t piece = 1; piece + 1 < pieces.pieces.size(); ++piece)
        places.insert(pieces.pieces[piece].data());
    return places;
}

} // namespace

// The pieces make the very file the whole list makes, whatever the list's length, as it changes.
TEST(RecordFileText, PiecesMakeTheFileOfTheWholeList)
{
    const int length = int(RecordRuns::kRunLength);
    for (const int count : {0, 1, length - 1, length, length + 1, 5 * length + 3}) {
        SCOPED_TRACE(count);
        std::vector<ScreenshotItem> items = textRecords(count);
        RecordRuns runs;
        RecordFileText text;
        RecordFileText::Pieces pieces = text.text(1, runs.snapshot(items));
        EXPECT_EQ(pieces.joined(), (ScreenshotRecordStore::Envelope{1, items}.encoded()));
        EXPECT_EQ(pieces.size, pieces.joined().size());
        if (count == 0)
            continue;
        // A record changed, one inserted at the front and the last removed.
        items[std::size_t(count) / 2].recognizedText = QStringLiteral("changed");
        runs.recordChanged(std::size_t(count) / 2);
        items.insert(items.begin(), textRecords(1).front());
        runs.recordInserted(0);
        items.pop_back();
        runs.recordRemoved(items.size());
        pieces = text.text(1, runs.snapshot(items));
        EXPECT_EQ(pieces.joined(), (ScreenshotRecordStore::Envelope{1, items}.encoded()));
    }
}

// A write after one change encodes that record's run alone and lends every other run the text
// it had; texts of runs that left the list are not kept.
TEST(RecordFileText, EncodesOnlyTheRunsThatChanged)
{
    std::vector<ScreenshotItem> items = textRecords(int(RecordRuns::kRunLength) * 8);
    RecordRuns runs;
    RecordFileText text;
    const RecordFileText::Pieces before = text.text(1, runs.snapshot(items));
    items[3].recognizedText = QStringLiteral("changed");
    runs.recordChanged(3);
    const RecordFileText::Pieces after = text.text(1, runs.snapshot(items));
    ASSERT_EQ(after.pieces.size(), before.pieces.size());
    std::set<const char*> moved = placesOfRuns(after);
    for (const char* place : placesOfRuns(before))
        moved.erase(place);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(text.keptRuns(), 8u);

    items.resize(RecordRuns::kRunLength);
    runs.listChanged();
    EXPECT_EQ(text.text(1, runs.snapshot(items)).joined(), (ScreenshotRecordStore::Envelope{1, items}.encoded()));
    EXPECT_EQ(text.keptRuns(), 1u);
}
