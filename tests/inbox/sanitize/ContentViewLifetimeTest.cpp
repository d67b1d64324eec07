// Windows that go away while work they started goes on.

#include "inbox/ContentView.h"
#include "inbox/DetailButtons.h"
#include "inbox/InboxDetail.h"
#include "inbox/ScreenshotDetailView.h"
#include "support/InboxWindowFixture.h"
#include "support/RecordBuilder.h"

#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::InboxWindowFixture;
using testing::RecordBuilder;

// Gives each record its own path, /s/0.png, /s/1.png and so on; count 3 makes three records.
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
    // The weak pointer watches the presentation without keeping it alive. It is still alive after
    // both owners are reset, so the running batch holds it until settle lets the batch end.
    std::weak_ptr<InboxPresentation> presentation = fixture.presentation;
    fixture.window.reset();
    fixture.presentation.reset();
    EXPECT_FALSE(presentation.expired());
    fixture.settle();
    EXPECT_TRUE(presentation.expired());
    // The batch still announces its result once, with the count of all three records.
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
    // The model is destroyed while the batch is still under way.
    fixture.harness.model.reset();
    fixture.settle();
    // The batch ends without a model, and the presentation keeps neither the extraction nor any id
    // marked as extracting.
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
    // Resetting the window ends the request at once, before any settle.
    EXPECT_FALSE(fixture.presentation->editor());
    fixture.settle();
}

TEST(ContentViewLifetimeTest, MoveAndRenameFromTheDetailSurvivesTheRecordLeavingDuringTheDialog)
{
    InboxWindowFixture fixture;
    const auto items = records(2);
    fixture.model().setItems(items);
    fixture.open();
    fixture.model().setSelectedItemID(items.front().id);
    fixture.settle();
    ScreenshotDetailView* detail = fixture.window->detail()->detailView();
    ASSERT_TRUE(detail);
    QPushButton* move = nullptr;
    // The move button is found by its DetailMoveButton type among the detail view's push buttons;
    // if more than one matches, the last found is kept.
    for (QPushButton* button : detail->findChildren<QPushButton*>()) {
        if (qobject_cast<DetailMoveButton*>(button))
            move = button;
    }
    ASSERT_TRUE(move);
    bool paneWentAway = false;
    fixture.harness.savePanel->answer = QUrl::fromLocalFile(QStringLiteral("/nowhere/Moved.png"));
    // Runs while the save dialog is up. It removes the record and settles so the detail pane can
    // rebuild. The QPointer turns null if the pane was deleted, and a different detailView means
    // the pane was replaced.
    fixture.harness.savePanel->onRun = [&](const SavePanel::Request&) {
        const QPointer<ScreenshotDetailView> pane(detail);
        fixture.model().removeRecords({items.front().id});
        fixture.settle();
        paneWentAway = !pane || fixture.window->detail()->detailView() != pane;
    };
    move->click();
    fixture.settle();
    EXPECT_TRUE(paneWentAway);
    EXPECT_FALSE(fixture.model().indexOfItem(items.front().id));
    // Nothing moved, and the person is told the screenshot is gone.
    ASSERT_TRUE(fixture.model().inboxError());
    EXPECT_EQ(fixture.model().inboxError()->title, QString::fromUtf8("Couldn’t Move Screenshot"));
    // The failed move leaves no record protected.
    EXPECT_TRUE(fixture.model().protectedItems().isEmpty());
}

TEST(ContentViewLifetimeTest, AWindowWhoseModelIsGoneDrawsNothingFromIt)
{
    InboxWindowFixture fixture;
    fixture.model().setItems(records(4));
    ContentView& window = fixture.open();
    // The model goes while the window still shows its four records. Redraw and repaint must not
    // reach it, and the window is dropped last.
    fixture.harness.model.reset();
    window.redraw();
    window.repaint();
    fixture.settle();
    fixture.window.reset();
}

} // namespace
} // namespace quillfern
