// The popup queue: what is shown, what a screen reader hears, Dismiss and the review shortcut.

#include "model/AppModel.h"

#include "services/GlobalHotKeyError.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

// Spelled-out form of the default shortcut, which is what the announcements use when that shortcut
// is the one registered.
QString hint()
{
    const HotKeyShortcut shortcut = HotKeyShortcut::defaultShortcut();
    return HotKeyShortcut::spelledOutDescription(shortcut.keyCode, shortcut.modifiers);
}

// Each case builds a fresh harness, so preference changes and hot-key behaviour don't carry over
// from one case to the next.
TEST(AppModelPopupQueue, AnnouncementNamesTheWaitingCountAndTheShortcutOnlyWhenItWorks)
{
    enum class Shortcut { registered, none, failed };
    struct Case {
        const char* name;
        int queued;
        Shortcut shortcut;
        bool includesHint;
        QString expected;
    };
    const QString ready = QStringLiteral("Screenshot ready for a decision.");
    const QString press = QStringLiteral(" Press %1 to review it.").arg(hint());
    // The waiting count is the queue length minus the one being announced: with 2 queued the text
    // says " 1 more waiting.", with 4 it says " 3 more waiting.", and with 0 or 1 it names no
    // count. The hint is added only when it is wanted and a shortcut is registered.
    const Case cases[] = {
        {"empty queue, hint", 0, Shortcut::registered, true, ready + press},
        {"one, hint", 1, Shortcut::registered, true, ready + press},
        {"one, hint not wanted", 1, Shortcut::registered, false, ready},
        {"one, no shortcut", 1, Shortcut::none, true, ready},
        {"one, registration failed", 1, Shortcut::failed, true, ready},
        {"two, hint", 2, Shortcut::registered, true, ready + QStringLiteral(" 1 more waiting.") + press},
        {"four, no shortcut", 4, Shortcut::none, true, ready + QStringLiteral(" 3 more waiting.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        // Saving no shortcut under the preference key means start registers none, so the hint is
        // dropped.
        if (c.shortcut == Shortcut::none)
            HotKeyShortcut::save(std::nullopt, *h.preferences, QString::fromLatin1(HotKeyShortcut::preferenceKey));
        // A registration that throws leaves no working shortcut, and the hint is dropped just as
        // for none.
        if (c.shortcut == Shortcut::failed)
            h.hotKeys->onRegister = [](const HotKeyShortcut&) { throw GlobalHotKeyError::unavailable(QStringLiteral("B")); };
        AppModel& model = h.start();
        std::vector<QUuid> queue;
        for (int i = 0; i < c.queued; ++i)
            queue.push_back(RecordBuilder::uuid(unsigned(i + 1)));
        // The queued ids have no records behind them; the expected text depends only on the
        // queue's length and the shortcut's state.
        model.setPromptQueue(queue);
        EXPECT_EQ(model.promptAnnouncement(c.includesHint), c.expected);
    }
}

// The count of waiting screenshots (the quit question's, and whether Review has anything to show)
// is kept by the list's writes rather than walked for: after every kind of write it is what a walk
// over the records finds.
TEST(AppModelPopupQueue, TheWaitingCountFollowsEveryWriteOfTheRecords)
{
    ModelHarness h;
    // The model is made but not started; the steps below are the only writes made to its records.
    AppModel& model = h.make();
    const auto record = [](unsigned n, State state) {
        return ScreenshotItem(RecordBuilder().id(RecordBuilder::uuid(n)).path(QStringLiteral("/s/%1.png").arg(n)).state(state));
    };
    const auto id = [](unsigned n) { return RecordBuilder::uuid(n); };
    // Copies the record at the id's index, changes only its state, and writes it back through
    // setItem, so the count's handling of an in-place update is exercised.
    const auto withState = [&](unsigned n, State state) {
        const auto at = model.indexOfItem(id(n));
        ScreenshotItem item = model.items()[*at];
        item.state = state;
        model.setItem(*at, item);
    };
    struct Step {
        const char* name;
        std::function<void()> write;
    };
    // The steps run in order, each on the state the previous ones left. After the first step,
    // records 1 and 3 are pending and available, record 2 is pending but unavailable, 4 is
    // Temporary and 5 is Saved, so the walk finds 2.
    const Step steps[] = {
        {"a list taken whole while one id is already unavailable",
         [&] {
             model.setUnavailableItemIDs({id(2)});
             model.setItems({record(1, State::pending), record(2, State::pending), record(3, State::pending),
                             record(4, State::temporary), record(5, State::permanent)});
         }},
        {"a pending arrival", [&] { model.insertItem(1, record(6, State::pending)); }},
        {"a Saved arrival", [&] { model.insertItem(0, record(7, State::permanent)); }},
        {"a Keep", [&] { withState(1, State::permanent); }},
        {"a Temporary made pending again", [&] { withState(4, State::pending); }},
        {"a record replaced by another one", [&] { model.setItem(*model.indexOfItem(id(5)), record(8, State::pending)); }},
        {"fewer marked unavailable than wait", [&] { model.setUnavailableItemIDs({id(3)}); }},
        {"more marked unavailable than wait, some no record's",
         [&] { model.setUnavailableItemIDs({id(3), id(6), id(7), id(8), id(20), id(21), id(22), id(23)}); }},
        {"an unavailable pending record marked Temporary", [&] { withState(6, State::temporary); }},
        {"one unavailable pending record removed", [&] { model.removeItems({id(8)}); }},
        {"a second record with a waiting record's id", [&] { model.insertItem(0, record(4, State::pending)); }},
        {"the marks cleared", [&] { model.setUnavailableItemIDs({}); }},
        {"the first of the two removed", [&] { model.removeItems({id(4)}); }},
        {"several removed at once", [&] { model.removeItems({id(2), id(3), id(7)}); }},
        {"its id marked unavailable, then the list emptied",
         [&] {
             model.setUnavailableItemIDs({id(4)});
             model.setItems({});
         }},
        {"a list taken whole again", [&] { model.setItems({record(9, State::pending), record(4, State::pending)}); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        // Recounts from scratch: a record counts when it is pending and its id is not marked
        // unavailable, and records that share an id are counted once each.
        const auto walked = std::count_if(model.items().begin(), model.items().end(), [&](const ScreenshotItem& item) {
            return item.state == State::pending && !model.unavailableItemIDs().contains(item.id);
        });
        EXPECT_EQ(model.waitingAtNextStartCount(), walked);
    }
    // The mark on id 4 survives the list being emptied, so of the last list's two pending records
    // only 9 counts.
    EXPECT_EQ(model.waitingAtNextStartCount(), 1);
}

class AppModelPopupQueueTest : public ::testing::Test {
protected:
    // Auto-save is on, so a shown popup arms a countdown, and analysis is off so no analysis work
    // runs; the records are written before start reads them.
    AppModel& started(std::vector<ScreenshotItem> records = {})
    {
        h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        h.records.writeRecords(records);
        return h.start();
    }
    QUrl arrive(const QString& name)
    {
        const QUrl url = h.file(name);
        h.monitor->reportScreenshot(url);
        return url;
    }
    // Returns a null QUuid when no record has the URL, so an arrival that made no record shows up
    // as a mismatch in the expectations.
    QUuid idOf(const QUrl& url) const
    {
        for (const ScreenshotItem& item : h.model->items()) {
            if (item.url == url)
                return item.id;
        }
        return {};
    }
    ModelHarness h;
    const QString ready = QStringLiteral("Screenshot ready for a decision.");
};

TEST_F(AppModelPopupQueueTest, ScreenshotsArePresentedOneAfterAnotherAndAnnouncedWhenShown)
{
    AppModel& model = started();
    const QUuid first = idOf(arrive(QStringLiteral("1.png")));
    const QUuid second = idOf(arrive(QStringLiteral("2.png")));
    const QUuid third = idOf(arrive(QStringLiteral("3.png")));

    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{first, second, third}));
    // Only the head of the queue is presented; the other two wait without a popup, an announcement
    // or a countdown.
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{first});
    ASSERT_EQ(h.announcer.announcements.size(), 1);
    // Announced as it came, alone; the two after it wait unannounced.
    EXPECT_EQ(h.announcer.announcements[0].text, ready + QStringLiteral(" Press %1 to review it.").arg(hint()));
    EXPECT_EQ(h.announcer.announcements[0].priority, AnnouncementPriority::high);
    // The countdown for the shown screenshot starts at 10.0, and none exists for the one behind
    // it.
    EXPECT_EQ(model.popupAutoSaveScheduler().remaining(first), 10.0);
    EXPECT_FALSE(model.popupAutoSaveScheduler().remaining(second));
    EXPECT_EQ(model.lastVisiblePromptID(), first);

    // Resolving the head presents the next one, whose announcement counts the third as still
    // waiting.
    model.resolvePrompts({first});
    EXPECT_EQ(h.presenter->shown, (std::vector<QUuid>{first, second}));
    ASSERT_EQ(h.announcer.announcements.size(), 2);
    EXPECT_EQ(h.announcer.announcements[1].text, ready + QStringLiteral(" 1 more waiting. Press %1 to review it.").arg(hint()));
    EXPECT_EQ(model.popupAutoSaveScheduler().remaining(second), 10.0);
}

TEST_F(AppModelPopupQueueTest, PresentingDropsWhatNoLongerWaitsAndClearsTheLastScreenshotsState)
{
    const QUuid kept = RecordBuilder::uuid(1), gone = RecordBuilder::uuid(2), waiting = RecordBuilder::uuid(3);
    // The queue is ordered by creation time, so kept (created at 1) comes before waiting (created
    // at 3); gone has no record.
    AppModel& model = started({RecordBuilder().id(kept).createdAt(Date::fromUnixSeconds(1)),
                               RecordBuilder().id(waiting).createdAt(Date::fromUnixSeconds(3))});
    ASSERT_EQ(model.promptQueue(), (std::vector<QUuid>{kept, waiting}));
    // The generation tells whether presenting moved to a different screenshot; it is compared
    // after each presentation.
    const std::int64_t generation = model.promptContentGeneration();
    model.setPromptNameEdit(PromptNameEdit{kept, QStringLiteral("typed"), true, true});
    model.setPromptWindowExtraction(PromptWindowExtraction{kept, PromptWindowExtraction::Phase::detecting()});
    model.reportError(ScopedError::make(QStringLiteral("Title"), QStringLiteral("Message.")), AppModel::ErrorScope::prompt);

    // Presenting the same screenshot again changes none of its state but the error.
    model.presentNextPrompt();
    // Presenting the same head again keeps the generation, the typed name and the extraction, and
    // clears only the prompt error.
    EXPECT_EQ(model.promptContentGeneration(), generation);
    EXPECT_TRUE(model.promptNameEdit());
    EXPECT_TRUE(model.promptWindowExtraction());
    EXPECT_FALSE(model.promptError());

    // Kept from the Inbox meanwhile, and a queued id without a record: both leave silently.
    model.makePermanent(*model.indexOfItem(kept));
    model.setPromptQueue({kept, gone, waiting});
    model.presentNextPrompt();
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{waiting});
    EXPECT_EQ(h.presenter->visibleID, waiting);
    // A different screenshot is now at the head, so the generation rises by one and the name edit
    // and extraction that belonged to kept are cleared.
    EXPECT_EQ(model.promptContentGeneration(), generation + 1);
    EXPECT_FALSE(model.promptNameEdit());
    EXPECT_FALSE(model.promptWindowExtraction());

    model.makePermanent(*model.indexOfItem(waiting));
    // With nothing left to show, the presenter shows nothing and the last visible id is cleared,
    // while the generation still rises.
    model.presentNextPrompt();
    EXPECT_TRUE(model.promptQueue().empty());
    EXPECT_FALSE(h.presenter->visibleID);
    EXPECT_FALSE(model.lastVisiblePromptID());
    EXPECT_EQ(model.promptContentGeneration(), generation + 2);
}

// A short queue is looked up id by id, a backlog in one pass over the list: either way what was
// decided or removed meanwhile leaves and the rest keep their order.
TEST(AppModelPopupQueue, PresentingABacklogDropsWhatNoLongerWaitsAndKeepsTheOrder)
{
    // The same expectations are checked once for a short queue of 4 and once for a backlog of 200.
    for (const int count : {4, 200}) {
        SCOPED_TRACE(count);
        ModelHarness h;
        std::vector<ScreenshotItem> records;
        std::vector<QUuid> ids;
        for (int i = 1; i <= count; ++i) {
            ids.push_back(RecordBuilder::uuid(i));
            // Newest first in the list, as the program keeps it; the queue runs oldest first.
            records.insert(records.begin(), RecordBuilder().id(ids.back()).createdAt(Date::fromUnixSeconds(i)));
        }
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        h.records.writeRecords(records);
        AppModel& model = h.start();
        ASSERT_EQ(model.promptQueue(), ids);

        // The one shown and the oldest after it kept from the Inbox, the newest removed, and a
        // queued id without a record.
        model.makePermanent(*model.indexOfItem(ids[0]));
        model.makePermanent(*model.indexOfItem(ids[1]));
        model.removeItems({ids.back()});
        std::vector<QUuid> queue = ids;
        // An unknown id, one past the last, is inserted at the third place in the queue.
        queue.insert(queue.begin() + 2, RecordBuilder::uuid(count + 1));
        model.setPromptQueue(queue);
        model.presentNextPrompt();

        // With 4 records: ids 1 and 2 are Saved, 4 is removed and uuid 5 has no record, which
        // leaves only id 3; with 200 it leaves ids 3 through 199, in order.
        const std::vector<QUuid> waiting(ids.begin() + 2, ids.end() - 1);
        EXPECT_EQ(model.promptQueue(), waiting);
        EXPECT_EQ(h.presenter->visibleID, waiting.front());
    }
}

TEST_F(AppModelPopupQueueTest, APoliteReconciliationAnnouncesQuietly)
{
    const QUuid first = RecordBuilder::uuid(1), second = RecordBuilder::uuid(2);
    started({RecordBuilder().id(first).url(h.file(QStringLiteral("1.png"))).createdAt(Date::fromUnixSeconds(1)),
                               RecordBuilder().id(second).url(h.file(QStringLiteral("2.png"))).createdAt(Date::fromUnixSeconds(2))});
    // Cleared so that only announcements made by the reconciliation are left to check.
    h.announcer.announcements.clear();
    // The shown screenshot's file has gone from the watched folder's disk: a polite run drops it.
    h.missingFiles.insert(h.file(QStringLiteral("1.png")));
    // With 1.png reported missing, a notFound status triggers a reconciliation that drops the
    // shown record; the second is then presented and announced at low priority.
    h.monitor->reportStatus(WatcherStatus::notFound);
    h.settle();
    ASSERT_EQ(h.presenter->visibleID, second);
    ASSERT_FALSE(h.announcer.announcements.isEmpty());
    EXPECT_EQ(h.announcer.announcements.back().priority, AnnouncementPriority::low);
}

TEST_F(AppModelPopupQueueTest, DismissLeavesTheScreenshotPendingAndTheReviewShortcutBringsItBack)
{
    const QUuid older = RecordBuilder::uuid(1), newer = RecordBuilder::uuid(2), unreachable = RecordBuilder::uuid(3);
    // The records are written newer first, but the queue is built by creation time, so older
    // leads.
    AppModel& model = started({RecordBuilder().id(newer).createdAt(Date::fromUnixSeconds(20)),
                               RecordBuilder().id(older).createdAt(Date::fromUnixSeconds(10))});
    ASSERT_EQ(model.promptQueue(), (std::vector<QUuid>{older, newer}));

    // Two dismissals empty the queue but leave the records pending; the third, on an empty queue,
    // checks that dismissing nothing is harmless.
    model.dismissPrompt();
    model.dismissPrompt();
    EXPECT_TRUE(model.promptQueue().empty());
    EXPECT_FALSE(h.presenter->visibleID);
    EXPECT_EQ(model.items()[*model.indexOfItem(older)].state, State::pending);
    model.dismissPrompt();

    // An empty queue is refilled oldest first, announced without the shortcut just pressed.
    h.announcer.announcements.clear();
    const int focusesBefore = h.presenter->focuses;
    // Pressing the shortcut on an empty queue refills it from the pending records, shows the
    // oldest, announces the bare sentence, and makes one focus request.
    h.hotKeys->press();
    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{older, newer}));
    EXPECT_EQ(h.presenter->visibleID, older);
    ASSERT_EQ(h.announcer.announcements.size(), 1);
    EXPECT_EQ(h.announcer.announcements[0].text, ready);
    EXPECT_EQ(h.presenter->focuses, focusesBefore + 1);
    EXPECT_EQ(model.promptFocusRequest(), 1);

    // While the popup shows, the shortcut only focuses it.
    model.reviewScreenshot();
    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{older, newer}));
    EXPECT_EQ(h.announcer.announcements.size(), 1);
    EXPECT_EQ(model.promptFocusRequest(), 2);

    // Only unreachable screenshots wait: nothing to review.
    model.resolvePrompts({older, newer});
    model.setItems({RecordBuilder().id(unreachable)});
    model.setUnavailableItemIDs({unreachable});
    h.announcer.announcements.clear();
    model.reviewScreenshot();
    EXPECT_TRUE(model.promptQueue().empty());
    ASSERT_EQ(h.announcer.announcements.size(), 1);
    EXPECT_EQ(h.announcer.announcements[0].text, QStringLiteral("No screenshots are waiting for a decision."));
    EXPECT_EQ(h.announcer.announcements[0].priority, AnnouncementPriority::high);
    EXPECT_EQ(model.promptFocusRequest(), 2);
}

TEST_F(AppModelPopupQueueTest, WithAutoDismissOffNoCountdownIsArmed)
{
    // The fixture's started() is bypassed, so the auto-save preference keeps its default; the
    // popup is shown but no countdown is armed.
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    const QUuid id = RecordBuilder::uuid(1);
    h.records.writeRecords({RecordBuilder().id(id)});
    AppModel& model = h.start();
    ASSERT_EQ(h.presenter->visibleID, id);
    EXPECT_FALSE(model.popupAutoSaveScheduler().remaining(id));
}

} // namespace
} // namespace quillfern
