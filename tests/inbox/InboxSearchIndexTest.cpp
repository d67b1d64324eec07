#include "inbox/InboxFilter.h"
#include "inbox/InboxSearchIndex.h"
#include "support/DeferredRunner.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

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
