/*
 * Checks InboxListModel, the Qt list model that shows AppModel's records as rows under the filter
 * that InboxPresentation holds. Each update() compares what the model now holds with the rows
 * already listed. It then tells the views through dataChanged ranges, one rowsInserted, one
 * rowsRemoved or a layoutChanged, so selections and the current row follow their records. For long
 * lists, the search index takes note of texts over later turns of harness.loop, and the runner's
 * folds come back through harness.runner or settle(). A search through a long list also runs over
 * several turns, and the newest search wins. A QAbstractItemModelTester in fatal mode watches
 * every signal the list sends.
 */
#include "inbox/InboxListModel.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxSearchIndex.h"
#include "support/ModelHarness.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

// A long list of plain records, "Shot 0.png" on.
std::vector<ScreenshotItem> shots(int count)
{
    // Names are "Shot 0.png" to "Shot N.png" without padding, so every record a test picks out is
    // marked by a description rather than by its name.
    std::vector<ScreenshotItem> many;
    for (int i = 0; i < count; ++i)
        many.push_back(RecordBuilder().path(QStringLiteral("/s/Shot %1.png").arg(i)));
    return many;
}

// Four records, one unreachable, listed under the window's filter.
struct ListedRecords {
    // The list is made only after the items and the unavailable ids are set, so it starts from
    // them; the tester comes last, so it watches every later signal and stops the test on the
    // first inconsistent one.
    ListedRecords()
    {
        harness.make();
        model().setItems({a, b, c, gone});
        model().setUnavailableItemIDs({gone.id});
        list = std::make_unique<InboxListModel>(model(), presentation, harness.clock);
        tester = std::make_unique<QAbstractItemModelTester>(list.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Valid only after harness.make() has run, which the constructor does first.
    AppModel& model() { return *harness.model; }

    ModelHarness harness;
    // a and c share the description "red", so a "red" query lists those two while b and gone stay
    // out.
    ScreenshotItem a = RecordBuilder().path(QStringLiteral("/s/Alpha.png")).imageDescription(QStringLiteral("red"));
    ScreenshotItem b = RecordBuilder().path(QStringLiteral("/s/Beta.png"));
    ScreenshotItem c = RecordBuilder().path(QStringLiteral("/s/Gamma.png")).imageDescription(QStringLiteral("red"));
    ScreenshotItem gone = RecordBuilder().path(QStringLiteral("/s/Gone.png"));
    // Declared before list, so it exists when the constructor hands it to the list model.
    InboxPresentation presentation{harness.loop};
    std::unique_ptr<InboxListModel> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Each test starts from the four records and the fresh list that ListedRecords builds.
class InboxListModelTest : public ::testing::Test, public ListedRecords {};

TEST_F(InboxListModelTest, ListsTheFilteredRecordsAndKeepsSelectedRowsInPlace)
{
    // With no filter, rows follow the model's order and include the unreachable record.
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{a.id, b.id, c.id, gone.id}));
    QItemSelectionModel selection(list.get());
    selection.select(list->indexOf(c.id), QItemSelectionModel::Select);
    selection.setCurrentIndex(list->indexOf(c.id), QItemSelectionModel::NoUpdate);
    QSignalSpy changed(list.get(), &InboxListModel::visibleIDsChanged);

    // "RED" folds to match the description "red"; c moves from row 2 to row 1, and the selection
    // and current index must move with it.
    presentation.setFilter({QStringLiteral("RED"), InboxFilter::Scope::all});
    list->update();
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{a.id, c.id}));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().front().data(InboxListModel::IDRole).toUuid(), c.id);
    EXPECT_EQ(selection.currentIndex().row(), 1);

    // The same ids again: rows change in place, and nobody is told the list changed.
    list->update();
    EXPECT_EQ(changed.count(), 1);

    // The unavailable scope leaves c out, so its selection is dropped rather than moved to another
    // row.
    presentation.setFilter({QString(), InboxFilter::Scope::unavailable});
    list->update();
    EXPECT_EQ(list->visibleIDs(), std::vector<QUuid>{gone.id});
    EXPECT_TRUE(selection.selectedRows().isEmpty());
}

TEST_F(InboxListModelTest, FiltersAgainWhenWhatTheFilterReadsChanges)
{
    presentation.setFilter({QStringLiteral("red"), InboxFilter::Scope::all});
    list->update();
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{a.id, c.id}));
    // Something the filter does not read: the same rows.
    model().setSelectedItemID(a.id);
    list->update();
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{a.id, c.id}));
    // A record's text, changed in place.
    ScreenshotItem painted = b;
    painted.imageDescription = QStringLiteral("a red roof");
    // setItem replaces b in place at model position 1, and its new description brings b into the
    // search.
    model().setItem(1, painted);
    list->update();
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{a.id, b.id, c.id}));
    // Which records can be reached.
    presentation.setFilter({QString(), InboxFilter::Scope::unavailable});
    list->update();
    EXPECT_EQ(list->visibleIDs(), std::vector<QUuid>{gone.id});
    // c is now unreachable too, so the unavailable scope lists it in model order, before gone.
    model().setUnavailableItemIDs({gone.id, c.id});
    list->update();
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{c.id, gone.id}));
}

// Typing on searches only the listed records; anything else that changed meanwhile has every
// record searched again. Each case types "re", changes something, then types its filter.
TEST(InboxListModelTypingTest, TypingOnFindsWhatAWholePassWouldFind)
{
    struct Case {
        const char* name;
        std::function<void(ListedRecords&)> meanwhile;
        InboxFilter next;
    };
    const auto typed = [](const char* text, InboxFilter::Scope scope = InboxFilter::Scope::all) {
        return InboxFilter{QString::fromUtf8(text), scope};
    };
    // "took a letter back" types "r" after "re", which does not narrow, so every record must be
    // searched again rather than the rows listed.
    const Case cases[] = {
        {"typed on", [](ListedRecords&) {}, typed("red")},
        {"typed before", [](ListedRecords&) {}, typed("Gre")},
        {"took a letter back", [](ListedRecords&) {}, typed("r")},
        {"a record's text changed",
         [](ListedRecords& t) {
             ScreenshotItem painted = t.b;
             painted.imageDescription = QStringLiteral("a red roof");
             t.model().setItem(1, painted);
         },
         typed("red")},
        {"a record arrived",
         [](ListedRecords& t) {
             t.model().insertItem(0, RecordBuilder().path(QStringLiteral("/s/Redo.png")));
         },
         typed("red")},
        {"the unreachable records changed", [](ListedRecords& t) { t.model().setUnavailableItemIDs({}); },
         typed("red", InboxFilter::Scope::pending)},
        {"the scope changed", [](ListedRecords&) {}, typed("red", InboxFilter::Scope::unavailable)},
    };
    for (const Case& step : cases) {
        // A fresh ListedRecords per case keeps one case's writes from reaching the next.
        ListedRecords t;
        ScreenshotItem lost = t.gone;
        // Gone is given "red" too, so a search over listed rows alone would miss it once it
        // becomes reachable in the pending scope.
        lost.imageDescription = QStringLiteral("red");
        t.model().setItem(3, lost);
        t.list->update();
        // "re" is typed under the case's own scope, so a later "red" can be a narrowing of it.
        t.presentation.setFilter({QStringLiteral("re"), step.next.scope});
        t.list->update();
        step.meanwhile(t);
        t.presentation.setFilter(step.next);
        t.list->update();
        // The expected rows come from a whole pass of applyIDs over the model as it now stands.
        EXPECT_EQ(t.list->visibleIDs(), step.next.applyIDs(t.model().items(), t.model().unavailableItemIDs())) << step.name;
        // Each row's IDRole must agree with visibleIDs at the same position, so the rows and the
        // id list are never out of step.
        for (int row = 0; row < t.list->rowCount(); ++row)
            EXPECT_EQ(t.list->index(row).data(InboxListModel::IDRole).toUuid(), t.list->visibleIDs()[std::size_t(row)])
                << step.name;
    }
}

TEST_F(InboxListModelTest, RowsSayWhatTheRecordIs)
{
    const QModelIndex alpha = list->indexOf(a.id);
    // The display text is the file name without its extension: "Alpha.png" shows as "Alpha".
    EXPECT_EQ(alpha.data(Qt::DisplayRole).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Alpha"));
    EXPECT_TRUE(alpha.data(Qt::AccessibleDescriptionRole).toString().startsWith(QStringLiteral("Pending decision, ")));
    EXPECT_TRUE(alpha.data(Qt::AccessibleDescriptionRole).toString().endsWith(QStringLiteral("Ctrl+C copies it.")));
    EXPECT_TRUE(alpha.data(InboxListModel::SecondLineRole).toString().startsWith(QString::fromUtf8("Pending decision · ")));
    const QModelIndex unreachable = list->indexOf(gone.id);
    EXPECT_TRUE(unreachable.data(InboxListModel::UnavailableRole).toBool());
    EXPECT_TRUE(unreachable.data(InboxListModel::SecondLineRole).toString().startsWith(QStringLiteral("Unavailable")));
    // Unreachable rows cannot be dragged, so their description offers no drag.
    EXPECT_FALSE(unreachable.data(Qt::AccessibleDescriptionRole).toString().contains(QStringLiteral("Drag")));

    // A file name holding markup, to show how the tooltip treats it.
    ScreenshotItem markup = RecordBuilder().path(QStringLiteral("/s/<b>x<br>.png"));
    model().setItems({markup});
    list->update();
    // The tooltip is rich text that shows the name as written.
    const QString tooltip = list->index(0).data(Qt::ToolTipRole).toString();
    // The markup is escaped in the rich-text tooltip, so the name shows as written rather than
    // being rendered.
    EXPECT_TRUE(tooltip.contains(QStringLiteral("&lt;b&gt;x&lt;br&gt;"))) << tooltip.toStdString();
}

TEST_F(InboxListModelTest, DragsTheFilesOfTheRowsThatHaveOneCopyOnly)
{
    EXPECT_EQ(list->supportedDragActions(), Qt::CopyAction);
    EXPECT_TRUE(list->flags(list->indexOf(a.id)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(list->flags(list->indexOf(gone.id)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(list->flags(list->indexOf(gone.id)) & Qt::ItemIsSelectable);

    // The indexes are given as c, gone and a, but the URLs come back as a then c: row order, with
    // the unreachable row dropped.
    std::unique_ptr<QMimeData> data(list->mimeData({list->indexOf(c.id), list->indexOf(gone.id), list->indexOf(a.id)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), (QList<QUrl>{a.url, c.url}));
    // When only unreachable rows are asked for, no mime data is made at all.
    EXPECT_EQ(list->mimeData({list->indexOf(gone.id)}), nullptr);
    EXPECT_EQ(list->mimeTypes(), QStringList{QStringLiteral("text/uri-list")});
}

// A long list is listed whole at once, while its search texts are taken note of over later turns
// of the event loop; a search typed meanwhile, or a record that changes meanwhile, is answered as
// once the list is fully taken note of.
TEST_F(InboxListModelTest, ALongListIsListedAtOnceAndTakenNoteOfOverLaterTurns)
{
    std::vector<ScreenshotItem> many = shots(5000);
    many[4321].imageDescription = QStringLiteral("A needle");
    model().setItems(many);
    list->update();
    EXPECT_EQ(list->rowCount(), 5000);
    // 5000 records are more than one turn takes note of, so the pass is still under way right
    // after the update.
    ASSERT_TRUE(list->searchIndex().isUpdating());

    harness.loop.runOneTurn();
    EXPECT_TRUE(list->searchIndex().isUpdating()) << "one slice a turn";
    // A search typed mid-pass must already find the needle at 4321, as a finished pass would.
    presentation.setFilter({QStringLiteral("needle"), InboxFilter::Scope::all});
    list->update();
    EXPECT_EQ(list->visibleIDs(), std::vector<QUuid>{many[4321].id});

    // A record changes before the pass reaches it: the pass under way stops and the next update
    // starts another over the list as it now stands.
    ScreenshotItem threaded = many[4999];
    threaded.imageDescription = QStringLiteral("Another needle");
    // Record 4999 changes before the pass reaches it, and the next update must find its new text.
    model().setItem(4999, threaded);
    harness.loop.runOneTurn();
    list->update();
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{many[4321].id, threaded.id}));

    int turns = 0;
    // The cap of 1000 turns keeps a pass that never ends from hanging the test, and runAll lets
    // the runner's work finish each turn.
    for (; turns < 1000 && list->searchIndex().isUpdating(); ++turns) {
        harness.loop.runOneTurn();
        harness.runner.runAll();
    }
    EXPECT_GT(turns, 1);
    EXPECT_FALSE(list->searchIndex().isUpdating());
    harness.settle();
    // Once settled, nothing is left waiting on the runner.
    EXPECT_EQ(list->searchIndex().waitingCount(), 0u);
    presentation.setFilter({QStringLiteral("NEEDLE"), InboxFilter::Scope::all});
    list->update();
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{many[4321].id, threaded.id}));
    // An empty filter lists all 5000 rows again without a search.
    presentation.setFilter({});
    list->update();
    EXPECT_EQ(list->rowCount(), 5000);
}

// A search through a list too long for one turn looks at a slice of it per turn and lists its
// rows once it ends; a newer search, or a change of the records, takes its place meanwhile.
TEST_F(InboxListModelTest, ASearchThroughALongListGoesOnOverLaterTurnsAndTheNewestWins)
{
    // 12000 records make a search that needs more than one turn.
    std::vector<ScreenshotItem> many = shots(12000);
    many[20].imageDescription = QStringLiteral("hay");
    many[11000].imageDescription = QStringLiteral("needle");
    model().setItems(many);
    list->update();
    QSignalSpy changed(list.get(), &InboxListModel::visibleIDsChanged);
    // Runs turns until the search ends, at most 100, and returns how many it took.
    const auto searchToTheEnd = [&] {
        int turns = 0;
        for (; turns < 100 && list->isSearching(); ++turns)
            harness.loop.runOneTurn();
        return turns;
    };

    presentation.setFilter({QStringLiteral("needle"), InboxFilter::Scope::all});
    list->update();
    EXPECT_TRUE(list->isSearching());
    // While the search runs, the earlier rows stay listed.
    EXPECT_EQ(list->rowCount(), 12000) << "the rows stay until the search ends";
    harness.loop.runOneTurn();
    ASSERT_TRUE(list->isSearching());
    // Typed on before the first search ended: only the newest one's rows are listed.
    presentation.setFilter({QStringLiteral("hay"), InboxFilter::Scope::all});
    list->update();
    EXPECT_GE(searchToTheEnd(), 1);
    EXPECT_FALSE(list->isSearching());
    EXPECT_EQ(list->visibleIDs(), std::vector<QUuid>{many[20].id});
    EXPECT_EQ(changed.count(), 1);

    // A record changes while a search goes on: the search starts over on the records as they are.
    presentation.setFilter({QStringLiteral("needle"), InboxFilter::Scope::all});
    list->update();
    ASSERT_TRUE(list->isSearching());
    harness.loop.runOneTurn();
    ScreenshotItem threaded = many[5];
    threaded.imageDescription = QStringLiteral("another needle");
    // Record 5 changes while the search runs; the search restarts, so the new needle is found
    // ahead of 11000 in model order.
    model().setItem(5, threaded);
    searchToTheEnd();
    EXPECT_EQ(list->visibleIDs(), (std::vector<QUuid>{threaded.id, many[11000].id}));

    // The records are replaced while a search goes on, and the person types on: the rows listed
    // are not the records', so the search looks at every record, not at the rows.
    presentation.setFilter({QStringLiteral("need"), InboxFilter::Scope::all});
    list->update();
    ASSERT_TRUE(list->isSearching());
    std::vector<ScreenshotItem> others = shots(12000);
    others[7].imageDescription = QStringLiteral("needles");
    // The records are replaced mid-search, and "needle" narrows "need", yet the rows listed belong
    // to the old records, so every new record must be searched.
    model().setItems(others);
    list->update();
    presentation.setFilter({QStringLiteral("needle"), InboxFilter::Scope::all});
    list->update();
    searchToTheEnd();
    EXPECT_EQ(list->visibleIDs(), std::vector<QUuid>{others[7].id});

    // Back to no search: every row at once.
    presentation.setFilter({});
    list->update();
    EXPECT_FALSE(list->isSearching());
    EXPECT_EQ(list->rowCount(), 12000);
}

// The runner's folds come back after the pass over a long list has ended: the list's texts are then
// laid out by place over later turns, so the first search reads them as later ones do.
TEST_F(InboxListModelTest, TheListIsLaidOutForSearchOnceTheRunnersFoldsAreBack)
{
    std::vector<ScreenshotItem> many = shots(3000);
    model().setItems(many);
    list->update();
    // Only loop turns run, not the runner, so the pass ends with its folds still waiting.
    for (int turns = 0; turns < 100 && list->searchIndex().isUpdating(); ++turns)
        harness.loop.runOneTurn();
    ASSERT_FALSE(list->searchIndex().isUpdating());
    ASSERT_GT(list->searchIndex().waitingCount(), 0u);
    // Nothing is laid out until the runner's folds are back.
    EXPECT_EQ(list->searchIndex().laidOutCount(), 0u);

    // Settling runs the runner, after which all 3000 texts are laid out.
    harness.settle();
    EXPECT_EQ(list->searchIndex().waitingCount(), 0u);
    EXPECT_EQ(list->searchIndex().laidOutCount(), 3000u);
}

// A start's reconciliation changes a long list in place, a slice a turn: each slice tells its own
// rows, and the search index's pass over the list goes on meanwhile instead of starting over.
TEST_F(InboxListModelTest, SlicesOfRecordsChangedInPlaceLeaveTheSearchIndexPassGoingOn)
{
    std::vector<ScreenshotItem> many = shots(5000);
    model().setItems(many);
    list->update();
    ASSERT_TRUE(list->searchIndex().isUpdating());
    QSignalSpy told(list.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(list.get(), &QAbstractItemModel::layoutChanged);

    // 50 slices of 100 cover all 5000 records, so the loop bound reaches the whole list.
    constexpr int kSlice = 100;
    int slices = 0;
    for (; slices < 50 && list->searchIndex().isUpdating(); ++slices) {
        told.clear();
        for (int i = slices * kSlice; i < (slices + 1) * kSlice; ++i) {
            ScreenshotItem item = model().items()[std::size_t(i)];
            item.state = ScreenshotItem::State::permanent;
            model().setItem(std::size_t(i), item);
        }
        list->update();
        // Each slice is told as one dataChanged from its first row to its last, not as the whole
        // list.
        ASSERT_EQ(told.count(), 1) << slices;
        EXPECT_EQ(told.front().at(0).toModelIndex().row(), slices * kSlice);
        EXPECT_EQ(told.front().at(1).toModelIndex().row(), (slices + 1) * kSlice - 1);
        harness.loop.runOneTurn();
        harness.runner.runAll();
    }
    // The pass must end within these slices; restarting on each in-place change would keep it
    // running.
    EXPECT_FALSE(list->searchIndex().isUpdating()) << "the pass is still under way after " << slices << " slices";
    // In-place changes never relayout the list.
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(list->rowCount(), 5000);
    EXPECT_EQ(list->record(4999)->id, many[4999].id);
}

TEST_F(InboxListModelTest, ReadsARecordThatMovedBeforeTheNextUpdate)
{
    ScreenshotItem renamed = a;
    renamed.url = QUrl::fromLocalFile(QStringLiteral("/s/Renamed.png"));
    // The record moved to the end of the model's list; the rows still point at the old places.
    model().setItems({b, c, gone, renamed});
    EXPECT_EQ(list->indexOf(a.id).data(Qt::DisplayRole).toString(), QStringLiteral("Renamed"));
    model().setItems({b});
    // After a is removed, its row yields an invalid value until the next update drops it.
    EXPECT_FALSE(list->indexOf(a.id).data(Qt::DisplayRole).isValid());
    list->update();
    EXPECT_EQ(list->rowCount(), 1);
}

TEST_F(InboxListModelTest, AOneRecordWriteMovesItsOwnRowAndKeepsTheSelection)
{
    // "Delta red" is found by a "red" search.
    const ScreenshotItem arrived = RecordBuilder().path(QStringLiteral("/s/Delta red.png"));
    struct Case {
        const char* name;
        InboxFilter filter;
        std::function<void(AppModel&)> write;
        std::vector<QUuid> rows;
    };
    ScreenshotItem renamed = b;
    // "Beta red" brings b into a "red" search when it replaces b in place.
    renamed.url = QUrl::fromLocalFile(QStringLiteral("/s/Beta red.png"));
    const Case cases[] = {
        {"arrival at the front", {}, [&](AppModel& m) { m.insertItem(0, arrived); }, {arrived.id, a.id, b.id, c.id, gone.id}},
        {"arrival in the middle", {}, [&](AppModel& m) { m.insertItem(2, arrived); }, {a.id, b.id, arrived.id, c.id, gone.id}},
        {"removal", {}, [&](AppModel& m) { m.removeItems({b.id}); }, {a.id, c.id, gone.id}},
        {"arrival the search finds", {QStringLiteral("red"), InboxFilter::Scope::all},
         [&](AppModel& m) { m.insertItem(1, arrived); }, {a.id, arrived.id, c.id}},
        {"arrival the search leaves out", {QStringLiteral("alpha"), InboxFilter::Scope::all},
         [&](AppModel& m) { m.insertItem(0, arrived); }, {a.id}},
        {"a change the search now finds", {QStringLiteral("red"), InboxFilter::Scope::all},
         [&](AppModel& m) { m.setItem(1, renamed); }, {a.id, b.id, c.id}},
        {"a change the search no longer finds", {QStringLiteral("alpha"), InboxFilter::Scope::all},
         [&](AppModel& m) {
             ScreenshotItem other = a;
             other.url = QUrl::fromLocalFile(QStringLiteral("/s/Omega.png"));
             m.setItem(0, other);
         }, {}},
        {"several writes before one update", {}, [&](AppModel& m) {
             m.insertItem(0, arrived);
             m.removeItems({a.id});
             m.setItem(1, renamed);
         }, {arrived.id, b.id, c.id, gone.id}},
    };
    for (const Case& test : cases) {
        // Each case restores the four records and its filter, then selects c afresh.
        model().setItems({a, b, c, gone});
        presentation.setFilter(test.filter);
        list->update();
        QItemSelectionModel selection(list.get());
        selection.select(list->indexOf(c.id), QItemSelectionModel::Select);
        QSignalSpy layouts(list.get(), &QAbstractItemModel::layoutChanged);

        test.write(model());
        list->update();
        EXPECT_EQ(list->visibleIDs(), test.rows) << test.name;
        // Only the written record's row moves; no layoutChanged is sent for the others.
        EXPECT_EQ(layouts.count(), 0) << test.name << ": the other rows stay as they are";
        for (int row = 0; row < static_cast<int>(test.rows.size()); ++row) {
            EXPECT_EQ(list->indexOf(test.rows[std::size_t(row)]).row(), row) << test.name;
            EXPECT_EQ(list->record(row)->id, test.rows[std::size_t(row)]) << test.name;
        }
        // c's selection must survive whenever c is still listed.
        const bool listsC = std::find(test.rows.begin(), test.rows.end(), c.id) != test.rows.end();
        ASSERT_EQ(selection.selectedRows().size(), listsC ? 1 : 0) << test.name;
        if (listsC) {
            EXPECT_EQ(selection.selectedRows().front().data(InboxListModel::IDRole).toUuid(), c.id) << test.name;
        }
    }
}

// Records inserted together (a look's arrivals, more of them than are followed one by one) come
// to the views as one insertion of their rows, those the search finds alone, with no new layout:
// the selection stays on its row.
TEST_F(InboxListModelTest, RecordsInsertedTogetherComeAsOneInsertionOfTheirRows)
{
    struct Case {
        const char* name;
        InboxFilter filter;
        std::size_t position;
    };
    const Case cases[] = {
        {"at the front", {}, 0},
        {"at the front, under a search", {QStringLiteral("red"), InboxFilter::Scope::all}, 0},
        {"in the middle", {}, 2},
    };
    for (const Case& test : cases) {
        model().setItems({a, b, c, gone});
        presentation.setFilter(test.filter);
        list->update();
        const std::vector<QUuid> rowsBefore = list->visibleIDs();
        QItemSelectionModel selection(list.get());
        selection.select(list->indexOf(c.id), QItemSelectionModel::Select);
        std::vector<ScreenshotItem> batch;
        // Twelve records, with the odd ones named "... red", so a "red" search finds six of them.
        for (int i = 0; i < 12; ++i)
            batch.push_back(RecordBuilder().path(QStringLiteral("/s/New %1%2.png").arg(i).arg(i % 2 ? QStringLiteral(" red") : QString())));
        // What a whole pass over the list would list.
        std::vector<ScreenshotItem> items = model().items();
        items.insert(items.begin() + std::ptrdiff_t(test.position), batch.begin(), batch.end());
        // The expected rows come from a whole pass over the items with the batch inserted.
        const std::vector<QUuid> expected = test.filter.applyIDs(items, model().unavailableItemIDs());
        QSignalSpy layouts(list.get(), &QAbstractItemModel::layoutChanged);
        QSignalSpy insertions(list.get(), &QAbstractItemModel::rowsInserted);

        model().insertItems(test.position, batch);
        list->update();

        EXPECT_EQ(list->visibleIDs(), expected) << test.name;
        EXPECT_EQ(layouts.count(), 0) << test.name;
        ASSERT_EQ(insertions.count(), 1) << test.name;
        // rowsInserted's arguments 1 and 2 are the first and last rows, so their span must equal
        // the rows added: 12 without a search, and 6 under "red" (from a and c to eight rows).
        EXPECT_EQ(insertions.front().at(2).toInt() - insertions.front().at(1).toInt() + 1,
                  int(expected.size() - rowsBefore.size())) << test.name;
        for (int row = 0; row < static_cast<int>(expected.size()); ++row) {
            EXPECT_EQ(list->indexOf(expected[std::size_t(row)]).row(), row) << test.name;
            EXPECT_EQ(list->record(row)->id, expected[std::size_t(row)]) << test.name;
        }
        ASSERT_EQ(selection.selectedRows().size(), 1) << test.name;
        EXPECT_EQ(selection.selectedRows().front().data(InboxListModel::IDRole).toUuid(), c.id) << test.name;
    }
}

// Thousands of records removed in one pass (Move to Trash of every tenth selected): the rows that
// went are dropped from the rows as they stand, at once, with or without a search, and the
// selection and the current row stay on the rows left; nothing filters or takes note of the whole
// list again.
TEST_F(InboxListModelTest, ARemovalOfManyDropsTheirRowsAndKeepsTheSelectionOnTheRest)
{
    std::vector<ScreenshotItem> many = shots(12000);
    // Every third record, i % 3 == 0, is "red".
    for (std::size_t i = 0; i < many.size(); i += 3)
        many[i].imageDescription = QStringLiteral("red");
    const ScreenshotItem arrived = RecordBuilder().path(QStringLiteral("/s/Arrived red.png"));
    // Collects the ids of the records whose index satisfies goes.
    const auto where = [&](std::function<bool(std::size_t)> goes) {
        QSet<QUuid> ids;
        for (std::size_t i = 0; i < many.size(); ++i)
            if (goes(i))
                ids.insert(many[i].id);
        return ids;
    };
    const QSet<QUuid> everyTenth = where([](std::size_t i) { return i % 10 == 0; });
    const QSet<QUuid> everySeventh = where([](std::size_t i) { return i % 7 == 0; });
    // Indices 3000 to 5999 lie next to each other, with or without the "red" search, so that
    // removal is one run of rows.
    const QSet<QUuid> aBlock = where([](std::size_t i) { return i >= 3000 && i < 6000; });
    const InboxFilter red{QStringLiteral("red"), InboxFilter::Scope::all};
    struct Case {
        const char* name;
        InboxFilter filter;
        QSet<QUuid> unreachable;
        std::function<void(AppModel&)> write;
        QSet<QUuid> going;
        // Told as one removal of neighbouring rows rather than as a new layout.
        bool oneRun = false;
        bool arrives = false;
    };
    const Case cases[] = {
        {"every tenth", {}, {}, [&](AppModel& m) { m.removeItems(everyTenth); }, everyTenth},
        {"a block", {}, {}, [&](AppModel& m) { m.removeItems(aBlock); }, aBlock, true},
        {"every seventh, searching", red, {}, [&](AppModel& m) { m.removeItems(everySeventh); }, everySeventh},
        {"a block, searching", red, {}, [&](AppModel& m) { m.removeItems(aBlock); }, aBlock, true},
        {"unreachable records among those that go", {}, {many[10].id, many[11].id, many[20].id},
         [&](AppModel& m) {
             m.removeItems(everyTenth);
             m.setUnavailableItemIDs({many[11].id});
         },
         everyTenth},
        {"an arrival, then many go, before one update", red, {},
         [&](AppModel& m) {
             m.insertItem(1, arrived);
             m.removeItems(everySeventh);
         },
         everySeventh, false, true},
    };
    // Index 9003 is in no removed set (9003 % 10 is 3, 9003 % 7 is 1, and it is outside the block)
    // and is red (9003 % 3 is 0), so the current row always survives; many[1] is not red, so under
    // a search it selects nothing.
    const std::vector<QUuid> chosen{many[1].id, many[30].id, many[3000].id, many[7000].id, many[9003].id};
    const QUuid current = many[9003].id;
    for (const Case& test : cases) {
        model().setItems(many);
        model().setUnavailableItemIDs(test.unreachable);
        presentation.setFilter(test.filter);
        list->update();
        // The search and the index pass finish before the write, so the write's update meets a
        // settled list.
        for (int turns = 0; turns < 1000 && (list->isSearching() || list->searchIndex().isUpdating()); ++turns) {
            harness.loop.runOneTurn();
            harness.runner.runAll();
        }
        harness.settle();
        ASSERT_FALSE(list->isSearching()) << test.name;
        QItemSelectionModel selection(list.get());
        for (const QUuid& id : chosen)
            selection.select(list->indexOf(id), QItemSelectionModel::Select);
        selection.setCurrentIndex(list->indexOf(current), QItemSelectionModel::NoUpdate);
        QSignalSpy layouts(list.get(), &QAbstractItemModel::layoutChanged);
        QSignalSpy removals(list.get(), &QAbstractItemModel::rowsRemoved);

        test.write(model());
        list->update();

        std::vector<ScreenshotItem> listed = many;
        if (test.arrives)
            listed.insert(listed.begin() + 1, arrived);
        std::vector<QUuid> rows;
        // Expected rows, worked out apart from the list: drop what goes, and under a search keep
        // only "red" records and the arrival.
        for (const ScreenshotItem& item : listed) {
            const bool found = item.imageDescription == QStringLiteral("red") || item.id == arrived.id;
            if (!test.going.contains(item.id) && (test.filter.isEmpty() || found))
                rows.push_back(item.id);
        }
        EXPECT_FALSE(list->isSearching()) << test.name << ": the rows left are known without a search";
        EXPECT_FALSE(list->searchIndex().isUpdating()) << test.name << ": the list is not taken note of again";
        ASSERT_EQ(list->visibleIDs(), rows) << test.name;
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            ASSERT_EQ(list->indexOf(rows[std::size_t(row)]).row(), row) << test.name;
            ASSERT_EQ(list->record(row)->id, rows[std::size_t(row)]) << test.name;
        }
        // A single run is told as one rowsRemoved; scattered removals are told as one
        // layoutChanged with no removals.
        EXPECT_EQ(layouts.count(), test.oneRun ? 0 : 1) << test.name;
        EXPECT_EQ(removals.count(), test.oneRun ? 1 : 0) << test.name;
        // The chosen records still listed must be exactly the ones still selected.
        std::vector<QUuid> kept;
        for (const QUuid& id : chosen)
            if (std::find(rows.begin(), rows.end(), id) != rows.end())
                kept.push_back(id);
        std::vector<QUuid> selected;
        for (const QModelIndex& index : selection.selectedRows())
            selected.push_back(index.data(InboxListModel::IDRole).toUuid());
        std::sort(selected.begin(), selected.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(selected, kept) << test.name;
        // The current index stays on 9003, which never goes.
        EXPECT_EQ(selection.currentIndex().data(InboxListModel::IDRole).toUuid(), current) << test.name;

        // A search afterwards finds among the records left what a whole pass finds.
        presentation.setFilter(red);
        list->update();
        for (int turns = 0; turns < 1000 && list->isSearching(); ++turns)
            harness.loop.runOneTurn();
        std::vector<QUuid> found;
        for (const ScreenshotItem& item : model().items())
            if (item.imageDescription == QStringLiteral("red") || item.id == arrived.id)
                found.push_back(item.id);
        EXPECT_EQ(list->visibleIDs(), found) << test.name;
    }
}

// Many records changed in place (a reconciliation's slice) under the same rows: the rows told to
// paint again are theirs, not the whole list; anything less certain tells every row.
TEST_F(InboxListModelTest, RecordsChangedInPlaceRepaintTheirRowsAlone)
{
    std::vector<ScreenshotItem> records;
    for (int i = 0; i < 40; ++i) {
        RecordBuilder record;
        // Two-digit names, "Shot 00" to "Shot 39", so "Shot 0" finds just the first ten.
        record.path(QStringLiteral("/s/Shot %1.png").arg(i, 2, 10, QLatin1Char('0')));
        // Even records are "red", so under that search record i sits at row i / 2.
        if (i % 2 == 0)
            record.imageDescription(QStringLiteral("red"));
        records.push_back(record);
    }
    // Rows show a record's state; they do not show its bookmark.
    const auto writeInPlace = [&](AppModel& m, int from, int to, const std::function<void(ScreenshotItem&)>& write) {
        for (int i = from; i <= to; ++i) {
            ScreenshotItem item = m.items()[std::size_t(i)];
            write(item);
            m.setItem(std::size_t(i), item);
        }
    };
    // A state change is shown on the row, so it must be told.
    const auto changeInPlace = [&](AppModel& m, int from, int to) {
        writeInPlace(m, from, to, [](ScreenshotItem& item) { item.state = ScreenshotItem::State::permanent; });
    };
    // Only the bookmark changes, which rows do not show.
    const auto refreshBookmarks = [&](AppModel& m, int from, int to) {
        writeInPlace(m, from, to, [](ScreenshotItem& item) { item.fileBookmark = QByteArray("bookmark"); });
    };
    // Stands for the last row, which is replaced by rowCount() - 1 once the case has run.
    constexpr int kAll = -1;
    struct Case {
        const char* name;
        InboxFilter filter;
        std::function<void(AppModel&)> write;
        std::vector<std::pair<int, int>> told; // rows first and last; kAll: every row
    };
    const Case cases[] = {
        {"twenty changed", {}, [&](AppModel& m) { changeInPlace(m, 10, 29); }, {{10, 29}}},
        {"twenty changed, half of them listed", {QStringLiteral("red"), InboxFilter::Scope::all},
         [&](AppModel& m) { changeInPlace(m, 11, 30); }, {{6, 15}}},
        {"twenty changed, none listed", {QStringLiteral("Shot 0"), InboxFilter::Scope::all},
         [&](AppModel& m) { changeInPlace(m, 20, 39); }, {}},
        {"changed while what is unavailable changed", {}, [&](AppModel& m) {
             changeInPlace(m, 10, 29);
             m.setUnavailableItemIDs({records[35].id});
         }, {{0, kAll}}},
        {"changed and one arrived at the end, then went", {}, [&](AppModel& m) {
             changeInPlace(m, 10, 29);
             m.insertItem(40, RecordBuilder().path(QStringLiteral("/s/Other.png")));
             m.removeItems({m.items().back().id});
         }, {{0, kAll}}},
        {"the whole list set again", {}, [&](AppModel& m) { m.setItems(m.items()); }, {{0, kAll}}},
        // Few records are followed one by one; many have the list filtered again.
        {"five bookmarks refreshed", {}, [&](AppModel& m) { refreshBookmarks(m, 10, 14); }, {}},
        {"twenty bookmarks refreshed", {}, [&](AppModel& m) { refreshBookmarks(m, 10, 29); }, {}},
        {"five bookmarks refreshed, one record kept", {}, [&](AppModel& m) {
             refreshBookmarks(m, 10, 14);
             changeInPlace(m, 12, 12);
         }, {{12, 12}}},
        {"twenty bookmarks refreshed, two records kept", {}, [&](AppModel& m) {
             refreshBookmarks(m, 10, 29);
             changeInPlace(m, 15, 15);
             changeInPlace(m, 20, 20);
         }, {{15, 20}}},
        {"a record renamed, then its bookmark refreshed", {}, [&](AppModel& m) {
             writeInPlace(m, 7, 7, [](ScreenshotItem& item) { item.url = QUrl::fromLocalFile(QStringLiteral("/s/Renamed.png")); });
             refreshBookmarks(m, 7, 7);
         }, {{7, 7}}},
        {"bookmarks refreshed while what is unavailable changed", {}, [&](AppModel& m) {
             refreshBookmarks(m, 10, 14);
             m.setUnavailableItemIDs({records[35].id});
         }, {{0, kAll}}},
    };
    for (const Case& test : cases) {
        model().setItems(records);
        model().setUnavailableItemIDs({});
        presentation.setFilter(test.filter);
        list->update();
        // Taken before the write, as the row count that kAll stands against.
        const int rows = list->rowCount();
        QSignalSpy told(list.get(), &QAbstractItemModel::dataChanged);

        test.write(model());
        list->update();
        std::vector<std::pair<int, int>> expected;
        // Turns kAll into the last row, so whole-list cases read (0, rows - 1).
        for (const auto& [first, last] : test.told)
            expected.emplace_back(first, last == kAll ? rows - 1 : last);
        std::vector<std::pair<int, int>> seen;
        for (const QList<QVariant>& signal : told)
            seen.emplace_back(signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row());
        // The ranges must match in count and order, so a larger or repeated signal fails the case.
        EXPECT_EQ(seen, expected) << test.name;
    }
}

} // namespace
} // namespace quillfern
