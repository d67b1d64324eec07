/*
 * Exercises the capture prompt card against a model and harness, checking what the card shows,
 * what it asks the model to do, and what gets announced afterwards. The PromptCard fixture builds
 * a model with one queued record, turns that model into CapturePromptContent, and builds a card
 * from it. Tests then change the model, feed rebuilt content back through setContent, and press
 * buttons or call the card's action methods. Most actions pass through a settle gate, so tests
 * step time forward by at least 300 ms before pressing. Table-driven tests restore the record,
 * queue and error after each case so later cases start from the same model.
 */
#include "popup/CapturePromptView.h"
#include "platform/FileSystemError.h"
#include "imaging/AnalysisStatusRow.h"
#include "imaging/ScreenshotThumbnail.h"
#include "popup/MoveToTrashButton.h"
#include "popup/PromptAccessibility.h"
#include "popup/PromptDecisionButtons.h"
#include "popup/PromptDetails.h"
#include "popup/PromptDurationPicker.h"
#include "popup/PromptElidedLabel.h"
#include "popup/PromptErrorBanner.h"
#include "popup/PromptFilenameField.h"
#include "popup/PromptHeader.h"
#include "popup/PromptPreview.h"
#include "popup/PromptPreviewActions.h"
#include "popup/PromptPreviewButton.h"
#include "popup/PromptPreviewNoticeView.h"
#include "popup/PromptPreviewSymbol.h"
#include "popup/PromptTextActions.h"
#include "popup/ScreenshotDeletionAlert.h"
#include "support/Artifacts.h"
#include "support/PopupHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using namespace std::chrono_literals;

// A card on its own, for a record of the model, on the harness's loop and clock.
class PromptCard : public ::testing::Test {
protected:
    // Each test starts with one record named "Screenshot 1.png", and the prompt queue holds only
    // that record's id.
    void SetUp() override
    {
        // Keeps a pointer rather than a reference so the fixture can be default-built; every later
        // model call goes through this pointer.
        model = &h.make();
        // Copied once here; each card built by makeCard gets this same environment.
        environment = h.environment();
        item = h.addRecord("Screenshot 1.png");
        model->setPromptQueue({item.id});
    }
    // Drops the card explicitly before the rest of the fixture is torn down.
    void TearDown() override { card.reset(); }

    CapturePromptContent content()
    {
        // The preview size comes from the harness's controller, so the content carries the pixel
        // size the card would really show.
        const std::optional<CapturePromptContent> made
            = makeContent(*model, [&](const ScreenshotItem& record) { return h.controller->previewPixelSize(record); });
        // A missing result is recorded as a test failure, but the test goes on with default
        // content rather than stopping here.
        EXPECT_TRUE(made);
        return made.value_or(CapturePromptContent{});
    }

    CapturePromptView& makeCard(const CapturePromptContent& shown)
    {
        // Assigning to card destroys any earlier card only after the new one is built, so a loop
        // case briefly has two cards on the same model.
        card = std::make_unique<CapturePromptView>(shown, model, environment, Appearance{});
        // The card is shown before the first event pass, so visibility checks such as isVisibleTo
        // refer to a laid-out, visible widget.
        card->show();
        // Lays the card out.
        QApplication::processEvents();
        // Callers hold this reference, so it is only valid until the next makeCard or
        // card.reset().
        return *card;
    }
    // Builds the content from the model as it is now, so any model setup must happen before this
    // call.
    CapturePromptView& makeCard() { return makeCard(content()); }

    // Changes only the first record's state and writes the whole list back, so anything watching
    // the model sees a normal item update.
    void setState(ScreenshotItem::State state)
    {
        std::vector<ScreenshotItem> items = model->items();
        items.front().state = state;
        model->setItems(std::move(items));
    }

    // Declared first so it outlives the model pointer, environment and card declared after it.
    PopupHarness h;
    // Points into the harness; it is not owned here.
    AppModel* model = nullptr;
    CapturePromptEnvironment environment;
    // Kept as a copy, so later cases can put the record back with setItems({item}) after an action
    // has changed or removed it.
    ScreenshotItem item;
    // Null between cases once reset; the card-accessing predicates in the gate test rely on it
    // being set when they run.
    std::unique_ptr<CapturePromptView> card;
};

// Tests the gate on its own, with an arbitrary start time of five hours so that times before the
// start are still valid clock values.
TEST(PromptActionGate, LetsPressesThroughOnceTheContentHasSettled)
{
    const MonotonicTime start{std::chrono::hours(5)};
    // The first argument does not affect any case here; only the time passed to allows changes the
    // result.
    const PromptActionGate gate{3, start};
    struct Case {
        Duration after;
        bool allows;
    };
    // The boundary is inclusive: 299 ms is refused and 300 ms allowed. The -1 s case shows that a
    // time before the start is refused instead of being treated as long settled.
    const Case cases[] = {{0ms, false}, {299ms, false}, {300ms, true}, {5s, true}, {-1s, false}};
    for (const Case& c : cases)
        EXPECT_EQ(gate.allows(start + c.after), c.allows) << std::chrono::duration<double>(c.after).count();
}

// Each action must be refused until 300 ms after the card appears, and refused again until 300 ms
// after new content arrives.
TEST_F(PromptCard, GatedActionsWaitForTheCardToSettle)
{
    // Each action with what shows that it reached the model: the record as it is afterwards.
    struct Case {
        // Shown through SCOPED_TRACE so a failing case names itself.
        const char* name;
        // Runs after the card exists, so the record's state or the error it sets up is in place
        // just before the first press.
        std::function<void()> arrange;
        std::function<void(CapturePromptView&)> press;
        // Checked after every press, so a refused press must leave no trace that this predicate
        // would see.
        std::function<bool()> acted;
    };
    // Builds a predicate that looks for the given confirmation among everything announced since
    // the last clear, so each case must clear announcements first.
    const auto spoke = [this](const char* text) {
        return [this, text] { return h.model.announcer.texts().contains(QString::fromUtf8(text)); };
    };
    // Temporary starts from the permanent state and Keep from temporary, so each press asks for a
    // state change the model can confirm.
    const Case cases[] = {
        {"Temporary", [&] { setState(ScreenshotItem::State::temporary); }, &CapturePromptView::markTemporary,
            spoke("Screenshot marked as temporary.")},
        {"Keep", [&] { setState(ScreenshotItem::State::permanent); }, &CapturePromptView::keep, spoke("Screenshot kept.")},
        // Move to Trash answers once its worker has run.
        {"Move to Trash", [&] { h.model.fileIdentity = &ModelHarness::anyRegularFile; }, &CapturePromptView::moveToTrash,
            [&, said = spoke("Screenshot moved to Trash.")] {
                // The announcement is only checked after pending work has run, so an asynchronous
                // trash that was wrongly allowed would still be caught.
                h.settle();
                return said();
            }},
        {"Error OK", [&] { model->setPromptError(ScopedError::make(QStringLiteral("T"), QStringLiteral("M"))); },
            &CapturePromptView::dismissError, [&] { return !model->promptError(); }},
        {"Copy Text", [] {}, &CapturePromptView::copyText, [&] { return card->isCopyingText(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops a confirmation spoken in an earlier case from satisfying this case's predicate.
        h.model.announcer.announcements.clear();
        CapturePromptView& shown = makeCard();
        c.arrange();
        // The press below comes at 290 ms, just under the 300 ms the gate needs.
        h.advance(290ms);
        c.press(shown);
        EXPECT_FALSE(c.acted()) << "within 0.3 s of appearing";

        // New content for the same screenshot starts the wait again.
        h.advance(100ms);
        // Copying the card's own content and only bumping the generation keeps the same
        // screenshot, so the restart comes from the generation alone.
        CapturePromptContent next = shown.content();
        next.contentGeneration += 1;
        // Arrives 390 ms after the card appeared, so the first 300 ms have already passed and only
        // the restart can refuse the next press.
        shown.setContent(next);
        h.advance(100ms);
        // At 490 ms after appearing but only 100 ms after the new content, so this press must
        // still be refused.
        c.press(shown);
        EXPECT_FALSE(c.acted()) << "within 0.3 s of new content";
        // The gate has taken on the new content's generation, which is how setContent restarted
        // the wait.
        EXPECT_EQ(shown.gate().generation, next.contentGeneration);

        // Moves the model loop's clock 200 ms further, to exactly 300 ms after the new content,
        // the first time the gate allows.
        h.model.loop.clock().advance(200ms);
        c.press(shown);
        EXPECT_TRUE(c.acted()) << "after 0.3 s";
        // Destroys the card and lets its leftover work run before the model is put back.
        card.reset();
        h.settle();
        // Move to Trash removes the record and the other actions change its state or the error, so
        // all three are restored for the next case.
        model->setItems({item});
        model->setPromptQueue({item.id});
        model->setPromptError(std::nullopt);
    }
}

// The card announces a confirmation only when the record afterwards matches the press; refusals
// and failures bring no confirmation from the card.
TEST_F(PromptCard, SpeaksOnlyWhatTheRecordConfirms)
{
    // The record's state before the press; the model decides, and the card speaks only when the
    // record afterwards is what the press asked for.
    struct Case {
        const char* name;
        ScreenshotItem::State stateBefore;
        // When set, the file operation throws, so Move to Trash fails and the record stays.
        bool trashRefuses;
        // A member-function pointer, called with (shown.*c.press)() below.
        void (CapturePromptView::*press)();
        // The low-priority announcements the case expects, in order; empty when nothing should be
        // confirmed.
        QStringList spoken;
    };
    // Temporary on a record already saved expects silence, but Keep on a record already saved
    // still expects "Screenshot kept.", because the record then already is what Keep asked for.
    const Case cases[] = {
        {"Temporary on a pending record", ScreenshotItem::State::pending, false, &CapturePromptView::markTemporary,
            {QStringLiteral("Screenshot marked as temporary.")}},
        {"Temporary declined: already Saved", ScreenshotItem::State::permanent, false,
            &CapturePromptView::markTemporary, {}},
        {"Keep on a pending record", ScreenshotItem::State::pending, false, &CapturePromptView::keep,
            {QStringLiteral("Screenshot kept.")}},
        {"Keep on a record already Saved", ScreenshotItem::State::permanent, false, &CapturePromptView::keep,
            {QStringLiteral("Screenshot kept.")}},
        {"Move to Trash failed: the record stays", ScreenshotItem::State::pending, true,
            &CapturePromptView::moveToTrash, {}},
        {"Move to Trash done", ScreenshotItem::State::pending, false, &CapturePromptView::moveToTrash,
            {QStringLiteral("Screenshot moved to Trash.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the model at the start of each case, since the previous case may have trashed the
        // record or set an error.
        model->setItems({item});
        model->setPromptQueue({item.id});
        model->setPromptError(std::nullopt);
        // Clears any throwing handler from an earlier case before this case decides whether to
        // install one.
        h.model.fileOperations->onTrash = {};
        // Gives the model a file identity for the trash path, as the gate test does for Move to
        // Trash.
        h.model.fileIdentity = &ModelHarness::anyRegularFile;
        if (c.trashRefuses)
            h.model.fileOperations->onTrash = [](const QUrl& url) -> std::optional<QUrl> {
                throw FileSystemError{EPERM, url.toLocalFile()};
            };
        CapturePromptView& shown = makeCard();
        // Exactly 300 ms, the first moment the gate allows, so every press below reaches the
        // model.
        h.advance(300ms);
        // The state changes after the card was built, so the card's content still has the original
        // state and the outcome depends on what the model decides.
        setState(c.stateBefore);
        // Cleared after setup so only what the press causes is counted.
        h.model.announcer.announcements.clear();
        (shown.*c.press)();
        // Move to Trash answers once its worker has run.
        h.settle();
        // The card's own confirmations are the quiet ones; a failure is spoken by the model, urgently.
        QStringList confirmations;
        // Only low-priority announcements are treated as the card's confirmations; any others are
        // left out of this list.
        for (const auto& announcement : h.model.announcer.announcements) {
            if (announcement.priority == AnnouncementPriority::low)
                confirmations << announcement.text;
        }
        EXPECT_EQ(confirmations, c.spoken);
        // A refused trash must produce exactly one announcement, which is not low priority, so it
        // comes from the model. Every other case expects nothing beyond its confirmations.
        EXPECT_EQ(h.model.announcer.announcements.size(), c.trashRefuses ? qsizetype(1) : c.spoken.size());
        if (c.trashRefuses) {
            // The failure is also left in the model as the prompt error the card displays.
            EXPECT_TRUE(model->promptError()) << "the popup shows why the record stayed";
        }
        card.reset();
        h.settle();
    }
    // Leaves no throwing trash handler behind when the test ends.
    h.model.fileOperations->onTrash = {};
}

// While the window is being detected, the choices that depend on the image are disabled; the
// duration and trash controls stay usable.
TEST_F(PromptCard, DetectingAWindowHoldsTheDecisionsButNotTheDurationOrTheTrash)
{
    // Set before makeCard, so the first content the card gets is already in the detecting phase.
    model->setPromptWindowExtraction(PromptWindowExtraction{item.id, PromptWindowExtraction::Phase::detecting()});
    CapturePromptView& shown = makeCard();
    EXPECT_FALSE(shown.temporaryButton()->isEnabled());
    EXPECT_FALSE(shown.keepButton()->isEnabled());
    EXPECT_FALSE(shown.copyButton()->isEnabled());
    EXPECT_TRUE(shown.durationPicker()->isEnabled());
    EXPECT_TRUE(shown.moveToTrashButton()->isEnabled());
    PromptPreviewActions* actions = shown.preview()->actions();
    EXPECT_FALSE(actions->copyTextButton()->isEnabled());
    EXPECT_FALSE(actions->shareButton()->isEnabled());
    // The extract toggle stays enabled and shows on and working, so it reports the model's phase
    // instead of greying out.
    EXPECT_TRUE(actions->extractWindowButton()->isEnabled());
    EXPECT_TRUE(actions->extractWindowButton()->isOn());
    EXPECT_TRUE(actions->extractWindowButton()->symbol()->isWorking());
    // No crop while detecting, so a drag or share would carry the whole screenshot.
    EXPECT_EQ(shown.preview()->transfer().crop, std::nullopt) << "the whole screenshot while detecting";

    // Found: the preview and its payload narrow to the window, and the decisions come back.
    const QRectF window(100, 80, 600, 400);
    model->setPromptWindowExtraction(PromptWindowExtraction{item.id, PromptWindowExtraction::Phase::extracted(window)});
    // The card gets the extracted phase only through content rebuilt from the model; setting the
    // phase alone does not cause the checks that follow.
    shown.setContent(content());
    EXPECT_TRUE(shown.temporaryButton()->isEnabled());
    EXPECT_TRUE(actions->copyTextButton()->isEnabled());
    EXPECT_FALSE(actions->extractWindowButton()->symbol()->isWorking());
    // The transfer is the original file URL with the window as its crop, still under the record's
    // file name.
    EXPECT_EQ(shown.preview()->transfer(),
              (PromptPreviewTransfer{item.url, window, QStringLiteral("Screenshot 1.png")}));
    ASSERT_TRUE(shown.preview()->thumbnail());
    // The thumbnail is cropped to the same rectangle as the transfer, so what is shown matches
    // what is handed over.
    EXPECT_EQ(shown.preview()->thumbnail()->inputs().crop, window);
    EXPECT_EQ(shown.preview()->thumbnail()->accessibleName(), QStringLiteral("Extracted window preview"));
}

// A click on the toggle only sends a request; the toggle's on state comes from the model alone.
TEST_F(PromptCard, TheExtractWindowToggleShowsOnlyTheModelsState)
{
    CapturePromptView& shown = makeCard();
    // Moves past the 300 ms settle time before the click.
    h.advance(300ms);
    PromptPreviewButton* toggle = shown.preview()->actions()->extractWindowButton();
    std::vector<bool> asked;
    // Records every request so the test can check that exactly one was made and what it asked for.
    QObject::connect(toggle, &PromptPreviewButton::toggleRequested, [&](bool on) { asked.push_back(on); });
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The toggle started off, so the single request asks to turn extraction on.
    EXPECT_EQ(asked, std::vector<bool>{true});
    // No model change followed the request, so the toggle must still show off.
    EXPECT_FALSE(toggle->isOn()) << "it changes when the model's extraction does";
}

// A second Copy Text press while one is running must not start more work.
TEST_F(PromptCard, CopyTextRunsOnceAtATime)
{
    CapturePromptView& shown = makeCard();
    h.advance(300ms);
    shown.copyText();
    EXPECT_TRUE(shown.isCopyingText());
    // The button shows working without being disabled, which is what the next check confirms.
    EXPECT_TRUE(shown.preview()->actions()->copyTextButton()->symbol()->isWorking());
    EXPECT_TRUE(shown.preview()->actions()->copyTextButton()->isEnabled()) << "stays enabled while it works";
    // The number of posted tasks waiting on the model loop, taken after the first press; an
    // unchanged count proves the second press started nothing.
    const int pending = h.model.loop.pendingPostCount();
    shown.copyText();
    EXPECT_EQ(h.model.loop.pendingPostCount(), pending) << "a second press starts nothing";
    // Once pending work has run, the copy is finished and the card is no longer busy.
    h.settle();
    EXPECT_FALSE(shown.isCopyingText());
}

// A notice lasts two seconds from when it was shown, and a newer notice replaces it and gets its
// own two seconds.
TEST_F(PromptCard, ANoticeShowsForTwoSecondsAndANewerOneTakesItsPlace)
{
    CapturePromptView& shown = makeCard();
    shown.showNotice(QStringLiteral("Text copied"));
    EXPECT_EQ(shown.notice(), QStringLiteral("Text copied"));
    EXPECT_TRUE(shown.preview()->noticeView()->isVisibleTo(&shown));
    EXPECT_EQ(shown.preview()->noticeView()->text(), QStringLiteral("Text copied"));
    // The notice view is hidden from accessibility, so a screen reader does not read the notice
    // twice.
    EXPECT_TRUE(PromptAccessibility::isHidden(shown.preview()->noticeView())) << "the model speaks it";
    h.advance(1s);
    // Shown at 1 s, while the first notice still has a second left.
    shown.showNotice(QStringLiteral("No text found"));
    h.advance(1500ms);
    // At 2.5 s the first notice would already have ended at 2 s; the newer one shown at 1 s is
    // still up.
    EXPECT_EQ(shown.notice(), QStringLiteral("No text found")) << "a newer notice gets its own two seconds";
    h.advance(500ms);
    // At 3 s, two seconds after the newer notice, it is gone and the view is hidden.
    EXPECT_EQ(shown.notice(), std::nullopt);
    EXPECT_FALSE(shown.preview()->noticeView()->isVisibleTo(&shown));
}

// With the thumbnail setting off, the preview is hidden and the card uses its own text actions and
// notice view below the filename field.
TEST_F(PromptCard, WithoutThePreviewTheTextActionsAndTheNoticeStandBelowTheField)
{
    model->setShowPopupThumbnail(false);
    CapturePromptView& shown = makeCard();
    EXPECT_FALSE(shown.preview()->isVisibleTo(&shown));
    EXPECT_TRUE(shown.textActions()->isVisibleTo(&shown));
    // The lower notice view appears only once a notice is shown.
    EXPECT_FALSE(shown.noticeView()->isVisibleTo(&shown));
    shown.showNotice(QStringLiteral("Text copied"));
    EXPECT_TRUE(shown.noticeView()->isVisibleTo(&shown));

    // Share hands over the file under the typed name; the file is opened by its desktop handler.
    ASSERT_TRUE(QFile(item.url.toLocalFile()).open(QIODevice::WriteOnly));
    // Focus, text and the textEdited signal are all set up by hand; QLineEdit::setText does not
    // emit textEdited, so the signal is emitted explicitly.
    shown.details()->field()->lineEdit()->setFocus();
    shown.details()->field()->lineEdit()->setText(QStringLiteral("Renamed"));
    emit shown.details()->field()->lineEdit()->textEdited(QStringLiteral("Renamed"));
    // The click lands on the lower Share button, not on the preview's.
    QTest::mouseClick(shown.textActions()->shareButton(), Qt::LeftButton);
    h.settle();
    // Exactly one file was handed to the opener, and it carries the typed name with the original
    // .png extension.
    ASSERT_EQ(h.opened.size(), 1u);
    EXPECT_EQ(h.opened.front().fileName(), QStringLiteral("Renamed.png"));

    // An unreadable file offers neither.
    model->setUnavailableItemIDs({item.id});
    shown.setContent(content());
    EXPECT_FALSE(shown.textActions()->isVisibleTo(&shown));
}

// Share on a record whose file was never created opens nothing and leaves a prompt error with a
// fixed title.
TEST_F(PromptCard, AShareWhosePayloadFailsOpensNothing)
{
    CapturePromptView& shown = makeCard();
    // Called directly on the card, without a click and without stepping time first.
    shown.share();
    h.settle();
    EXPECT_TRUE(h.opened.empty()) << "the file does not exist";
    ASSERT_TRUE(model->promptError()) << "and says so";
    EXPECT_EQ(model->promptError()->title, QStringLiteral("Couldn’t Share Screenshot"));
}

// Text from the description and the error goes into labels in plain-text format, so markup,
// ampersands and bidirectional override characters show as typed.
TEST_F(PromptCard, TextFromFilesAndTheModelShowsLiterally)
{
    // Mixes an HTML tag, a right-to-left override character and an ampersand, each of which a
    // rich-text label would handle differently.
    const QString markup = QStringLiteral("<b>x</b>\u202E & y");
    std::vector<ScreenshotItem> items = model->items();
    items.front().imageDescription = markup + QStringLiteral("\nline two\nline three\nline four\nline five");
    model->setItems(items);
    // The same text is used for both the title and the message, so both error labels are checked
    // with the same input.
    model->setPromptError(ScopedError::make(markup, markup));
    CapturePromptView& shown = makeCard();
    for (QLabel* label : {shown.details()->description(), shown.errorBanner()->titleLabel(),
                          shown.errorBanner()->messageLabel()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown.errorBanner()->messageLabel()->text().contains(markup));

    // Five lines of description show as three; the area keeps at least two.
    const QFontMetrics metrics(shown.details()->description()->font());
    // At width 408, the description's height for width lies between three font heights minus 2 px
    // and three line spacings plus 2 px, which is three lines.
    EXPECT_LE(shown.details()->description()->heightForWidth(408), 3 * metrics.lineSpacing() + 2);
    EXPECT_GE(shown.details()->description()->heightForWidth(408), 3 * metrics.height() - 2);
    // The five-line description keeps two line breaks; the fourth and fifth lines are joined onto
    // the third.
    EXPECT_EQ(shown.details()->description()->text().count(QLatin1Char('\n')), 2) << "the rest joins the third line";
    items.front().imageDescription = QStringLiteral("One line.");
    model->setItems(items);
    shown.setContent(content());
    // With a one-line description, the summary area still reserves at least two line spacings of
    // height.
    EXPECT_GE(shown.details()->summaryArea()->minimumHeight(), 2 * metrics.lineSpacing());
}

// The status row replaces the description depending on whether analysis is running and whether it
// is turned on.
TEST_F(PromptCard, TheAnalysisStatusStandsInTheDescriptionsPlace)
{
    struct Case {
        const char* name;
        bool analyzing;
        bool analysisOn;
        // The expected status text; the row should be visible only when this is not empty.
        QString status; // empty: nothing shown
        // Checked as a summary-area minimum height above zero, which only the analysing case
        // expects.
        bool reservesTwoLines;
    };
    const Case cases[] = {
        {"analysing, no description yet", true, true, QStringLiteral("Analyzing screenshot…"), true},
        {"finished without a description", false, true, QString(), false},
        {"analysis turned off", false, false, QStringLiteral("Image analysis is off."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the card is built, so the first content already reflects both analysis
        // settings.
        model->setAnalyzingIDs(c.analyzing ? QSet<QUuid>{item.id} : QSet<QUuid>{});
        model->setAnalyzeScreenshots(c.analysisOn);
        CapturePromptView& shown = makeCard();
        AnalysisStatusRow* status = shown.details()->statusRow();
        EXPECT_EQ(status->isVisibleTo(&shown), !c.status.isEmpty());
        if (!c.status.isEmpty()) {
            EXPECT_EQ(status->content().text, c.status);
        }
        // The finished case shows no status and reserves no height, unlike the one-line
        // description case above.
        EXPECT_EQ(shown.details()->summaryArea()->minimumHeight() > 0, c.reservesTwoLines);
    }
}

// Checks accessible roles, names, descriptions and tooltips across the header, decision buttons,
// filename field and preview.
TEST_F(PromptCard, NamesAndHintsForAScreenReader)
{
    // Four queued records, one of them shown, so the header counts three more.
    model->setPromptQueue({item.id, h.addRecord("b.png").id, h.addRecord("c.png").id, h.addRecord("d.png").id});
    CapturePromptView& shown = makeCard();
    PromptHeader* header = shown.header();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header->titleLabel())->role(), QAccessible::Heading);
    EXPECT_EQ(header->queuedLabel()->text(), QStringLiteral("3 more"));
    EXPECT_EQ(header->queuedLabel()->accessibleName(), QStringLiteral("3 more screenshots waiting"));
    EXPECT_EQ(header->dismissButton()->accessibleName(), QStringLiteral("Dismiss Screenshot Popup"));
    EXPECT_EQ(header->dismissButton()->toolTip(), QStringLiteral("Dismiss. The screenshot stays in the Inbox."));

    // The Temporary hint follows the duration chosen in the menu.
    EXPECT_EQ(shown.temporaryButton()->accessibleDescription(),
              QStringLiteral("Moves this screenshot to Trash in 5 minutes."));
    // Holds seven durations, from "1 Minute" at index 0 to "End of Day" at index 6.
    QComboBox* menu = shown.durationPicker()->menu();
    ASSERT_EQ(menu->count(), 7);
    EXPECT_EQ(menu->itemText(0), QStringLiteral("1 Minute"));
    EXPECT_EQ(menu->itemText(6), QStringLiteral("End of Day"));
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("Temporary duration"));
    menu->setCurrentIndex(6);
    // QComboBox::setCurrentIndex does not emit activated, so the signal is emitted by hand to act
    // like a user's choice.
    emit menu->activated(6);
    EXPECT_EQ(shown.duration(), TemporaryDuration::endOfDay);
    EXPECT_EQ(shown.temporaryButton()->accessibleDescription(),
              QStringLiteral("Moves this screenshot to Trash at the end of the day."));
    // The model's remembered duration stays at five minutes; the choice stays with the card until
    // a decision is made.
    EXPECT_EQ(model->lastTemporaryDuration(), TemporaryDuration::fiveMinutes) << "a choice is the card's until decided";

    // Move to Trash says which of the two it does, and follows the preference.
    MoveToTrashButton* trash = shown.moveToTrashButton();
    EXPECT_EQ(trash->text(), QStringLiteral("Move to Trash"));
    EXPECT_TRUE(trash->accessibleDescription().startsWith(QStringLiteral("Moves only this image to Trash, without asking.")));
    // Changing the preference alone, with no new content, relabels the button to Delete with a
    // warning description.
    model->setDeletesChosenImmediately(true);
    EXPECT_EQ(trash->text(), QStringLiteral("Delete"));
    EXPECT_EQ(trash->accessibleDescription(), QStringLiteral("Deletes only this image, asking first. It can’t be recovered."));
    EXPECT_EQ(trash->toolTip(), QStringLiteral("Delete this screenshot’s file"));

    // The field carries its label and its note; the caption and the extension are decoration.
    PromptFilenameField* field = shown.details()->field();
    EXPECT_EQ(field->lineEdit()->accessibleName(), QStringLiteral("Filename"));
    EXPECT_TRUE(PromptAccessibility::isHidden(field->caption()));
    EXPECT_TRUE(PromptAccessibility::isHidden(field->suffix()));
    EXPECT_EQ(field->suffix()->text(), QStringLiteral(".png"));
    struct Note {
        const char* typed;
        QString shown;
    };
    // A blank name and an unusable name each get their own note saying the current filename is
    // kept.
    const QString noName = QStringLiteral("No name typed, so the screenshot keeps its current filename.");
    const QString unusable = QStringLiteral("That name can’t be used, so the screenshot keeps its current filename.");
    // Spaces alone count as no name; slashes and ".." count as unusable; "Report" is accepted and
    // the caption goes back to "Filename".
    const Note notes[] = {{"   ", noName}, {"///", unusable}, {"..", unusable}, {"Report", QStringLiteral("Filename")}};
    for (const Note& note : notes) {
        field->lineEdit()->setText(QString::fromUtf8(note.typed));
        EXPECT_EQ(field->caption()->fullText(), note.shown) << note.typed;
        // A note is present when the caption shows something other than the plain label, and then
        // the tooltip and accessible description must both carry it.
        const bool noted = note.shown != QStringLiteral("Filename");
        EXPECT_EQ(field->toolTip() == note.shown, noted) << note.typed;
        EXPECT_EQ(field->lineEdit()->accessibleDescription() == note.shown, noted) << note.typed;
    }

    // The preview is named by the description when there is one.
    EXPECT_EQ(shown.preview()->thumbnail()->accessibleName(), QStringLiteral("Screenshot preview"));
    EXPECT_EQ(shown.preview()->thumbnail()->accessibleDescription(),
              QStringLiteral("Drag this preview into another app to put the screenshot’s file there."));
    PromptPreviewActions* actions = shown.preview()->actions();
    EXPECT_EQ(actions->copyTextButton()->accessibleName(), QStringLiteral("Copy Text"));
    EXPECT_EQ(actions->shareButton()->accessibleName(), QStringLiteral("Share"));
    // Checkable so a screen reader reports it as a toggle.
    EXPECT_TRUE(actions->extractWindowButton()->isCheckable()) << "a toggle for a screen reader";
}

// A file named without any extension shows no suffix, and the editable name is the whole file
// name.
TEST_F(PromptCard, AFileWithoutAnExtensionShowsNoSuffix)
{
    std::vector<ScreenshotItem> items = model->items();
    // Replaces the record's URL before the card is built.
    items.front().url = h.model.file(QStringLiteral("Screenshot"));
    model->setItems(items);
    CapturePromptView& shown = makeCard();
    EXPECT_FALSE(shown.details()->field()->suffix()->isVisibleTo(&shown));
    EXPECT_EQ(shown.nameText(), QStringLiteral("Screenshot"));
}

// Content with reportsEdits false is never passed to the model as a name edit, even when the edit
// signal fires.
TEST_F(PromptCard, TheMeasuringCopyNeverReportsTheFilename)
{
    CapturePromptContent measuring = content();
    measuring.reportsEdits = false;
    CapturePromptView& shown = makeCard(measuring);
    shown.details()->field()->lineEdit()->setText(QStringLiteral("x"));
    // Emitted by hand because setText alone does not emit textEdited.
    emit shown.details()->field()->lineEdit()->textEdited(QStringLiteral("x"));
    EXPECT_EQ(model->promptNameEdit(), std::nullopt);
}

// When a larger font stops the decision buttons fitting in one row, they stack and the card grows
// taller.
TEST_F(PromptCard, AStackedRowMakesTheCardTaller)
{
    CapturePromptView& shown = makeCard();
    // The height at the fixed card width before the font changes, used for comparison below.
    const int height = shown.heightForWidth(CapturePromptView::kWidth);
    QFont large = shown.font();
    // 2.2 times the point size, enough to force the buttons onto separate rows.
    large.setPointSizeF(large.pointSizeF() * 2.2);
    shown.setFont(large);
    QApplication::processEvents();
    // Resizing to the new height for width and processing events again lays the buttons out at the
    // larger size before their geometry is read.
    shown.resize(CapturePromptView::kWidth, shown.heightForWidth(CapturePromptView::kWidth));
    QApplication::processEvents();
    EXPECT_GT(shown.heightForWidth(CapturePromptView::kWidth), height);
    // Temporary ends above where Keep begins, so the buttons are stacked rather than side by side.
    EXPECT_LT(shown.temporaryButton()->geometry().bottom(), shown.keepButton()->geometry().top())
        << "Temporary, Keep and Copy one above the other";
    // Stacked buttons share one width.
    EXPECT_EQ(shown.keepButton()->width(), shown.temporaryButton()->width());
}

// With delete-immediately on, Move to Trash opens a confirmation first; cancelling does nothing,
// and confirming removes the file and announces it.
TEST_F(PromptCard, DeletingAsksFirstAndSpeaksOnlyWhenConfirmed)
{
    model->setDeletesChosenImmediately(true);
    CapturePromptView& shown = makeCard();
    // Past the 300 ms gate, so each moveToTrash call below reaches the question.
    h.advance(300ms);

    shown.moveToTrash();
    ScreenshotDeletionAlert* alert = openDeletionAlert();
    ASSERT_TRUE(alert);
    // The message quotes the screenshot's file name in curly quotes.
    EXPECT_TRUE(alert->messageLabel()->text().contains(QStringLiteral("“Screenshot 1.png”")));
    EXPECT_EQ(alert->deleteButton()->palette().color(QPalette::Active, QPalette::ButtonText),
              resolvedColor(destructiveRed, QApplication::palette()))
        << "the destructive choice in red, as in every other question";
    alert->cancelButton()->click();
    QApplication::processEvents();
    // After cancelling, there is no announcement and no file operation.
    EXPECT_TRUE(h.model.announcer.texts().isEmpty()) << "declined: nothing happens";
    EXPECT_TRUE(h.model.fileOperations->calls.empty());

    // Asks a second time on the same card, which must open a new question.
    shown.moveToTrash();
    alert = openDeletionAlert();
    ASSERT_TRUE(alert);
    // The answer comes once the file is deleted.
    h.model.fileIdentity = &ModelHarness::anyRegularFile;
    alert->deleteButton()->click();
    QApplication::processEvents();
    h.settle();
    EXPECT_EQ(h.model.announcer.texts(), QStringList{QStringLiteral("Screenshot deleted.")});
    // Exactly one file call is made, and it is a remove rather than a trash.
    ASSERT_EQ(h.model.fileOperations->calls.size(), 1u);
    EXPECT_EQ(h.model.fileOperations->calls.front().kind, FakeFileOperations::Call::Kind::remove);
}

// The question goes with its screenshot: once the record has left (the Inbox forgot it while the
// question stood; its file is still there) there is nothing left to confirm.
TEST_F(PromptCard, GoneByAnotherRouteWhileAskedTheQuestionCloses)
{
    // Here the record leaves the model while the deletion question is open.
    model->setDeletesChosenImmediately(true);
    CapturePromptView& shown = makeCard();
    h.advance(300ms);
    shown.moveToTrash();
    // A guarded pointer, so checking the question after it closes does not use a dangling pointer.
    QPointer<ScreenshotDeletionAlert> alert = openDeletionAlert();
    ASSERT_TRUE(alert);
    // Another record's change leaves it open.
    model->setItems(model->items());
    QApplication::processEvents();
    EXPECT_EQ(openDeletionAlert(), alert.data());

    // Once this record is removed, the question closes without touching the file or speaking.
    model->removeRecords({item.id});
    QApplication::processEvents();
    EXPECT_FALSE(openDeletionAlert());
    EXPECT_TRUE(h.model.announcer.texts().isEmpty());
    EXPECT_TRUE(h.model.fileOperations->calls.empty());
}

// No application could open the file for Share…: the person is told in the popup, as in the Inbox.
TEST_F(PromptCard, AShareThatNoApplicationTakesIsReported)
{
    // Uses the lower Share button layout, with the preview hidden.
    model->setShowPopupThumbnail(false);
    CapturePromptView& shown = makeCard();
    // The file exists this time, so the failure comes from the open step and not from a missing
    // file.
    ASSERT_TRUE(QFile(item.url.toLocalFile()).open(QIODevice::WriteOnly));
    h.opens = false;
    shown.share();
    h.settle();
    // One open was attempted; the error that follows means that attempt was not taken up.
    ASSERT_EQ(h.opened.size(), 1u);
    ASSERT_TRUE(model->promptError());
    EXPECT_EQ(model->promptError()->title, QStringLiteral("Couldn’t Share Screenshot"));
    // The message names the file, and the full message is printed if the check fails.
    EXPECT_TRUE(model->promptError()->message.contains(item.url.fileName())) << model->promptError()->message.toStdString();
}

// Settings beside the open question: what it says when confirmed is what happens to the file.
TEST_F(PromptCard, TheQuestionFollowsTheSettingAndDoesWhatItSaid)
{
    // Toggles the delete setting while the question is open, then checks that the title, button
    // and file operation all match the last value set.
    struct Case {
        const char* name;
        // Applied in order after the question opens; only the last value decides what happens.
        std::vector<bool> settings; // the setting's values while the question stands, in order
        const char* title;
        const char* button;
        FakeFileOperations::Call::Kind kind;
        const char* spoken;
        const char* picture; // saved under build/artifacts/popup, or none
    };
    // Setting the value to false gives the trash wording and a trash call. Going false then true
    // gives delete wording and a remove call.
    const Case cases[] = {
        {"turned off: the Trash", {false}, "Move Screenshot to Trash?", "Move to Trash",
         FakeFileOperations::Call::Kind::trash, "Screenshot moved to Trash.", "question-turned-to-trash"},
        {"off and on again: deleted", {false, true}, "Delete Screenshot?", "Delete",
         FakeFileOperations::Call::Kind::remove, "Screenshot deleted.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.announcer.announcements.clear();
        h.model.fileOperations->calls.clear();
        // Every case opens its question in delete mode before the setting changes.
        model->setDeletesChosenImmediately(true);
        CapturePromptView& shown = makeCard();
        h.advance(300ms);
        shown.moveToTrash();
        ScreenshotDeletionAlert* alert = openDeletionAlert();
        ASSERT_TRUE(alert);
        for (const bool deletes : c.settings)
            model->setDeletesChosenImmediately(deletes);
        EXPECT_EQ(alert->titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(alert->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(alert->deleteButton()->text(), QString::fromUtf8(c.button));
        // A picture is saved only for cases that name one.
        if (c.picture)
            saveArtifact(alert->grab().toImage(), QStringLiteral("popup"), QString::fromUtf8(c.picture));
        // The answer comes once the file step has run.
        h.model.fileIdentity = &ModelHarness::anyRegularFile;
        alert->deleteButton()->click();
        QApplication::processEvents();
        h.settle();
        ASSERT_EQ(h.model.fileOperations->calls.size(), 1u);
        EXPECT_EQ(h.model.fileOperations->calls.front().kind, c.kind);
        EXPECT_EQ(h.model.announcer.texts(), QStringList{QString::fromUtf8(c.spoken)});
        // Destroys the card, lets pending work finish, and puts the record and queue back for the
        // next case.
        card.reset();
        h.settle();
        model->setItems({item});
        model->setPromptQueue({item.id});
    }
}

} // namespace
} // namespace quillfern
