/*
 * Checks that ScreenshotActionsMenu turns chosen records into an ordered list of ScreenshotAction
 * entries, with the right titles, keys, symbols and enabled states, and that each entry's action
 * works on the records it was built for. The fixture builds a model through ModelHarness and asks
 * for the entries with services whose reveal and share only record the files they are given. Each
 * test sets the model's state first (unavailable, evicted, downloading, analyzing, renaming) and
 * then asks for fresh entries. The last test hands a list to populate and reads back the QMenu it
 * fills.
 */
#include "inbox/InboxPresentation.h"
#include "inbox/ScreenshotActionsMenu.h"
#include "platform/SymbolIcon.h"
#include "support/ModelHarness.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"
#include "support/RecordingPasteboard.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using Kind = ScreenshotAction::Kind;
using State = ScreenshotItem::State;

constexpr Kind kEveryKind[] = {Kind::keep,           Kind::markTemporary, Kind::rename,           Kind::useSuggestedName,
                               Kind::moveAndRename,  Kind::quickLook,     Kind::showInFileManager, Kind::download,
                               Kind::showOriginal,   Kind::copyScreenshot, Kind::share,           Kind::extractText,
                               Kind::extractWindow,  Kind::crop,          Kind::analyze,           Kind::removeFromInbox,
                               Kind::moveToTrash,    Kind::deleteImmediately};

class ScreenshotActionsMenuTest : public ::testing::Test {
protected:
    ScreenshotActionsMenuTest() { harness.make(); }

    AppModel& model() { return *harness.model; }

    // Builds new services on every call and collects the items' IDs into a set, so a duplicate
    // item counts once. With withPresentation false a null presentation goes in, and the test
    // below expects every entry to be disabled then.
    std::vector<ScreenshotAction> actions(const std::vector<ScreenshotItem>& items, bool withPresentation = true)
    {
        InboxServices services;
        services.pasteboard = clipboard;
        services.reveal = [this](const QList<QUrl>& files) { revealed.append(files); };
        // The lambda reads sharingFails when the share runs, not when the entries are built, so a
        // test can set the flag between building an entry and running it.
        services.share = [this](const QList<QUrl>& files, std::function<void()> onFailure) {
            shared.append(files);
            if (sharingFails && onFailure)
                onFailure();
        };
        QSet<QUuid> ids;
        for (const ScreenshotItem& item : items)
            ids.insert(item.id);
        return ScreenshotActionsMenu::actions(ChosenRecords(model(), ids),
                                              {&model(), withPresentation ? presentation : nullptr, services});
    }

    // Returns the first entry of that kind and throws when there is none. That lets EXPECT_THROW
    // and EXPECT_NO_THROW test whether a kind is present at all, not just whether it is enabled.
    // The reference points into the vector passed in, so that vector must outlive it.
    static const ScreenshotAction& find(const std::vector<ScreenshotAction>& actions, Kind kind)
    {
        const auto found = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.kind == kind; });
        if (found == actions.end())
            throw std::runtime_error("no such item");
        return *found;
    }
    // Separators are left out so the sets compare commands only. Because this is a set, a kind
    // that appears twice counts once.
    static std::set<Kind> enabledKinds(const std::vector<ScreenshotAction>& actions)
    {
        std::set<Kind> kinds;
        for (const auto& action : actions) {
            if (action.enabled && action.kind != Kind::separator)
                kinds.insert(action.kind);
        }
        return kinds;
    }

    ModelHarness harness;
    // The services take this shared pointer. The reference on the next line reaches the same
    // object, and it works only because members are initialized in declaration order, so clipboard
    // is set before it.
    std::shared_ptr<testing::RecordingPasteboard> clipboard = std::make_shared<testing::RecordingPasteboard>();
    testing::RecordingPasteboard& pasteboard = *clipboard;
    // harness is declared above, so its loop exists before the presentation is built on it.
    std::shared_ptr<InboxPresentation> presentation = std::make_shared<InboxPresentation>(harness.loop);
    QList<QUrl> revealed;
    QList<QList<QUrl>> shared;
    bool sharingFails = false;
};

// Without cloud-file reporting, Download is left out of the list entirely, not just disabled.
TEST_F(ScreenshotActionsMenuTest, DownloadIsLeftOutWhereNoCloudFileCanBeReported)
{
    const ScreenshotItem item = RecordBuilder().path("/s/A.png");
    AppModelDependencies live = harness.dependencies();
    live.reportsCloudFiles = false;
    // Remakes the model with the changed dependencies, before setItems, so the new model holds the
    // item.
    harness.make(std::move(live));
    model().setItems({item});
    const auto all = actions({item});
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const ScreenshotAction& action) { return action.kind == Kind::download; }));
    EXPECT_NO_THROW(find(all, Kind::showOriginal)) << "the rest stays";
}

TEST_F(ScreenshotActionsMenuTest, ItemsInOrderWithTheirKeys)
{
    model().setShowsDeleteImmediately(true);
    const ScreenshotItem item = RecordBuilder().path("/s/A.png");
    model().setItems({item});
    const auto all = actions({item});
    std::vector<Kind> kinds;
    for (const auto& action : all)
        kinds.push_back(action.kind);
    // Separators split the entries into five groups. Delete Immediately is last, and it is there
    // only because setShowsDeleteImmediately(true) was called above.
    const std::vector<Kind> expected = {
        Kind::keep,         Kind::markTemporary, Kind::rename,    Kind::useSuggestedName, Kind::moveAndRename,
        Kind::separator,    Kind::quickLook,     Kind::showInFileManager, Kind::download, Kind::showOriginal,
        Kind::separator,    Kind::copyScreenshot, Kind::share,    Kind::separator,        Kind::extractText,
        Kind::extractWindow, Kind::crop,         Kind::analyze,   Kind::separator,        Kind::removeFromInbox,
        Kind::moveToTrash,  Kind::deleteImmediately};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(find(all, Kind::quickLook).key, QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(find(all, Kind::copyScreenshot).key, QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(find(all, Kind::crop).key, QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(find(all, Kind::moveToTrash).key, QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    EXPECT_EQ(find(all, Kind::deleteImmediately).key, QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    EXPECT_TRUE(find(all, Kind::moveToTrash).destructive);
    EXPECT_EQ(find(all, Kind::showInFileManager).title, QStringLiteral("Show in File Manager"));
    EXPECT_EQ(find(all, Kind::quickLook).title, QStringLiteral("Preview"));
    const auto& temporary = find(all, Kind::markTemporary);
    // The Mark Temporary submenu has one entry for each duration in kAllTemporaryDurations, in
    // that order.
    ASSERT_EQ(temporary.submenu.size(), kAllTemporaryDurations.size());
    EXPECT_EQ(temporary.submenu.front().title, QStringLiteral("1 Minute"));
    EXPECT_EQ(temporary.submenu.back().title, QStringLiteral("End of Day"));
    for (const auto& action : all) {
        // Only entries that name a symbol are checked for an icon that loads.
        if (!action.symbol.isEmpty()) {
            EXPECT_FALSE(SymbolIcon(action.symbol).isNull()) << action.symbol.toStdString();
        }
    }
    // Turning the setting off removes the entry, so find throws instead of returning a disabled
    // entry.
    model().setShowsDeleteImmediately(false);
    EXPECT_THROW(find(actions({item}), Kind::deleteImmediately), std::runtime_error);
}

TEST_F(ScreenshotActionsMenuTest, WhatIsEnabledForWhichScreenshots)
{
    const ScreenshotItem pending = RecordBuilder().path("/s/P.png");
    const ScreenshotItem named = RecordBuilder()
                                     .path("/s/N.png")
                                     .imageDescription(QStringLiteral("A chart"))
                                     .suggestedName(QStringLiteral("Sales chart"));
    const ScreenshotItem saved = RecordBuilder().path("/s/S.png").state(State::permanent);
    const ScreenshotItem temporary = RecordBuilder().path("/s/T.png").state(State::temporary);
    const ScreenshotItem goneA = RecordBuilder().path("/s/GA.png");
    const ScreenshotItem goneB = RecordBuilder().path("/s/GB.png");
    const ScreenshotItem cloud = RecordBuilder().path("/s/C.png");
    // Both crops point at the pending record through sourceItemID. That link is what enables Show
    // Original in the crop cases.
    const ScreenshotItem crop = RecordBuilder().path("/s/P Crop.png").sourceItemID(pending.id);
    const ScreenshotItem goneCrop = RecordBuilder().path("/s/GC.png").sourceItemID(pending.id);
    ScreenshotItem leaving = RecordBuilder()
                                 .path("/s/L.png")
                                 .imageDescription(QStringLiteral("A chart"))
                                 .suggestedName(QStringLiteral("Sales chart"));
    // A record already queued for the Trash. Its case expects no decision, name, analysis or
    // second Trash.
    leaving.pendingDisposal = ScreenshotItem::Disposal::trash;
    model().setItems({pending, named, saved, temporary, goneA, goneB, cloud, crop, goneCrop, leaving});
    // goneCrop is both unreachable and a crop, so its case combines the two rules.
    model().setUnavailableItemIDs({goneA.id, goneB.id, goneCrop.id});
    // cloud is both evicted and reported as an iCloud file. Download is enabled only while it is
    // both, as the end of this test shows.
    model().setEvictedItemIDs({cloud.id});
    model().setICloudItemIDs({cloud.id});

    // The commands expected for one ordinary pending record. The cases below add to it or take
    // from it.
    const std::set<Kind> single = {Kind::keep,          Kind::markTemporary,   Kind::rename,       Kind::moveAndRename,
                                   Kind::quickLook,     Kind::showInFileManager, Kind::copyScreenshot, Kind::share,
                                   Kind::extractText,   Kind::extractWindow,   Kind::crop,         Kind::analyze,
                                   Kind::removeFromInbox, Kind::moveToTrash};
    // Both helpers take the set by value and return a changed copy, so single stays the same for
    // every case.
    auto with = [](std::set<Kind> kinds, std::initializer_list<Kind> more) {
        kinds.insert(more);
        return kinds;
    };
    auto without = [](std::set<Kind> kinds, std::initializer_list<Kind> less) {
        for (const Kind kind : less)
            kinds.erase(kind);
        return kinds;
    };
    struct Case {
        const char* name;
        std::vector<ScreenshotItem> items;
        std::set<Kind> enabled;
    };
    // For several records, the expected set is not the union of the single cases. For {pending,
    // leaving}, Keep, Mark Temporary, Share, Extract Text and Move to Trash stay enabled, and
    // Rename and Remove from Inbox go.
    const Case cases[] = {
        {"one pending", {pending}, single},
        {"one with a usable suggestion", {named}, with(single, {Kind::useSuggestedName})},
        {"one saved: no Keep, no Mark Temporary", {saved}, without(single, {Kind::keep, Kind::markTemporary})},
        {"one temporary can still be kept", {temporary}, without(single, {Kind::markTemporary})},
        {"a crop shows its original", {crop}, with(single, {Kind::showOriginal})},
        {"several: only the commands for many",
         {pending, named, saved},
         {Kind::keep, Kind::markTemporary, Kind::useSuggestedName, Kind::share, Kind::extractText, Kind::moveToTrash}},
        {"several unreachable: only Move to Trash", {goneA, goneB}, {Kind::moveToTrash}},
        {"one unreachable crop: Remove and Show Original too", {goneCrop},
         {Kind::removeFromInbox, Kind::showOriginal, Kind::moveToTrash}},
        {"one on its way to the Trash: looked at and copied, but no decision, name, analysis, place, image or second Trash",
         {leaving},
         {Kind::quickLook, Kind::showInFileManager, Kind::copyScreenshot, Kind::share, Kind::extractText,
          Kind::removeFromInbox}},
        {"several, one on its way: the commands for the others", {pending, leaving},
         {Kind::keep, Kind::markTemporary, Kind::share, Kind::extractText, Kind::moveToTrash}},
        {"not downloaded", {cloud},
         {Kind::keep, Kind::markTemporary, Kind::rename, Kind::moveAndRename, Kind::quickLook, Kind::showInFileManager,
          Kind::download, Kind::share, Kind::removeFromInbox, Kind::moveToTrash}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enabledKinds(actions(c.items)), c.enabled) << c.name;

    // No Inbox window in front: nothing applies.
    EXPECT_TRUE(enabledKinds(actions({pending}, false)).empty());
    // Download only while no download is asked for or running.
    for (const auto state : {DownloadState::requesting, DownloadState::downloading}) {
        model().setDownloadStates({{cloud.id, state}});
        EXPECT_FALSE(find(actions({cloud}), Kind::download).enabled);
    }
    for (const auto state : {DownloadState::stalled, DownloadState::refused}) {
        model().setDownloadStates({{cloud.id, state}});
        EXPECT_TRUE(find(actions({cloud}), Kind::download).enabled);
    }
    // With no iCloud IDs and no download states, the still-evicted record gets a disabled Download
    // entry.
    model().setICloudItemIDs({});
    model().setDownloadStates({});
    EXPECT_FALSE(find(actions({cloud}), Kind::download).enabled);
}

TEST_F(ScreenshotActionsMenuTest, SuggestedNamesAnalysisAndCopyConditions)
{
    // A suggestion with no image description does not enable Use Suggested Name.
    const ScreenshotItem noDescription = RecordBuilder().path("/s/A.png").suggestedName(QStringLiteral("Chart"));
    // The suggestion equals the current name once sanitized (in another Unicode form).
    const ScreenshotItem sameName = RecordBuilder()
                                        .path(QString::fromUtf8("/s/Cafe\u0301 menu.png"))
                                        .imageDescription(QStringLiteral("x"))
                                        .suggestedName(QString::fromUtf8("Café menu.png"));
    // The description is set, even though it is empty, and the test expects that to be enough for
    // "Analyze Again".
    const ScreenshotItem described = RecordBuilder().path("/s/D.png").imageDescription(QString());
    const ScreenshotItem failed = RecordBuilder().path("/s/F.png").analysisFailure(AnalysisFailureCode::busy);
    // An analysis that cannot be retried disables Analyze, whatever its title.
    const ScreenshotItem spent = RecordBuilder().path("/s/R.png").analysisRetryable(false);
    model().setItems({noDescription, sameName, described, failed, spent});
    EXPECT_FALSE(find(actions({noDescription}), Kind::useSuggestedName).enabled);
    EXPECT_FALSE(find(actions({sameName}), Kind::useSuggestedName).enabled);

    EXPECT_EQ(find(actions({noDescription}), Kind::analyze).title, QStringLiteral("Analyze"));
    EXPECT_EQ(find(actions({described}), Kind::analyze).title, QStringLiteral("Analyze Again"));
    EXPECT_EQ(find(actions({failed}), Kind::analyze).title, QStringLiteral("Analyze Again"));
    EXPECT_EQ(find(actions({failed}), Kind::analyze).symbol, QStringLiteral("arrow.clockwise"));
    EXPECT_FALSE(find(actions({spent}), Kind::analyze).enabled);
    // Analyze is disabled while the record is being analyzed, and also while analysis is turned
    // off in the model. Turning analysis back on enables it again.
    model().setAnalyzingIDs({described.id});
    EXPECT_FALSE(find(actions({described}), Kind::analyze).enabled);
    model().setAnalyzeScreenshots(false);
    EXPECT_FALSE(find(actions({failed}), Kind::analyze).enabled);
    model().setAnalyzeScreenshots(true);
    EXPECT_TRUE(find(actions({failed}), Kind::analyze).enabled);

    EXPECT_TRUE(find(actions({failed}), Kind::copyScreenshot).enabled);
    // Copy is disabled while that record is being renamed.
    presentation->beginRename(failed);
    EXPECT_FALSE(find(actions({failed}), Kind::copyScreenshot).enabled);
}

TEST_F(ScreenshotActionsMenuTest, ActionsWorkOnTheRecordsTheyWereMadeFor)
{
    const ScreenshotItem a = RecordBuilder().path("/s/A.png");
    const ScreenshotItem b = RecordBuilder().path("/s/B.png");
    const ScreenshotItem gone = RecordBuilder().path("/s/G.png");
    model().setItems({a, b, gone});
    model().setUnavailableItemIDs({gone.id});
    model().setShowsDeleteImmediately(true);
    // b is the only selection, so a Rename on a has to change the selection to a.
    model().setSelectedItemID(b.id);

    // Rename from a row that isn't selected selects it first, where its field is.
    find(actions({a}), Kind::rename).action();
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{a.id});
    ASSERT_TRUE(presentation->renameSession());
    EXPECT_EQ(presentation->renameSession()->id, a.id);

    find(actions({a}), Kind::quickLook).action();
    EXPECT_EQ(presentation->quickLookURL(), a.url);
    find(actions({a}), Kind::showInFileManager).action();
    EXPECT_EQ(revealed, QList<QUrl>{a.url});

    // Several files are handed over in one call, never one outside program each.
    find(actions({a, b}), Kind::share).action();
    EXPECT_EQ(shared, (QList<QList<QUrl>>{{a.url, b.url}}));
    EXPECT_FALSE(model().inboxError());
    shared.clear();
    // The entries are held in a named vector because find returns a reference into it. Binding to
    // the result of a temporary call would leave the reference dangling.
    const auto forGone = actions({gone});
    const auto& nothingToShare = find(forGone, Kind::share);
    EXPECT_FALSE(nothingToShare.enabled);
    // Running the disabled entry still calls share, and the test expects it to pass the root
    // folder URL once.
    nothingToShare.action();
    EXPECT_EQ(shared, (QList<QList<QUrl>>{{QUrl::fromLocalFile(QStringLiteral("/"))}}));
    shared.clear();
    // A share that shows nothing says so.
    sharingFails = true;
    // The flag is set before the action runs, so the share callback calls onFailure, and that sets
    // the Inbox error checked next.
    find(actions({a, b}), Kind::share).action();
    ASSERT_TRUE(model().inboxError());
    EXPECT_EQ(model().inboxError()->title, QString::fromUtf8("Couldn’t Share Screenshot"));
    sharingFails = false;
    // Resets the flag and clears the error so the later steps start without a failure.
    model().setInboxError(std::nullopt);

    // Unreachable records go with the rest to the confirmation.
    find(actions({a, gone}), Kind::moveToTrash).action();
    ASSERT_TRUE(presentation->batchDeletion());
    // The IDs and file names keep the order of the chosen records (a, then gone), and the
    // unreachable record is included.
    EXPECT_EQ(presentation->batchDeletion()->ids, (std::vector<QUuid>{a.id, gone.id}));
    EXPECT_EQ(presentation->batchDeletion()->fileNames, (QStringList{a.url.fileName(), gone.url.fileName()}));
    EXPECT_EQ(presentation->deletionReason(), DisposalReason::chosen);
    // A single Delete Immediately sets one deletion candidate with its own reason, not a batch.
    find(actions({b}), Kind::deleteImmediately).action();
    EXPECT_EQ(presentation->deletionCandidate(), b);
    EXPECT_EQ(presentation->deletionReason(), DisposalReason::deleteImmediately);

    find(actions({a}), Kind::analyze).action();
    EXPECT_TRUE(model().analyzingIDs().contains(a.id));

    // Remove from Inbox: the record goes, the file stays; a record already gone is skipped.
    const auto remove = find(actions({b}), Kind::removeFromInbox).action;
    remove();
    EXPECT_FALSE(model().indexOfItem(b.id));
    EXPECT_EQ(model().items().size(), 2u);
    // The second call finds b already removed and changes nothing: 3 records minus b leaves 2, and
    // it stays 2.
    remove();
    EXPECT_EQ(model().items().size(), 2u);
}

TEST_F(ScreenshotActionsMenuTest, ContextMenuShowsDisabledItemsAndKeys)
{
    const ScreenshotItem saved = RecordBuilder().path("/s/S.png").state(State::permanent);
    model().setItems({saved});
    QMenu menu;
    // populate adds one QAction for each entry and a separator for each separator kind.
    ScreenshotActionsMenu::populate(&menu, actions({saved}));
    QStringList titles;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    // Keep comes first and is shown disabled for a saved record. Disabled entries stay in the menu
    // rather than being dropped.
    EXPECT_EQ(titles.front(), QStringLiteral("Keep"));
    EXPECT_FALSE(menu.actions().front()->isEnabled());
    // The key follows the title after a tab, written in the platform's native text.
    EXPECT_TRUE(titles.contains(QStringLiteral("Copy Screenshot\t") + QKeySequence(Qt::CTRL | Qt::Key_C).toString(QKeySequence::NativeText)));
    // No shortcut of its own: the window's action is the one that answers the key.
    for (QAction* action : menu.findChildren<QAction*>())
        EXPECT_TRUE(action->shortcut().isEmpty());
}

} // namespace
} // namespace quillfern
