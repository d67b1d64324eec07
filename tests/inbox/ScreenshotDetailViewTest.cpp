// The detail pane in the Inbox window: it redraws in place, and its description stays inside it.

#include "imaging/AnalysisStatusRow.h"
#include "imaging/ScreenshotThumbnail.h"
#include "inbox/ContentView.h"
#include "inbox/DetailMetadata.h"
#include "inbox/InboxDetail.h"
#include "inbox/ScreenshotDetailView.h"
#include "inbox/WrappingTextView.h"
#include "popup/MoveToTrashButton.h"
#include "records/AnalysisFailureCode.h"
#include "support/Artifacts.h"
#include "support/InboxWindowFixture.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

namespace quillfern {
namespace {

using testing::InboxWindowFixture;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

// Each test starts with the watch folder set to /s and the watcher watching, so the records under
// /s belong to that folder.
class ScreenshotDetailViewTest : public ::testing::Test {
protected:
    ScreenshotDetailViewTest()
    {
        fixture.model().setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/s")));
        fixture.model().setWatcherStatus(WatcherStatus::watching);
    }

    AppModel& model() { return fixture.model(); }
    // This can be null when no item is shown, which is why show() asserts it.
    ScreenshotDetailView* detail() { return fixture.window->detail()->detailView(); }
    // The order matters: items, then opening the window at `size`, then the selection, then
    // settling, so the pane is built for the selected item.
    void show(const std::vector<ScreenshotItem>& items, const ScreenshotItem& selected, QSize size = QSize(920, 620))
    {
        model().setItems(items);
        fixture.open(size);
        model().setSelectedItemID(selected.id);
        fixture.settle();
        ASSERT_TRUE(detail());
    }
    // Writes the record again with `change` applied, as the model does when it learns something.
    void rewrite(const ScreenshotItem& item, const std::function<void(ScreenshotItem&)>& change)
    {
        // indexOfItem is optional, and the assertion stops the test if the record is gone.
        const auto position = model().indexOfItem(item.id);
        ASSERT_TRUE(position);
        ScreenshotItem changed = model().items()[*position];
        change(changed);
        model().setItem(*position, std::move(changed));
    }

    InboxWindowFixture fixture;
};

// Each button is held by a QPointer, so a widget that was destroyed and rebuilt reads as null and
// is reported instead of dangling.
TEST_F(ScreenshotDetailViewTest, FocusStaysOnShowOriginalAndAnalyzeAgainAcrossUnrelatedChanges)
{
    const ScreenshotItem original = RecordBuilder().path(QStringLiteral("/s/Original.png")).state(State::permanent);
    const ScreenshotItem other = RecordBuilder().path(QStringLiteral("/s/Other.png")).state(State::permanent);
    // A crop whose description failed: it offers both Show Original and Analyze Again.
    const ScreenshotItem crop = RecordBuilder()
                                    .path(QStringLiteral("/s/Crop.png"))
                                    .state(State::permanent)
                                    .sourceItemID(original.id)
                                    .analysisFailure(AnalysisFailureCode::busy)
                                    .analysisRetryable(true);
    model().setAnalyzeScreenshots(true);
    show({original, other, crop}, crop);

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    int round = 0;
    // `round` gives each rewrite a different text, and the setting alternates, so each repeated
    // change really changes something.
    const Change changes[] = {
        {"another record is read", [&] { rewrite(other, [&](ScreenshotItem& i) { i.recognizedText = QString::number(++round); }); }},
        {"the shown record is read", [&] { rewrite(crop, [&](ScreenshotItem& i) { i.recognizedText = QString::number(++round); }); }},
        {"another record is analysed", [&] { model().setAnalyzingIDs({other.id}); }},
        {"another record's analysis ends", [&] { model().setAnalyzingIDs({}); }},
        {"a setting changes", [&] { model().setDeletesChosenImmediately(round++ % 2 == 0); }},
        {"the window's presentation changes", [&] { fixture.presentation->setDeletionReason(AppModel::DisposalReason::expired); }},
    };

    QPushButton* analyzeAgain = nullptr;
    // Analyze Again is found by its visible text among the analysis row's buttons.
    for (QPushButton* button : detail()->analysisRow()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Analyze Again"))
            analyzeAgain = button;
    }
    ASSERT_TRUE(analyzeAgain);
    const std::pair<const char*, QPointer<QPushButton>> buttons[] = {
        {"Show Original", detail()->metadata()->showOriginalButton()},
        {"Analyze Again", analyzeAgain},
    };
    for (const auto& [buttonName, button] : buttons) {
        SCOPED_TRACE(buttonName);
        ASSERT_TRUE(button && button->isVisible());
        // Tab focus stands for a keyboard user arriving on the button.
        button->setFocus(Qt::TabFocusReason);
        fixture.settle();
        ASSERT_EQ(QApplication::focusWidget(), button.data());
        // After each change, the same widget must still exist, be visible and keep focus.
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            change.apply();
            fixture.settle();
            ASSERT_TRUE(button) << "the button was made anew";
            EXPECT_TRUE(button->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), button.data());
        }
    }
}

// A screenshot on its way to the Trash: the pane says so where its state stands, and offers no
// Keep, Move and Rename or second Trash until the Trash has answered.
TEST_F(ScreenshotDetailViewTest, AScreenshotOnItsWayToTheTrashIsShownSoAndOffersNoOtherDecision)
{
    // A Temporary record offers Keep and Move before any disposal is pending.
    const ScreenshotItem item = RecordBuilder().path(QStringLiteral("/s/Leaving.png")).state(State::temporary);
    show({item}, item);
    const auto button = [&](const char* name) { return detail()->findChild<QPushButton*>(QString::fromLatin1(name)); };
    // Returns the first non-empty label text inside the detailStatus widget, or an empty string if
    // there is none.
    const auto statusShown = [&] {
        for (QLabel* label : detail()->findChild<QWidget*>(QStringLiteral("detailStatus"))->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                return label->text();
        }
        return QString();
    };
    ASSERT_TRUE(button("keepButton") && button("moveButton"));
    EXPECT_TRUE(button("keepButton")->isEnabled());
    EXPECT_EQ(statusShown(), QStringLiteral("Temporary"));

    // A pending trash disposal changes the status text and disables every other decision.
    rewrite(item, [](ScreenshotItem& i) { i.pendingDisposal = ScreenshotItem::Disposal::trash; });
    fixture.settle();
    EXPECT_EQ(statusShown(), QStringLiteral("Moving to Trash…"));
    EXPECT_FALSE(button("keepButton")->isEnabled());
    EXPECT_FALSE(button("moveButton")->isEnabled());
    EXPECT_FALSE(detail()->trashButton()->isEnabled());
    // Saves a grab of the window as an artifact, and the test fails if saving fails.
    EXPECT_TRUE(testing::saveArtifact(fixture.window->grab().toImage(), QStringLiteral("inbox"),
                                      QStringLiteral("detail-on-its-way-to-the-trash")));

    // It could not go: everything is offered again.
    rewrite(item, [](ScreenshotItem& i) { i.pendingDisposal.reset(); });
    fixture.settle();
    EXPECT_EQ(statusShown(), QStringLiteral("Temporary"));
    EXPECT_TRUE(button("keepButton")->isEnabled());
    EXPECT_TRUE(button("moveButton")->isEnabled());
    EXPECT_TRUE(detail()->trashButton()->isEnabled());
}

TEST_F(ScreenshotDetailViewTest, ALongUnbrokenDescriptionWrapsInsideThePaneAtTheSmallestSize)
{
    QString address = QStringLiteral("https://example.com/");
    // Grows the text one spaceless segment at a time until it reaches 260 characters, so any wrap
    // must break inside the address.
    while (address.size() < 260)
        address += QStringLiteral("a-path-segment/without-any-space/");
    const ScreenshotItem item = RecordBuilder().path(QStringLiteral("/s/Link.png")).state(State::permanent).imageDescription(address);
    show({item}, item, QSize(720, 460));

    WrappingTextView* description = detail()->descriptionLabel();
    ASSERT_TRUE(description->isVisible());
    EXPECT_EQ(description->text(), address) << "shown whole";
    // Maps the description's rectangle into pane coordinates to check that it lies wholly inside
    // the pane.
    const QRect inPane(description->mapTo(detail(), QPoint(0, 0)), description->size());
    EXPECT_TRUE(detail()->rect().contains(inPane)) << "right edge " << inPane.right() << " in a pane " << detail()->width() << " wide";
    // Broken inside the address into lines no wider than the view, all of them shown.
    const QTextLayout* lines = description->document()->firstBlock().layout();
    // More than two lines shows the address was broken, not just cut off.
    EXPECT_GT(lines->lineCount(), 2);
    // A laid-out width no wider than the viewport means nothing runs off to the right.
    EXPECT_LE(description->document()->documentLayout()->documentSize().width(), description->viewport()->width());
    // A height at least heightForWidth means no wrapped line is clipped at the bottom.
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
    EXPECT_TRUE(testing::saveArtifact(fixture.window->grab().toImage(), QStringLiteral("inbox"),
                                      QStringLiteral("long-description-smallest")));
}

TEST_F(ScreenshotDetailViewTest, AnOutsizedDescriptionFromAnOldRecordFileIsShownBounded)
{
    // Four million characters plus a short prefix, far beyond what the pane shows.
    const QString outsized = QStringLiteral("A window ") + QString(4'000'000, QLatin1Char('x'));
    const ScreenshotItem item = RecordBuilder().path(QStringLiteral("/s/Huge.png")).state(State::permanent).imageDescription(outsized);
    show({item}, item);

    const QString shown = detail()->descriptionLabel()->text();
    // The text is cut to kShownDescriptionLength characters and one ellipsis character is added,
    // hence the +1.
    EXPECT_EQ(shown.size(), ScreenshotDetailView::kShownDescriptionLength + 1);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A window xxx")));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // The preview's accessible name carries the same bounded text, not the full description.
    EXPECT_EQ(detail()->preview()->accessibleName(), shown);
}

} // namespace
} // namespace quillfern
