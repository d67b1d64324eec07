/*
 * Exercises InboxPresentation, the window-side state of the inbox: deletion confirmations, which
 * sheets count as modal, rename sessions, jumping from a crop to its original, text reading and
 * property writes. Each test gets a fresh fixture whose ModelHarness model holds three records, A,
 * B and C, plus a presentation held by shared_ptr. File renames and text reading finish only when
 * harness.settle() runs, so a check made before settle sees the pending state and a check made
 * after sees the result. Outcomes show up as model errors and selection, as announcer entries, and
 * as the presentation's signals.
 */
#include "inbox/InboxPresentation.h"
#include "support/ModelHarness.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include "services/LiveFileOperations.h"

#include <QFile>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

// Every test starts from the same three records at /shots/A.png, B.png and C.png, with no
// selection and no filter set.
class InboxPresentationTest : public ::testing::Test {
protected:
    InboxPresentationTest()
    {
        harness.make();
        // These are the records every later model() lookup, selection and rename resolves against.
        model().setItems({a, b, c});
    }

    AppModel& model() { return *harness.model; }
    // Each call makes a new presentation tied to the harness loop, which is where its asynchronous
    // work is queued.
    std::shared_ptr<InboxPresentation> makePresentation() { return std::make_shared<InboxPresentation>(harness.loop); }

    ModelHarness harness;
    ScreenshotItem a = RecordBuilder().path(QStringLiteral("/shots/A.png"));
    ScreenshotItem b = RecordBuilder().path(QStringLiteral("/shots/B.png"));
    ScreenshotItem c = RecordBuilder().path(QStringLiteral("/shots/C.png"));
    // Held by shared_ptr so a test can drop the fixture's pointer and check how long running work
    // keeps the presentation alive.
    std::shared_ptr<InboxPresentation> presentation = makePresentation();
};

TEST_F(InboxPresentationTest, DeletionRequestsKeepTheOtherKind)
{
    presentation->setDeletionReason(DisposalReason::expired);
    // An empty request changes nothing: the earlier reason stays, and neither a single candidate
    // nor a batch is created.
    presentation->requestDeletion({}, DisposalReason::deleteImmediately);
    EXPECT_EQ(presentation->deletionReason(), DisposalReason::expired);
    EXPECT_FALSE(presentation->deletionCandidate());
    EXPECT_FALSE(presentation->batchDeletion());

    // Two records make a batch, which keeps their ids in order and each URL's file name, for
    // example "/shots/A.png" gives "A.png".
    presentation->requestDeletion({a, b}, DisposalReason::chosen);
    ASSERT_TRUE(presentation->batchDeletion());
    const QUuid batch = presentation->batchDeletion()->id;
    EXPECT_EQ(presentation->batchDeletion()->ids, (std::vector<QUuid>{a.id, b.id}));
    EXPECT_EQ(presentation->batchDeletion()->fileNames, (QStringList{QStringLiteral("A.png"), QStringLiteral("B.png")}));
    // A single record fills the single-candidate slot and replaces the reason, while the pending
    // batch is left alone with the same id.
    presentation->requestDeletion({c}, DisposalReason::deleteImmediately);
    EXPECT_EQ(presentation->deletionCandidate(), c);
    EXPECT_EQ(presentation->deletionReason(), DisposalReason::deleteImmediately);
    ASSERT_TRUE(presentation->batchDeletion());
    EXPECT_EQ(presentation->batchDeletion()->id, batch);
    // Asking again for the same two records still issues a new batch id, so the id names the
    // request, not its contents.
    presentation->requestDeletion({a, b}, DisposalReason::chosen);
    EXPECT_NE(presentation->batchDeletion()->id, batch);
    EXPECT_TRUE(presentation->isPresentingModal());
}

TEST_F(InboxPresentationTest, ModalMeansAConfirmationOrASheet)
{
    EXPECT_FALSE(presentation->isPresentingModal());
    // A rename field, a Quick Look URL and batch progress with 2 total and 0 done are none of them
    // modal.
    presentation->beginRename(a);
    presentation->setQuickLookURL(a.url);
    presentation->setTextExtraction(InboxPresentation::TextExtractionBatch{2, 0});
    EXPECT_FALSE(presentation->isPresentingModal());
    // The recognized-text sheet is modal, and so is the editor sheet that follows.
    presentation->setRecognizedText(InboxPresentation::RecognizedTextRequest{a.id});
    EXPECT_TRUE(presentation->isPresentingModal());
    presentation->setRecognizedText(std::nullopt);
    presentation->openEditor(a, false, model());
    EXPECT_TRUE(presentation->isPresentingModal());
    ASSERT_TRUE(presentation->editor());
    EXPECT_EQ(presentation->editor()->item, a);
    EXPECT_FALSE(presentation->editor()->detectWindow);
    const QUuid first = presentation->editor()->id;
    // Reopening the editor for the same record replaces the request with a new id and takes the
    // new detectWindow flag.
    presentation->openEditor(a, true, model());
    EXPECT_NE(presentation->editor()->id, first);
    EXPECT_TRUE(presentation->editor()->detectWindow);
}

TEST_F(InboxPresentationTest, AnOlderFieldNeverEndsANewerSession)
{
    // The session's name is the file name without its extension, so "A.png" gives "A", and the
    // editable text starts out equal to it.
    presentation->beginRename(a);
    const auto first = *presentation->renameSession();
    EXPECT_EQ(first.name, QStringLiteral("A"));
    EXPECT_EQ(first.text, QStringLiteral("A"));
    EXPECT_EQ(first.url, a.url);
    // Beginning again for the same record issues a new token, which lets calls made through the
    // first session be told apart.
    presentation->beginRename(a);
    const auto second = *presentation->renameSession();
    EXPECT_NE(first.token, second.token);

    // Ending or committing through the older session leaves the newer one open and starts no
    // pending name.
    presentation->endRename(first);
    EXPECT_EQ(presentation->renameSession(), second);
    presentation->commitRename(first, model());
    EXPECT_EQ(presentation->renameSession(), second);
    EXPECT_FALSE(presentation->renamingName(a.id));

    // The text goes into the live session and is read back through its record id; any other id has
    // no session.
    presentation->setRenameText(QStringLiteral("New"));
    EXPECT_EQ(presentation->renameText(), QStringLiteral("New"));
    EXPECT_EQ(presentation->renameSession(a.id)->text, QStringLiteral("New"));
    EXPECT_EQ(presentation->renameSession(b.id), std::nullopt);
    presentation->endRename(second);
    EXPECT_FALSE(presentation->isRenaming());
    // With no session open, typed text is dropped and renameText() reads as empty.
    presentation->setRenameText(QStringLiteral("ignored"));
    EXPECT_EQ(presentation->renameText(), QString());
}

TEST_F(InboxPresentationTest, CommitEndsTheSessionAndRenamesNothingThatIsUnchangedOrStale)
{
    // The unchanged name, an empty name and a whitespace-only name each end the session without
    // touching the file or the record's URL.
    for (const char* text : {"A", "", "   "}) {
        presentation->beginRename(a);
        presentation->setRenameText(QString::fromUtf8(text));
        presentation->commitRename(*presentation->renameSession(), model());
        harness.settle();
        EXPECT_FALSE(presentation->isRenaming());
        EXPECT_FALSE(presentation->renamingName(a.id)) << text;
        EXPECT_EQ(findRecord(model(), a.id)->url, a.url) << text;
    }
    // Renamed by another path while the field was open.
    presentation->beginRename(a);
    presentation->setRenameText(QStringLiteral("Other"));
    // The record is moved to A2.png before the commit, so the session's URL no longer matches; the
    // commit ends the session and renames nothing.
    ScreenshotItem moved = a;
    moved.url = QUrl::fromLocalFile(QStringLiteral("/shots/A2.png"));
    model().setItems({moved, b, c});
    presentation->commitRename(*presentation->renameSession(), model());
    harness.settle();
    EXPECT_FALSE(presentation->isRenaming());
    EXPECT_FALSE(presentation->renamingName(a.id));
    EXPECT_EQ(findRecord(model(), a.id)->url, moved.url);
    // A commit that renames nothing announces nothing either.
    EXPECT_TRUE(harness.announcer.announcements.isEmpty());
}

// The file is renamed on a worker: the name typed stands in for the record's meanwhile; once the
// answer comes the record's own name shows, the new one, or the old one beside the error.
TEST_F(InboxPresentationTest, TheTypedNameShowsUntilTheFileHasItAndTheOldOneWithTheErrorWhenItCannot)
{
    // A real folder on disk, real file identities and real moves make the rename travel through
    // the file system on the worker.
    testing::ScreenshotFolder folder;
    const QUrl file = folder.write(QStringLiteral("Shot.png"), testing::ScreenshotFolder::picture(8, 8));
    const ScreenshotItem shot = RecordBuilder().id(RecordBuilder::uuid(7)).url(file).fileIdentity(*FileIdentity::fromUrl(file));
    harness.fileIdentity = &FileIdentity::fromUrl;
    harness.fileOperations->onMove = [](const QUrl& from, const QUrl& to) { LiveFileOperations().moveItem(from, to); };
    model().setItems({shot});
    int changes = 0;
    // Counts renamingNamesChanged, so the test can check the pending name is published once when
    // the commit starts.
    QObject::connect(presentation.get(), &InboxPresentation::renamingNamesChanged, [&] { ++changes; });

    presentation->beginRename(shot);
    presentation->setRenameText(QStringLiteral("Receipt.png"));
    presentation->commitRename(*presentation->renameSession(), model());
    EXPECT_FALSE(presentation->isRenaming());
    // The pending name drops the typed extension, so "Receipt.png" is shown as "Receipt" while the
    // record still points at Shot.png.
    EXPECT_EQ(presentation->renamingName(shot.id), QStringLiteral("Receipt"));
    EXPECT_EQ(findRecord(model(), shot.id)->url, file) << "the file is renamed on the worker";
    EXPECT_EQ(changes, 1);
    // Settling runs the move and delivers its answer: the pending name clears, the record takes
    // Receipt.png, and a success announcement is made.
    harness.settle();
    const QUrl receipt = folder.url(QStringLiteral("Receipt.png"));
    EXPECT_FALSE(presentation->renamingName(shot.id));
    EXPECT_EQ(findRecord(model(), shot.id)->url, receipt);
    ASSERT_FALSE(harness.announcer.announcements.isEmpty());
    EXPECT_EQ(harness.announcer.announcements.back().text, QString::fromUtf8("Renamed to “Receipt”."));
    EXPECT_FALSE(model().inboxError());

    // The file went meanwhile: the typed name shows until the answer, then the record's own.
    ASSERT_TRUE(QFile::remove(receipt.toLocalFile()));
    // Keeps the announcement count so the check further down can show a failed rename adds no
    // announcement.
    const auto said = harness.announcer.announcements.size();
    presentation->beginRename(*findRecord(model(), shot.id));
    presentation->setRenameText(QStringLiteral("Gone"));
    presentation->commitRename(*presentation->renameSession(), model());
    // The typed name stands in even though the file is already gone, because failure is only known
    // once the worker answers.
    EXPECT_EQ(presentation->renamingName(shot.id), QStringLiteral("Gone"));
    EXPECT_FALSE(model().inboxError());
    harness.settle();
    EXPECT_FALSE(presentation->renamingName(shot.id));
    EXPECT_EQ(findRecord(model(), shot.id)->url, receipt);
    ASSERT_TRUE(model().inboxError());
    // The error names the file the record still points at, and the record keeps the Receipt.png
    // URL.
    EXPECT_EQ(model().inboxError()->message,
              QString::fromUtf8("“Receipt.png” can’t be found, so it wasn’t renamed. It may have been moved or deleted. Check its folder, then try again."));
    EXPECT_EQ(harness.announcer.announcements.size(), said);
}

TEST_F(InboxPresentationTest, StaleSessions)
{
    using Session = InboxPresentation::RenameSession;
    // A session is fresh while its id, name and URL all match a record in the model; its token and
    // typed text play no part.
    const Session session{a.id, QStringLiteral("A"), a.url, QUuid::createUuid(), QStringLiteral("x")};
    EXPECT_FALSE(Session::isStale(session, model()));
    // An unknown id, a different name or a different URL each make the session stale.
    EXPECT_TRUE(Session::isStale(Session{RecordBuilder::uuid(9999), "A", a.url, {}, {}}, model()));
    EXPECT_TRUE(Session::isStale(Session{a.id, QStringLiteral("Other"), a.url, {}, {}}, model()));
    EXPECT_TRUE(Session::isStale(Session{a.id, QStringLiteral("A"), QUrl::fromLocalFile("/elsewhere/A.png"), {}, {}}, model()));
    // Marking the record unavailable also makes an otherwise matching session stale.
    model().setUnavailableItemIDs({a.id});
    EXPECT_TRUE(Session::isStale(session, model()));

    presentation->beginRename(a);
    presentation->endRenameIfStale(model());
    EXPECT_FALSE(presentation->isRenaming());
}

TEST_F(InboxPresentationTest, SelectionOtherThanTheRenamedRecordEndsIt)
{
    // Selecting only the renamed record keeps the field open.
    model().setSelectedItemID(a.id);
    presentation->beginRename(a);
    presentation->endRenameIfSelectionChanged(model());
    EXPECT_TRUE(presentation->isRenaming());
    // Any other selection ends the rename, even one that still contains the renamed record.
    model().setSelectedItemIDs({a.id, b.id});
    presentation->endRenameIfSelectionChanged(model());
    EXPECT_FALSE(presentation->isRenaming());
}

TEST_F(InboxPresentationTest, ShowOriginalClearsOnlyAFilterThatCouldHideIt)
{
    // crop points back to A, which is present; orphan points to a source id that no record has.
    ScreenshotItem crop = RecordBuilder().path(QStringLiteral("/shots/A Crop.png")).sourceItemID(a.id);
    ScreenshotItem orphan = RecordBuilder().path(QStringLiteral("/shots/X Crop.png")).sourceItemID(RecordBuilder::uuid(4242));
    model().setItems({a, b, crop, orphan});
    struct Case {
        InboxFilter filter;
        InboxFilter after;
    };
    // Text that is only spaces is kept along with scope all, while search text "abc" or scope
    // saved is reset to the default filter.
    const Case cases[] = {
        {{QStringLiteral("   "), InboxFilter::Scope::all}, {QStringLiteral("   "), InboxFilter::Scope::all}},
        {{QStringLiteral("abc"), InboxFilter::Scope::all}, {}},
        {{QString(), InboxFilter::Scope::saved}, {}},
    };
    for (const Case& row : cases) {
        presentation->setFilter(row.filter);
        model().setSelectedItemID(crop.id);
        EXPECT_EQ(InboxPresentation::originalItem(crop, model()), a);
        // The selection always moves to the original, whether or not the filter had to be cleared.
        presentation->showOriginal(crop, model());
        EXPECT_EQ(presentation->filter(), row.after);
        EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{a.id});
    }
    presentation->setFilter({QStringLiteral("abc"), InboxFilter::Scope::all});
    model().setSelectedItemID(orphan.id);
    EXPECT_EQ(InboxPresentation::originalItem(orphan, model()), std::nullopt);
    // The orphan has no original and b has no source at all, so neither call changes the filter or
    // the selection.
    presentation->showOriginal(orphan, model());
    presentation->showOriginal(b, model());
    EXPECT_EQ(presentation->filter().text, QStringLiteral("abc"));
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{orphan.id});
}

TEST_F(InboxPresentationTest, ExtractTextOverRecordsItCantReadReportsThemAndReadsNothing)
{
    ScreenshotItem read = RecordBuilder().recognizedText(QStringLiteral("done"));
    ScreenshotItem unreachable = RecordBuilder();
    ScreenshotItem cloud = RecordBuilder();
    model().setItems({read, unreachable, cloud});
    model().setUnavailableItemIDs({unreachable.id});
    model().setEvictedItemIDs({cloud.id});
    // read already has text; the other two can't be reached, so an error reports a count for each
    // kind and no reading starts.
    presentation->extractText({read, unreachable, cloud}, model());
    ASSERT_TRUE(model().inboxError());
    EXPECT_EQ(model().inboxError()->title, QString::fromUtf8("Couldn’t Read Every Screenshot"));
    EXPECT_EQ(model().inboxError()->message,
              QString::fromUtf8("1 screenshot has an image that is in the cloud drive rather than on this computer. "
                                "1 screenshot is on a disk or in a folder that isn’t available. Their text wasn’t read."));
    EXPECT_FALSE(presentation->textExtraction());
    EXPECT_FALSE(presentation->textExtractionTask());
    EXPECT_TRUE(presentation->extractingTextIDs().isEmpty());

    model().setInboxError(std::nullopt);
    // An empty list is neither reported nor read.
    presentation->extractText({}, model());
    EXPECT_FALSE(model().inboxError());
    EXPECT_FALSE(presentation->textExtractionTask());
}

TEST_F(InboxPresentationTest, ABatchReadsOneAfterAnotherThenSaysHowMany)
{
    const std::vector<ScreenshotItem> four = {RecordBuilder(), RecordBuilder(), RecordBuilder(), RecordBuilder()};
    model().setItems(four);
    // Four unread records start a batch with a total of 4 and 0 completed, and all four ids are
    // marked as being read.
    presentation->extractText(four, model());
    ASSERT_TRUE(presentation->textExtraction());
    EXPECT_EQ(*presentation->textExtraction(), (InboxPresentation::TextExtractionBatch{4, 0}));
    EXPECT_EQ(presentation->extractingTextIDs().size(), 4);
    ASSERT_TRUE(presentation->textExtractionTask());

    // A second request while it runs does nothing, not even a report.
    model().setUnavailableItemIDs({four[0].id});
    // A request made while the batch runs is ignored, so the unavailable record in it produces no
    // error.
    presentation->extractText({four[0], RecordBuilder()}, model());
    EXPECT_FALSE(model().inboxError());

    std::vector<std::int64_t> completed;
    // Records the completed count at each change; the final change clears the batch, which is why
    // the value is guarded.
    QObject::connect(presentation.get(), &InboxPresentation::textExtractionChanged, [&] {
        if (presentation->textExtraction())
            completed.push_back(presentation->textExtraction()->completed);
    });
    harness.settle();
    EXPECT_EQ(completed, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_FALSE(presentation->textExtraction());
    EXPECT_FALSE(presentation->textExtractionTask());
    EXPECT_TRUE(presentation->extractingTextIDs().isEmpty());
    ASSERT_EQ(harness.announcer.announcements.size(), 1);
    // The batch ends with one low-priority announcement giving the count, not one announcement per
    // record.
    EXPECT_EQ(harness.announcer.announcements.front().text, QStringLiteral("Read the text in 4 screenshots."));
    EXPECT_EQ(harness.announcer.announcements.front().priority, AnnouncementPriority::low);
}

TEST_F(InboxPresentationTest, OneRecordOpensTheSheetAndReadsWhateverItsReach)
{
    model().setUnavailableItemIDs({a.id});
    // A single record opens the sheet and starts reading even though it is unavailable, so no
    // error is set, unlike the batch path.
    presentation->extractText({a}, model());
    EXPECT_EQ(presentation->recognizedText(), (InboxPresentation::RecognizedTextRequest{a.id}));
    EXPECT_TRUE(presentation->extractingTextIDs().contains(a.id));
    EXPECT_FALSE(model().inboxError());
    // Already reading: no second reading starts.
    presentation->showRecognizedText(a, model());
    harness.settle();
    EXPECT_TRUE(presentation->extractingTextIDs().isEmpty());

    // A record whose recognized text is already set, even to an empty string, opens the sheet
    // without starting a reading.
    ScreenshotItem read = RecordBuilder().recognizedText(QString());
    presentation->showRecognizedText(read, model());
    EXPECT_EQ(presentation->recognizedText(), (InboxPresentation::RecognizedTextRequest{read.id}));
    EXPECT_TRUE(presentation->extractingTextIDs().isEmpty());
    EXPECT_TRUE(harness.announcer.announcements.isEmpty());
}

TEST_F(InboxPresentationTest, AReadingOutlivesTheWindowsHold)
{
    // The task holds the presentation: dropping the window's pointer ends nothing early.
    std::weak_ptr<InboxPresentation> weak = presentation;
    // The running task holds its own reference, so resetting the fixture's pointer leaves the
    // presentation alive until the work finishes.
    presentation->extractText({a, b}, model());
    presentation.reset();
    EXPECT_FALSE(weak.expired());
    harness.settle();
    EXPECT_TRUE(weak.expired());
    // The finishing announcement still comes after the window's pointer is gone.
    EXPECT_EQ(harness.announcer.texts(), QStringList{QStringLiteral("Read the text in 2 screenshots.")});
}

TEST_F(InboxPresentationTest, PropertiesAreWrittenThroughTheirSetters)
{
    // setProperty goes through the setters, so every successful write emits willChange once, and
    // the filter write also emits filterChanged.
    QSignalSpy willChange(presentation.get(), &InboxPresentation::willChange);
    QSignalSpy filterChanged(presentation.get(), &InboxPresentation::filterChanged);
    EXPECT_TRUE(presentation->setProperty("filter", QVariant::fromValue(InboxFilter{QStringLiteral("x"), InboxFilter::Scope::saved})));
    EXPECT_EQ(presentation->filter().scope, InboxFilter::Scope::saved);
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_EQ(filterChanged.count(), 1);
    EXPECT_TRUE(presentation->setProperty("quickLookURL", QVariant::fromValue(std::optional<QUrl>(a.url))));
    EXPECT_EQ(presentation->quickLookURL(), a.url);
    EXPECT_TRUE(presentation->setProperty("deletionReason", QVariant::fromValue(DisposalReason::expired)));
    EXPECT_EQ(presentation->property("deletionReason").value<DisposalReason>(), DisposalReason::expired);
    // Three property writes give three willChange emissions.
    EXPECT_EQ(willChange.count(), 3);
}

} // namespace
} // namespace quillfern
