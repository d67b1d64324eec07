// The smaller pieces of the Inbox window on their own: notices, a list row, the selection pane,
// the details block, the name label and the download row.

#include "inbox/DetailMetadata.h"
#include "inbox/DownloadStatusRow.h"
#include "inbox/InboxBanners.h"
#include "inbox/InboxBanner.h"
#include "inbox/InboxListModel.h"
#include "inbox/ScreenshotNameEditor.h"
#include "inbox/ScreenshotRow.h"
#include "inbox/ScreenshotStatusIcon.h"
#include "inbox/ScreenshotSelectionView.h"
#include "platform/FirstThatFits.h"
#include "popup/MoveToTrashButton.h"
#include "support/Artifacts.h"
#include "support/ModelHarness.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"
#include "support/RecordingHelpOpener.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;
using Summary = ScreenshotSelectionView::Summary;

// Pixels of the row's symbol (left of its text) drawn mostly in one primary colour, their edges
// blended with the row's background.
int symbolPixelsIn(const QImage& row, Qt::GlobalColor primary)
{
    int count = 0;
    for (int y = 0; y < row.height(); ++y) {
        // Only the leftmost 24 columns are scanned, so the row's text further right never adds to
        // the count.
        for (int x = 0; x < 8 + 16; ++x) {
            const QColor pixel = row.pixelColor(x, y);
            const int channels[] = {pixel.red(), pixel.green(), pixel.blue()};
            // Maps the colour asked for to a channel index: red to 0, green to 1, and any other
            // colour to 2, the blue channel.
            const int strong = primary == Qt::red ? 0 : primary == Qt::green ? 1 : 2;
            // A pixel counts only if its strong channel is above 180 and both other channels are
            // below 80. For green, (0, 200, 0) counts, while a blended edge such as (120, 220,
            // 120) or the white background (255, 255, 255) does not.
            bool only = channels[strong] > 180;
            for (int other = 0; other < 3; ++other)
                only = only && (other == strong || channels[other] < 80);
            count += only ? 1 : 0;
        }
    }
    return count;
}

// A row's symbol is drawn once and reused, in the colour of the row as it is painted now: plain,
// then selected, then plain again, then selected under another palette.
TEST(InboxRowWidgetTest, TheSymbolTakesTheColourOfEachPaint)
{
    // A one-cell model stands in for the list. It is given the state, availability and display
    // text that the row reads through its roles.
    QStandardItemModel rows(1, 1);
    const QModelIndex index = rows.index(0, 0);
    rows.setData(index, static_cast<int>(State::permanent), InboxListModel::StateRole);
    rows.setData(index, false, InboxListModel::UnavailableRole);
    rows.setData(index, QStringLiteral("Shot"), Qt::DisplayRole);
    ScreenshotRow row;
    // Each call paints into a fresh white 240×44 image, so nothing drawn by one paint is seen in
    // the next.
    const auto paint = [&](const QPalette& palette, bool selected) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 240, 44);
        option.palette = palette;
        option.state = QStyle::State_Enabled | QStyle::State_Active | (selected ? QStyle::State_Selected : QStyle::State_None);
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        row.paint(&painter, option, index);
        return image;
    };
    // The colours are picked so each kind of paint shows up in a single pure channel: a green
    // PlaceholderText for a plain row and a red HighlightedText for a selected one.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::PlaceholderText, QColor(0, 200, 0));
    palette.setColor(QPalette::Highlight, QColor(0, 0, 160));
    palette.setColor(QPalette::HighlightedText, QColor(255, 0, 0));
    // This guards the premise of the test: a permanent, available record's symbol is tinted with
    // PlaceholderText, so a plain paint must come out green.
    ASSERT_EQ(ScreenshotStatusIcon::symbol(State::permanent, false).tint, SymbolTint(QPalette::PlaceholderText));
    EXPECT_GT(symbolPixelsIn(paint(palette, false), Qt::green), 0);
    EXPECT_GT(symbolPixelsIn(paint(palette, true), Qt::red), 0);
    // Painting plain after a selected paint must bring back green and show no red. A symbol kept
    // in the colour of its last paint would fail here.
    const QImage plainAgain = paint(palette, false);
    EXPECT_GT(symbolPixelsIn(plainAgain, Qt::green), 0);
    EXPECT_EQ(symbolPixelsIn(plainAgain, Qt::red), 0);
    // Under a second palette a selected paint must follow the new HighlightedText, which is blue
    // here, not the red drawn earlier.
    QPalette other = palette;
    other.setColor(QPalette::Highlight, QColor(160, 160, 160));
    other.setColor(QPalette::HighlightedText, QColor(0, 0, 255));
    EXPECT_GT(symbolPixelsIn(paint(other, true), Qt::blue), 0);
}

// An issue already present when the notices are built is not spoken. A later issue is spoken once
// for each distinct value.
TEST(InboxBannersWidgetTest, SpeaksANewIssueButNotOneThatWasThere)
{
    ModelHarness harness;
    AppModel& model = harness.make();
    model.setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/s")));
    model.setWatcherStatus(WatcherStatus::watching);
    // The issue is set before the InboxBanners exist, so the empty announcement list shows that an
    // issue already there is shown but not spoken.
    model.setBackgroundIssue(BackgroundIssue::recordsNotSaved());
    InboxBanners banners(model);
    EXPECT_TRUE(harness.announcer.announcements.isEmpty());
    ASSERT_EQ(banners.shown().size(), 1u);

    // Setting the same count of 3 twice speaks once, and the change to 4 speaks again. Clearing
    // the issue with nullopt adds nothing, which leaves exactly two announcements.
    model.setBackgroundIssue(BackgroundIssue::expiredScreenshotsNotTrashed(3));
    model.setBackgroundIssue(BackgroundIssue::expiredScreenshotsNotTrashed(3));
    model.setBackgroundIssue(BackgroundIssue::expiredScreenshotsNotTrashed(4));
    model.setBackgroundIssue(std::nullopt);
    ASSERT_EQ(harness.announcer.announcements.size(), 2);
    EXPECT_EQ(harness.announcer.announcements[0].text,
              QString::fromUtf8("3 expired screenshots couldn’t be moved to Trash. Quillfern will try again."));
    EXPECT_EQ(harness.announcer.announcements[1].text,
              QString::fromUtf8("4 expired screenshots couldn’t be moved to Trash. Quillfern will try again."));
    // The repeated notice is spoken at low priority and is tied to the application object rather
    // than to a widget.
    EXPECT_EQ(harness.announcer.announcements[1].priority, AnnouncementPriority::low);
    EXPECT_EQ(harness.announcer.announcements[1].element, qApp);
}

TEST(InboxBannersWidgetTest, HelpOpensTroubleshootingAndTheIssueButtonDismisses)
{
    ModelHarness harness;
    AppModel& model = harness.make();
    model.setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/s")));
    model.setWatcherStatus(WatcherStatus::notFound);
    model.setBackgroundIssue(BackgroundIssue::automaticRenameFailed());
    InboxBanners banners(model);
    // Two notices are expected: the folder that is not found comes first, then the failed
    // automatic rename.
    banners.refresh();
    const auto shown = banners.findChildren<InboxBanner*>();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->message(),
              QString::fromUtf8("Quillfern can’t access the screenshot folder. Choose it again to keep finding new screenshots."));
    RecordingHelpOpener opener;
    shown[0]->findChild<QToolButton*>(QStringLiteral("bannerHelp"))->click();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened.front(), QuillfernHelp::pageURL(QuillfernHelp::Anchor::troubleshooting));
    // Only the folder notice has a help button. The rename notice offers its action button
    // instead, and clicking it clears the model's background issue.
    EXPECT_FALSE(shown[1]->findChild<QToolButton*>(QStringLiteral("bannerHelp")));
    shown[1]->findChild<QPushButton*>(QStringLiteral("bannerAction"))->click();
    EXPECT_FALSE(model.backgroundIssue());
    // After the issue is cleared, a refresh leaves only the folder notice shown.
    banners.refresh();
    EXPECT_EQ(banners.shown().size(), 1u);
}

// The folder that cannot be found, and one beside it that holds its screenshots: the notice offers
// it; its button opens the picker there (the choice stays the person's), and its close button
// waves the offer away, leaving the notice that asks for the folder again.
TEST(InboxBannersWidgetTest, AFolderOfferedInPlaceOfTheOneNotFoundOpensThePickerThereOrGoes)
{
    ModelHarness harness;
    AppModel& model = harness.make();
    model.setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/media/ann/STICK/Screenshots")));
    model.setWatcherStatus(WatcherStatus::notFound);
    const QUrl renamed = QUrl::fromLocalFile(QStringLiteral("/media/ann/STICK/Screenshots 2025"));
    // The offered folder sits beside the missing one under a new name. The offer replaces the
    // plain "can't access" notice rather than joining it, so only one notice shows.
    ModelHarness::offerWatchFolder(model, renamed);
    InboxBanners banners(model);
    // The notice is laid out at a fixed width of 760 before the image is saved, so the saved
    // picture has a steady layout.
    banners.resize(760, banners.sizeHint().height());
    banners.refresh();
    banners.layout()->activate();
    auto shown = banners.findChildren<InboxBanner*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->message(), QString::fromUtf8("Quillfern can’t find the screenshot folder, but its screenshots are in "
                                                     "Screenshots 2025. If that is the same folder renamed, choose it to keep "
                                                     "finding new screenshots there."));
    EXPECT_TRUE(testing::saveArtifact(banners.grab().toImage(), QStringLiteral("inbox"), QStringLiteral("banner-folder-offered")));

    // The picker is set to hold and is closed after its single request has been checked. The
    // request must open in the offered folder, and no folder is chosen for the person.
    harness.folderPicker->holds = true;
    shown[0]->findChild<QPushButton*>(QStringLiteral("bannerAction"))->click();
    harness.settle();
    ASSERT_EQ(harness.folderPicker->requests.size(), 1u);
    EXPECT_EQ(harness.folderPicker->requests.front().directory, renamed);
    harness.folderPicker->close();
    harness.settle();

    // Dismissing the offer clears it from the model. After a refresh, the plain notice asking for
    // the folder again is the one shown.
    shown[0]->findChild<QToolButton*>(QStringLiteral("bannerDismiss"))->click();
    EXPECT_FALSE(model.offeredWatchFolder());
    banners.refresh();
    shown = banners.findChildren<InboxBanner*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->message(),
              QString::fromUtf8("Quillfern can’t access the screenshot folder. Choose it again to keep finding new screenshots."));
    // A notice added to shown notices shows on the loop's next turn.
    QCoreApplication::processEvents();
    banners.layout()->activate();
    EXPECT_TRUE(testing::saveArtifact(banners.grab().toImage(), QStringLiteral("inbox"), QStringLiteral("banner-folder-offer-dismissed")));
}

TEST(InboxSelectionPaneTest, ButtonsFollowTheSelectionAndActOnIt)
{
    int keeps = 0;
    int trashes = 0;
    std::vector<TemporaryDuration> durations;
    // The pane takes three callbacks, for keep, temporary (given the chosen duration) and trash.
    // The test counts or records each call.
    ScreenshotSelectionView pane({[&] { ++keeps; }, [&](TemporaryDuration d) { durations.push_back(d); }, [&] { ++trashes; }});
    const ScreenshotItem pending = RecordBuilder();
    const ScreenshotItem saved = RecordBuilder().state(State::permanent);
    const ScreenshotItem gone = RecordBuilder();
    // The second argument marks gone as unavailable. That is why the summary lists a pending entry
    // and an unavailable entry among the three.
    pane.setInputs(Summary::of({pending, saved, gone}, {gone.id}), std::nullopt, false);
    EXPECT_TRUE(pane.keepButton()->isEnabled());
    EXPECT_TRUE(pane.temporaryButton()->isEnabled());
    // While the trash button does not delete for good, its tooltip promises the Trash. A nullopt
    // batch keeps the progress hidden.
    EXPECT_FALSE(pane.trashButton()->deletes());
    EXPECT_EQ(pane.trashButton()->toolTip(), QStringLiteral("Move these screenshots to Trash"));
    EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("selectionHeading"))->text(), QStringLiteral("3 Screenshots Selected"));
    EXPECT_TRUE(pane.findChild<QWidget*>(QStringLiteral("summary-pending")));
    EXPECT_TRUE(pane.findChild<QWidget*>(QStringLiteral("summary-unavailable")));
    EXPECT_FALSE(pane.progress()->isVisibleTo(&pane));

    // The menu lists the seven durations; choosing one hands it to the window.
    QMenu* menu = pane.temporaryButton()->menu();
    ASSERT_EQ(menu->actions().size(), 7);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("1 Minute"));
    // The menu entry at index 3 is the five-minute duration. Triggering it hands exactly that
    // duration to the callback, once.
    menu->actions().at(3)->trigger();
    EXPECT_EQ(durations, std::vector<TemporaryDuration>{TemporaryDuration::fiveMinutes});
    pane.keepButton()->click();
    pane.trashButton()->click();
    EXPECT_EQ(keeps, 1);
    EXPECT_EQ(trashes, 1);

    // With only a permanent record and an unavailable one selected, keep and temporary are
    // disabled. The trash button now deletes, and a batch of 4 with 1 done shows the progress bar
    // at 1 of 4.
    pane.setInputs(Summary::of({saved, gone}, {gone.id}), InboxPresentation::TextExtractionBatch{4, 1}, true);
    EXPECT_FALSE(pane.keepButton()->isEnabled());
    EXPECT_FALSE(pane.temporaryButton()->isEnabled());
    EXPECT_TRUE(pane.trashButton()->isEnabled());
    EXPECT_TRUE(pane.trashButton()->deletes());
    // A button that deletes for good does not promise the Trash.
    EXPECT_EQ(pane.trashButton()->toolTip(), QStringLiteral("Delete these screenshots’ files"));
    EXPECT_TRUE(pane.progress()->isVisibleTo(&pane));
    EXPECT_EQ(pane.progress()->bar()->maximum(), 4);
    EXPECT_EQ(pane.progress()->bar()->value(), 1);
    // An empty batch of {0, 0} still gives the bar a maximum of 1 with a value of 0.
    pane.setInputs(Summary::of({saved}, {}), InboxPresentation::TextExtractionBatch{0, 0}, true);
    EXPECT_EQ(pane.progress()->bar()->maximum(), 1);
    EXPECT_EQ(pane.progress()->bar()->value(), 0);
}

TEST(InboxSelectionPaneTest, TheProgressIsAsWideAsThePaneAllowsUpTo520)
{
    ScreenshotSelectionView pane({[] {}, [](TemporaryDuration) {}, [] {}});
    const ScreenshotItem a = RecordBuilder();
    const ScreenshotItem b = RecordBuilder();
    pane.setInputs(Summary::of({a, b}, {}), InboxPresentation::TextExtractionBatch{4, 1}, false);
    // At a pane width of 900 the bar is capped at 520. At 400 it is 400 − 2 × 32 = 336, leaving 32
    // pixels on each side.
    const std::pair<int, int> cases[] = {{900, 520}, {400, 400 - 2 * 32}};
    for (const auto& [paneWidth, barWidth] : cases) {
        pane.resize(paneWidth, 600);
        // The pane is shown and events are processed so that its layout has run before the width
        // is read.
        pane.show();
        QApplication::processEvents();
        EXPECT_EQ(pane.progress()->width(), barWidth) << "pane " << paneWidth;
        // Centred.
        EXPECT_NEAR(pane.progress()->geometry().center().x(), pane.rect().center().x(), 1);
    }
}

TEST(InboxDetailMetadataTest, FactsBecomeAColumnWhenNarrow)
{
    // The clock is fixed at 787399200 and the record expires 300 seconds later, so every paint
    // sees the same remaining time.
    DetailMetadata metadata([] { return Date{787399200.0}; });
    DetailMetadata::Inputs inputs;
    inputs.item = RecordBuilder().state(State::temporary).expiresAt(Date{787399500.0}).captureKind(CaptureKind::window);
    metadata.setInputs(inputs);
    metadata.resize(900, 200);
    metadata.show();
    QApplication::processEvents();
    // At 900 wide the facts stack shows page 0, and at 220 wide it switches to page 1, the column
    // layout.
    EXPECT_EQ(metadata.facts()->currentIndex(), 0);
    metadata.resize(220, 200);
    QApplication::processEvents();
    EXPECT_EQ(metadata.facts()->currentIndex(), 1);
    // No recognized text is given in the inputs, so the note shown is the one for a record without
    // text.
    EXPECT_EQ(metadata.shownNote(), DetailMetadata::NoteKind::noText);
    EXPECT_TRUE(testing::saveArtifact(metadata.grab().toImage(), QStringLiteral("inbox"), QStringLiteral("metadata-narrow")));
}

TEST(InboxNameLabelTest, TwoLinesShortenedInTheMiddle)
{
    QFont font;
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    // The width allows twelve "M" advances at 16 pixels, which is narrow enough that the long name
    // must be cut.
    const int width = metrics.horizontalAdvance(QStringLiteral("M")) * 12;
    // A name that fits is returned unchanged. A long one keeps its first and last letters around a
    // U+2026 ellipsis and uses at most one line break for its two lines.
    EXPECT_EQ(ScreenshotNameEditor::middleElided(QStringLiteral("Short"), font, width, 2), QStringLiteral("Short"));
    const QString name = QStringLiteral("Screenshot 2025-12-14 at 10.00.00 of a rather long window title indeed");
    const QString shown = ScreenshotNameEditor::middleElided(name, font, width, 2);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(shown.count(u'\n'), 1);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Scr")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("eed")));
    // A name of emoji loses whole characters only.
    QString emoji;
    // Each of the 80 emoji is one four-byte UTF-8 character and two UTF-16 units. The loop below
    // checks that no surrogate is left without its partner.
    for (int i = 0; i < 80; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString cut = ScreenshotNameEditor::middleElided(emoji, font, width, 2);
    for (qsizetype i = 0; i < cut.size(); ++i) {
        if (cut[i].isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < cut.size() && cut[i + 1].isLowSurrogate());
        }
        if (cut[i].isLowSurrogate()) {
            EXPECT_TRUE(i > 0 && cut[i - 1].isHighSurrogate());
        }
    }
}

TEST(InboxDownloadRowWidgetTest, ButtonsRunTheirActionOncePerClick)
{
    DownloadStatusRow row;
    int downloads = 0;
    int reveals = 0;
    // Each click runs its action exactly once. The reveal button keeps the object name
    // showInFinderButton while its text reads "Show in File Manager".
    row.setInputs(true, std::nullopt, [&] { ++downloads; }, [&] { ++reveals; });
    row.findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    row.findChild<QPushButton*>(QStringLiteral("showInFinderButton"))->click();
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(row.findChild<QPushButton*>(QStringLiteral("showInFinderButton"))->text(), QStringLiteral("Show in File Manager"));
    // Once the download is refused, the download button is removed and a retry button takes its
    // place. The retry runs the same download action again, taking the count to 2.
    row.setInputs(false, DownloadState::refused, [&] { ++downloads; }, [&] { ++reveals; });
    EXPECT_FALSE(row.findChild<QPushButton*>(QStringLiteral("downloadButton")));
    row.findChild<QPushButton*>(QStringLiteral("downloadRetryButton"))->click();
    EXPECT_EQ(downloads, 2);
    // While downloading, even with empty actions, the retry button is gone, the reveal button
    // stays, and a progress bar appears.
    row.setInputs(false, DownloadState::downloading, {}, {});
    EXPECT_FALSE(row.findChild<QPushButton*>(QStringLiteral("downloadRetryButton")));
    EXPECT_TRUE(row.findChild<QPushButton*>(QStringLiteral("showInFinderButton")));
    EXPECT_TRUE(row.findChild<QProgressBar*>());
}

} // namespace
} // namespace quillfern
