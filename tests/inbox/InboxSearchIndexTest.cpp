#include "inbox/InboxFilter.h"
#include "inbox/InboxSearchIndex.h"
#include "support/DeferredRunner.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quillfern {
namespace {

using testing::RecordBuilder;

class InboxSearchIndexTest : public ::testing::Test {
protected:
    std::vector<QUuid> search(const QString& text, const std::vector<ScreenshotItem>& items)
    {
        return InboxFilter{text, InboxFilter::Scope::all}.applyIDs(items, {}, index);
    }

    ManualClock clock;
    ManualMainLoop loop{clock};
    DeferredRunner runner{loop};
    InboxSearchIndex index{&runner};
    ScreenshotItem red = RecordBuilder().path(QStringLiteral("/s/a.png")).imageDescription(QString::fromUtf8("A RÉD car"));
    ScreenshotItem blue = RecordBuilder().path(QStringLiteral("/s/b.png")).recognizedText(QStringLiteral("blue sky"));
};

TEST_F(InboxSearchIndexTest, FoldsOnTheRunnerAndAnswersTheSameBeforeAndAfter)
{
    index.update({red, blue});
    EXPECT_EQ(runner.pendingCount(), 1);
    EXPECT_EQ(index.waitingCount(), 1u);
    // Nothing is folded on this thread by the update, and a search that comes first still finds.
    EXPECT_EQ(search(QStringLiteral("red"), {red, blue}), std::vector<QUuid>{red.id});
    runner.runAll();
    loop.runUntilIdle();
    EXPECT_EQ(index.waitingCount(), 0u);
    EXPECT_EQ(search(QStringLiteral("red"), {red, blue}), std::vector<QUuid>{red.id});
    EXPECT_EQ(search(QStringLiteral("SKY"), {red, blue}), std::vector<QUuid>{blue.id});
    // Unchanged records are not sent again.
    index.update({red, blue});
    EXPECT_EQ(runner.pendingCount(), 0);
}

TEST_F(InboxSearchIndexTest, AChangeWhileFoldingIsNeverAnsweredFromTheOldText)
{
    index.update({red});
    ScreenshotItem repainted = red;
    repainted.imageDescription = QStringLiteral("A green car");
    // The record changes before the runner hands back the fold of its old description.
    index.update({repainted});
    runner.runNext();
    loop.runUntilIdle();
    EXPECT_TRUE(search(QStringLiteral("red"), {repainted}).empty());
    EXPECT_EQ(search(QStringLiteral("green"), {repainted}), std::vector<QUuid>{red.id});
    runner.runAll();
    loop.runUntilIdle();
    EXPECT_TRUE(search(QStringLiteral("red"), {repainted}).empty());
}

TEST_F(InboxSearchIndexTest, ARecordChangedInPlaceIsFoldedAgain)
{
    index.update({red, blue});
    runner.runAll();
    loop.runUntilIdle();
    ScreenshotItem renamed = red;
    renamed.url = QUrl::fromLocalFile(QStringLiteral("/s/Crimson.png"));
    ScreenshotItem reread = blue;
    reread.recognizedText = QStringLiteral("grey sky");
    // One record changes at its place, then the other: each change is seen, and nothing else is sent.
    for (const auto& [items, found] : {std::pair{std::vector{renamed, blue}, QStringLiteral("crimson")},
                                       std::pair{std::vector{renamed, reread}, QStringLiteral("grey")}}) {
        index.update(items);
        EXPECT_EQ(runner.pendingCount(), 1);
        runner.runAll();
        loop.runUntilIdle();
        EXPECT_EQ(search(found, items).size(), 1u) << found.toStdString();
        index.update(items);
        EXPECT_EQ(runner.pendingCount(), 0);
    }
    EXPECT_TRUE(search(QStringLiteral("blue"), {renamed, reread}).empty());
}

TEST_F(InboxSearchIndexTest, ForgetsRemovedRecordsAndDropsWorkWhenGone)
{
    index.update({red, blue});
    runner.runAll();
    loop.runUntilIdle();
    index.update({blue});
    EXPECT_TRUE(search(QStringLiteral("red"), {blue}).empty());

    auto gone = std::make_unique<InboxSearchIndex>(&runner);
    gone->update({red});
    const std::stop_token token = runner.nextToken();
    gone.reset();
    EXPECT_TRUE(token.stop_requested());
    runner.runAll();
    loop.runUntilIdle(); // the result has no index to go to
}

// A long list is taken note of slice by slice. Whatever point the pass has reached, a search
// answers as it will once every text is folded; the runner never holds more than a few batches at
// once, and every batch held back is handed to it in the end.
TEST_F(InboxSearchIndexTest, ALongListIsTakenNoteOfInSlicesAndSearchedAlikeThroughout)
{
    std::vector<ScreenshotItem> items;
    for (int i = 0; i < 3000; ++i)
        items.push_back(RecordBuilder().path(QStringLiteral("/s/Shot %1.png").arg(i))
                            .recognizedText(i % 1000 == 7 ? QStringLiteral("Needle") : QStringLiteral("hay")));
    const std::vector<QUuid> needles{items[7].id, items[1007].id, items[2007].id};
    // A few records searched on the way, before and behind the pass: the rest is left to the runner.
    const std::vector<ScreenshotItem> sample{items[7], items[8], items[2007], items[2999]};

    index.beginUpdate(items);
    int slices = 0;
    int mostOnTheRunner = 0;
    while (index.isUpdating()) {
        EXPECT_EQ(search(QStringLiteral("needle"), sample), (std::vector<QUuid>{items[7].id, items[2007].id}))
            << "after " << slices << " slices";
        index.continueUpdate(items);
        ++slices;
        mostOnTheRunner = std::max(mostOnTheRunner, runner.pendingCount());
    }
    EXPECT_GT(slices, 2);
    EXPECT_LE(mostOnTheRunner, 4);
    for (int round = 0; round < 100 && index.waitingCount() > 0; ++round) {
        mostOnTheRunner = std::max(mostOnTheRunner, runner.pendingCount());
        runner.runAll();
        loop.runUntilIdle();
    }
    EXPECT_LE(mostOnTheRunner, 4);
    EXPECT_EQ(index.waitingCount(), 0u) << "a batch held back never reached the runner";
    EXPECT_EQ(search(QStringLiteral("needle"), items), needles);

    // A record changed behind the point a pass had reached is seen by the next pass.
    index.beginUpdate(items);
    index.continueUpdate(items);
    items[2999].recognizedText = QStringLiteral("needle too");
    index.beginUpdate(items);
    while (index.isUpdating())
        index.continueUpdate(items);
    EXPECT_EQ(runner.pendingCount(), 1) << "only the changed record is folded again";
    EXPECT_EQ(search(QStringLiteral("needle"), items).size(), 4u);
}

// A person types a query a character at a time: each search goes over the records the last one
// kept, on from where each held the shorter query, and must keep what a search from the start keeps.
TEST_F(InboxSearchIndexTest, TypingOnKeepsWhatASearchFromTheStartKeeps)
{
    std::vector<ScreenshotItem> items = {
        // Found again further on in the same text.
        RecordBuilder().path(QStringLiteral("/s/1.png")).recognizedText(QStringLiteral("quart, a quarter or quarters")),
        // Found again only in a later text: the description, then the capture kind's label.
        RecordBuilder().path(QStringLiteral("/s/quarter.png")).imageDescription(QStringLiteral("Quarterly")),
        RecordBuilder()
            .path(QStringLiteral("/s/w.png"))
            .imageDescription(QStringLiteral("wide"))
            .recognizedText(QStringLiteral("windy"))
            .captureKind(CaptureKind::window),
        RecordBuilder().path(QStringLiteral("/s/2.png")).recognizedText(QStringLiteral("quartz")),
        // Typed on past the bytes a hit keeps of what follows it, and found further on only after.
        RecordBuilder()
            .path(QStringLiteral("/s/3.png"))
            .recognizedText(QStringLiteral("quarter revenue chart, quarter revenue table")),
        // Found first at the very end of a text, then in the next; then typed on in characters of
        // several bytes, past the end of what a hit keeps.
        RecordBuilder()
            .path(QStringLiteral("/s/4.png"))
            .imageDescription(QStringLiteral("Iraq"))
            .recognizedText(QStringLiteral("quota \u65e5\u672c\u65e5\u672c\u65e5\u672c")),
        // Typed on with a letter that follows the hit, but one place later.
        RecordBuilder().path(QStringLiteral("/s/5.png")).recognizedText(QStringLiteral("pallet")),
    };
    const auto fromTheStart = [&](const InboxFilter& filter) {
        InboxSearchIndex fresh;
        return filter.applyPlaces(items, {}, fresh);
    };
    const auto typeOn = [&](const QString& query, const std::function<void(int)>& between = {}) {
        std::vector<std::size_t> kept = InboxFilter{query.left(1), InboxFilter::Scope::all}.applyPlaces(items, {}, index);
        for (int length = 2; length <= query.size(); ++length) {
            if (between)
                between(length);
            const InboxFilter filter{query.left(length), InboxFilter::Scope::all};
            kept = filter.applyPlaces(items, kept, {}, index);
            EXPECT_EQ(kept, fromTheStart(filter)) << qPrintable(filter.text);
        }
        return kept;
    };
    EXPECT_EQ(typeOn(QStringLiteral("quarters")), std::vector<std::size_t>{0});
    EXPECT_EQ(typeOn(QStringLiteral("quarterly")), std::vector<std::size_t>{1});
    EXPECT_EQ(typeOn(QStringLiteral("window")), std::vector<std::size_t>{2});
    EXPECT_EQ(typeOn(QStringLiteral("quarter revenue table")), std::vector<std::size_t>{4});
    EXPECT_EQ(typeOn(QStringLiteral("quota \u65e5\u672c\u65e5\u672c")), std::vector<std::size_t>{5});
    EXPECT_TRUE(typeOn(QStringLiteral("palll")).empty());

    // A record whose text changes between two keystrokes is searched in its new text.
    EXPECT_TRUE(typeOn(QStringLiteral("quarters"), [&](int length) {
                    if (length != 8)
                        return;
                    items[0].recognizedText = QStringLiteral("a quarter");
                    index.updateRecord(items[0]);
                }).empty());
}

// The index keeps each place's texts between searches: once the list changes, however the index is
// told of it, a search reads the records now at each place.
TEST_F(InboxSearchIndexTest, ASearchAfterTheListChangedReadsTheRecordsNowListed)
{
    const ScreenshotItem green = RecordBuilder().path(QStringLiteral("/s/c.png")).imageDescription(QStringLiteral("green"));
    struct Case {
        const char* change;
        std::vector<ScreenshotItem> after;
        std::function<void(InboxSearchIndex&, const std::vector<ScreenshotItem>&)> tell;
        std::vector<std::size_t> redAt;
    };
    const std::vector<Case> cases = {
        {"the list passed anew, in another order", {blue, red},
         [](InboxSearchIndex& target, const std::vector<ScreenshotItem>& items) { target.update(items); }, {1}},
        {"a record arrived at the front", {green, red, blue},
         [](InboxSearchIndex& target, const std::vector<ScreenshotItem>& items) { target.updateRecord(items[0]); }, {1}},
        {"a record moved, its texts unchanged", {blue, red},
         [](InboxSearchIndex& target, const std::vector<ScreenshotItem>& items) { target.updateRecord(items[1]); }, {1}},
        {"a record left", {blue},
         [&](InboxSearchIndex& target, const std::vector<ScreenshotItem>&) { target.forget(red.id); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        InboxSearchIndex searched(&runner);
        const std::vector<ScreenshotItem> before = {red, blue};
        searched.update(before);
        const InboxFilter filter{QStringLiteral("red"), InboxFilter::Scope::all};
        ASSERT_EQ(filter.applyPlaces(before, {}, searched), std::vector<std::size_t>{0});
        c.tell(searched, c.after);
        EXPECT_EQ(filter.applyPlaces(c.after, {}, searched), c.redAt);
    }
}

// Once a pass has ended and the runner has handed back its folds, the list is laid out by place
// over later turns, so that the first search after the records changed reads it as later ones do;
// a record the runner has not folded is left to the search, not folded on the window's thread.
TEST_F(InboxSearchIndexTest, LaysTheListOutOnceTheRunnerHasFoldedItsTexts)
{
    const std::vector<ScreenshotItem> items = {red, blue};
    QSignalSpy ready(&index, &InboxSearchIndex::workReady);
    index.beginUpdate(items);
    index.continueUpdate(items);
    ASSERT_FALSE(index.isUpdating());
    EXPECT_FALSE(index.hasWorkLeft()) << "the folds are still on the runner";
    index.continueUpdate(items);
    EXPECT_EQ(index.laidOutCount(), 0u);

    runner.runAll();
    loop.runUntilIdle();
    EXPECT_EQ(ready.count(), 1);
    ASSERT_TRUE(index.hasWorkLeft());
    index.continueUpdate(items);
    EXPECT_EQ(index.laidOutCount(), 2u);
    EXPECT_FALSE(index.hasWorkLeft());
    EXPECT_EQ(InboxFilter({QStringLiteral("sky"), InboxFilter::Scope::all}).applyPlaces(items, {}, index),
              std::vector<std::size_t>{1});

    // Texts the runner has not folded (here, for a language chosen since) are not folded here; the
    // search folds what it reads.
    index.beginUpdate(items);
    index.continueUpdate(items);
    ASSERT_TRUE(index.hasWorkLeft());
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    index.continueUpdate(items);
    EXPECT_EQ(index.laidOutCount(), 0u);
    EXPECT_EQ(InboxFilter({QStringLiteral("sky"), InboxFilter::Scope::all}).applyPlaces(items, {}, index),
              std::vector<std::size_t>{1});
    QLocale::setDefault(before);
}

TEST_F(InboxSearchIndexTest, SearchesTheStartOfAnOutsizedText)
{
    const QString start = QStringLiteral("needle ") + QString(InboxSearchIndex::kSearchedLength, QLatin1Char('x'));
    const ScreenshotItem huge = RecordBuilder().imageDescription(start + QStringLiteral(" beyond"));
    index.update({huge});
    runner.runAll();
    loop.runUntilIdle();
    EXPECT_EQ(search(QStringLiteral("needle"), {huge}), std::vector<QUuid>{huge.id});
    EXPECT_TRUE(search(QStringLiteral("beyond"), {huge}).empty());
    EXPECT_LE(index.entry(huge).description->folded.size(), InboxSearchIndex::kSearchedLength);
}

} // namespace
} // namespace quillfern
