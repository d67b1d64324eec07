// Windows that go away while work they started goes on.

#include "inbox/ContentView.h"
#include "support/InboxWindowFixture.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::InboxWindowFixture;
using testing::RecordBuilder;

std::vector<ScreenshotItem> records(int count)
{
    std::vector<ScreenshotItem> result;
    for (int i = 0; i < count; ++i)
        result.push_back(RecordBuilder().path(QStringLiteral("/s/%1.png").arg(i)));
    return result;
}

TEST(ContentViewLifetimeTest, ClosingTheWindowDuringABatchLetsTheBatchEndQuietly)
{
    InboxWindowFixture fixture;
    const auto items = records(3);
    fixture.model().setItems(items);
    fixture.open();
    fixture.presentation->extractText(items, fixture.model());
    ASSERT_TRUE(fixture.presentation->textExtractionTask());
    std::weak_ptr<InboxPresentation> presentation = fixture.presentation;
    fixture.window.reset();
    fixture.presentation.reset();
    EXPECT_FALSE(presentation.expired());
    fixture.settle();
    EXPECT_TRUE(presentation.expired());
    EXPECT_EQ(fixture.harness.announcer.texts(), QStringList{QStringLiteral("Read the text in 3 screenshots.")});
}

TEST(ContentViewLifetimeTest, TheModelGoingFirstEndsTheBatchWithoutReading)
{
    InboxWindowFixture fixture;
    const auto items = records(2);
    fixture.model().setItems(items);
    fixture.open();
    fixture.presentation->extractText(items, fixture.model());
    fixture.window.reset();
    fixture.harness.model.reset();
    fixture.settle();
    EXPECT_FALSE(fixture.presentation->textExtraction());
    EXPECT_TRUE(fixture.presentation->extractingTextIDs().isEmpty());
}

TEST(ContentViewLifetimeTest, ClosingTheWindowWithAnEditorRequestOpenEndsTheRequest)
{
    InboxWindowFixture fixture;
    const auto items = records(1);
    fixture.model().setItems(items);
    fixture.open();
    fixture.model().setSelectedItemID(items.front().id);
    fixture.settle();
    // Asked for, and the window closes before it draws again.
    fixture.presentation->openEditor(items.front(), true, fixture.model());
    ASSERT_TRUE(fixture.presentation->editor());
    fixture.window.reset();
    EXPECT_FALSE(fixture.presentation->editor());
    fixture.settle();
}

TEST(ContentViewLifetimeTest, AWindowWhoseModelIsGoneDrawsNothingFromIt)
{
    InboxWindowFixture fixture;
    fixture.model().setItems(records(4));
    ContentView& window = fixture.open();
    fixture.harness.model.reset();
    window.redraw();
    window.repaint();
    fixture.settle();
    fixture.window.reset();
}

} // namespace
} // namespace quillfern
