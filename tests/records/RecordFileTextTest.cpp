#include "records/RecordFileText.h"
#include "records/ScreenshotRecordStore.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

using namespace quillfern;

namespace {

std::vector<ScreenshotItem> textRecords(int count)
{
    return quillfern::testing::numberedRecords(count, [](ScreenshotItem& item, int i) { item.recognizedText = QStringLiteral("text %1").arg(i); });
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
        runs.recordsInserted(0, 1);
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

// Records removed from runs, spread over the whole list: the writer cuts their text out of what it
// wrote before and encodes none of the records left, and the file is the one the list makes; a
// run changed as well is encoded alone; several removals before a write, a snapshot in between
// left unwritten, and a list taken whole come out right too.
TEST(RecordFileText, RemovalsAreCutOutOfTheTextWrittenBefore)
{
    const std::size_t length = RecordRuns::kRunLength;
    struct Step {
        // Removed, by place in the list as it then stands.
        std::function<bool(std::size_t)> removed;
        std::optional<std::size_t> changed;
        // A snapshot is taken after the step and never written.
        bool abandoned = false;
        bool wholesale = false;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Runs encoded again by the write: none, or the changed one.
        std::size_t encodedRuns;
    };
    const auto tenth = [](std::size_t at) { return at % 10 == 3; };
    const auto none = [](std::size_t) { return false; };
    const std::vector<Case> cases = {
        {"every tenth", {{tenth, std::nullopt, false, false}}, 0},
        {"every tenth, one record changed too", {{tenth, 2 * length + 1, false, false}}, 1},
        {"twice before a write", {{tenth, std::nullopt, false, false}, {tenth, std::nullopt, false, false}}, 0},
        {"twice, a snapshot between left unwritten",
         {{tenth, std::nullopt, true, false}, {tenth, std::nullopt, false, false}}, 0},
        {"whole run emptied", {{[&](std::size_t at) { return at < 2 * length; }, std::nullopt, false, false}}, 0},
        {"after the list was taken whole", {{none, std::nullopt, false, true}, {tenth, std::nullopt, false, false}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScreenshotItem> items = textRecords(int(length) * 20 + 5);
        RecordRuns runs;
        RecordFileText text;
        (void)text.text(1, runs.snapshot(items));
        for (const Step& step : c.steps) {
            if (step.wholesale) {
                runs.listChanged();
                (void)text.text(1, runs.snapshot(items));
            }
            std::vector<std::size_t> positions;
            std::vector<ScreenshotItem> left;
            for (std::size_t at = 0; at < items.size(); ++at) {
                if (step.removed(at))
                    positions.push_back(at);
                else
                    left.push_back(items[at]);
            }
            items = left;
            runs.recordsRemoved(positions);
            if (step.changed) {
                items[*step.changed].recognizedText = QStringLiteral("changed");
                runs.recordChanged(*step.changed);
            }
            if (step.abandoned)
                (void)runs.snapshot(items);
        }
        const std::size_t before = text.encodedRecords();
        const RecordFileText::Pieces pieces = text.text(1, runs.snapshot(items));
        EXPECT_EQ(pieces.joined(), (ScreenshotRecordStore::Envelope{1, items}.encoded()));
        EXPECT_EQ(pieces.size, pieces.joined().size());
        const std::size_t encoded = text.encodedRecords() - before;
        if (c.encodedRuns == 0) {
            EXPECT_EQ(encoded, 0u);
        } else {
            EXPECT_GT(encoded, 0u);
            EXPECT_LT(encoded, 2 * length);
        }
        // The next write after another removal still cuts from what this one kept.
        items.erase(items.begin());
        runs.recordRemoved(0);
        const std::size_t again = text.encodedRecords();
        EXPECT_EQ(text.text(1, runs.snapshot(items)).joined(), (ScreenshotRecordStore::Envelope{1, items}.encoded()));
        EXPECT_EQ(text.encodedRecords(), again);
    }
}
