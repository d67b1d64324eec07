/*
 * Checks that SelectionSummaryTracker, built on an AppModel, keeps its summary of the chosen
 * records equal to a full recount after each kind of change. Each step changes the model,
 * Summary::of then counts the items, the unavailable ids and the selection afresh, and the
 * tracker's four counts must match. The steps share one model and run in order, so each starts
 * from what the one before left.
 */
#include "inbox/SelectionSummaryTracker.h"
#include "model/AppModel.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

// Takes the record by value, so the caller's copy is untouched and setItem gets a record with the
// same id and only a new state.
ScreenshotItem withState(ScreenshotItem item, State state)
{
    item.state = state;
    return item;
}

// Every change the pane's summary can follow, one after another, each read against a count of all
// the records as they stand: a record written in place (chosen or not, its state or its id
// changed), a record added or removed, a new list, another selection, records going away.
TEST(SelectionSummaryTrackerTest, FollowsEveryChangeAsACountOfAllTheRecordsWould)
{
    ModelHarness harness;
    AppModel& model = harness.make();
    const ScreenshotItem first = RecordBuilder();
    const ScreenshotItem second = RecordBuilder();
    const ScreenshotItem saved = RecordBuilder().state(State::permanent);
    const ScreenshotItem temporary = RecordBuilder().state(State::temporary);
    const ScreenshotItem gone = RecordBuilder();
    const ScreenshotItem arrived = RecordBuilder();
    model.setItems({first, second, saved, temporary, gone});
    // The record "gone" stays in the list but is unreachable; whether it counts is for Summary::of
    // to say, and a later step writes it in place at index 4.
    model.setUnavailableItemIDs({gone.id});
    // A chosen id may name no record yet: it counts once one has it.
    model.setSelectedItemIDs({first.id, saved.id, gone.id, arrived.id});
    // Built after the model holds its items, unavailable ids and selection; the empty first step
    // checks the summary it starts with.
    SelectionSummaryTracker tracker(model);

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // Indexes are positions in model.items() when the step runs. After the third step replaces
    // saved at 2, "arrived" goes in at 0 and "first" leaves, so the list is arrived, second, the
    // new record, temporary, gone, and index 0 then holds "arrived", which is chosen.
    const Step steps[] = {
        {"as it starts", [] {}},
        {"a chosen record kept in place", [&] { model.setItem(0, withState(model.items()[0], State::permanent)); }},
        {"a record not chosen made temporary", [&] { model.setItem(1, withState(model.items()[1], State::temporary)); }},
        {"the same record written twice in one go",
         [&] {
             // Both writes land before the summary is read: the tracker sees pending and then
             // temporary for one record, while the recount sees only temporary.
             model.setItem(0, withState(model.items()[0], State::pending));
             model.setItem(0, withState(model.items()[0], State::temporary));
         }},
        {"a chosen record's place taken by one not chosen", [&] { model.setItem(2, RecordBuilder()); }},
        {"an unreachable chosen record written in place", [&] { model.setItem(4, withState(model.items()[4], State::permanent)); }},
        {"a chosen record arrives", [&] { model.insertItem(0, arrived); }},
        {"a chosen record leaves", [&] { model.removeItems({first.id}); }},
        {"a record written in place after one left", [&] { model.setItem(0, withState(model.items()[0], State::permanent)); }},
        {"everything chosen",
         [&] {
             // Only ids still in the list, so the new selection no longer names "first", which has
             // left.
             QSet<QUuid> all;
             for (const ScreenshotItem& item : model.items())
                 all.insert(item.id);
             model.setSelectedItemIDs(all);
         }},
        {"the unreachable record is back", [&] { model.setUnavailableItemIDs({}); }},
        {"a new list", [&] { model.setItems({saved, temporary, gone, second}); }},
        {"a record written in place in the new list", [&] { model.setItem(3, withState(model.items()[3], State::pending)); }},
        {"several records written at once, the list as long as before",
         [&] {
             // Copied, every state changed, and set back in one call: the same ids in the same
             // order, with only the states changed.
             std::vector<ScreenshotItem> items = model.items();
             for (ScreenshotItem& item : items)
                 item.state = State::permanent;
             model.setItems(std::move(items));
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // A recount from scratch, against which the tracker's running summary is compared.
        const ScreenshotSelectionView::Summary counted =
            ScreenshotSelectionView::Summary::of(model.items(), model.unavailableItemIDs(), &model.selectedItemIDs());
        const ScreenshotSelectionView::Summary& followed = tracker.summary();
        EXPECT_EQ(followed.count, counted.count);
        EXPECT_EQ(followed.pending, counted.pending);
        EXPECT_EQ(followed.temporary, counted.temporary);
        EXPECT_EQ(followed.permanent, counted.permanent);
    }
}

} // namespace
} // namespace quillfern
