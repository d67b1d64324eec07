// Temporary and Keep from the Inbox and from the popup.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using State = ScreenshotItem::State;

class AppModelTemporaryAndKeepTest : public ::testing::Test {
protected:
    // Analysis is switched off before start, so no analysis work runs alongside the decisions
    // under test.
    AppModel& started(std::vector<ScreenshotItem> records)
    {
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        h.records.writeRecords(records);
        return h.start();
    }
    // Looks up a record by id and dereferences the index, so the id must be in the list.
    const ScreenshotItem& item(const QUuid& id) { return h.model->items()[*h.model->indexOfItem(id)]; }
    // Reads the record store back, so tests can compare what was written with the list in memory.
    std::vector<ScreenshotItem> onDisk() { return h.dependencies().recordStore->load().items; }

    ModelHarness h;
    const QUuid pending = RecordBuilder::uuid(1), saved = RecordBuilder::uuid(2), temporary = RecordBuilder::uuid(3),
                unreachable = RecordBuilder::uuid(4);
    // An expiry 1e10 seconds after the epoch, far enough off that it never fires during a test.
    const Date later = Date::fromUnixSeconds(1e10);
};

// Mark Temporary over a mixed selection changes only what waits for a decision and can be reached:
// a Saved screenshot never gets an expiry that would take it to the Trash.
TEST_F(AppModelTemporaryAndKeepTest, TemporaryForSeveralChangesOnlyPendingReachableScreenshots)
{
    // Pending was created at 1 s and unreachable at 5 s, so pending heads the prompt queue.
    AppModel& model = started({RecordBuilder().id(pending).createdAt(Date::fromUnixSeconds(1)),
                               RecordBuilder().id(saved).state(State::permanent),
                               RecordBuilder().id(temporary).state(State::temporary).expiresAt(later),
                               RecordBuilder().id(unreachable).createdAt(Date::fromUnixSeconds(5))});
    model.setUnavailableItemIDs({unreachable});
    ASSERT_EQ(model.promptQueue().front(), pending);

    // All four records are passed, but only pending qualifies: saved is permanent, temporary
    // already has its expiry, and unreachable is unavailable.
    model.makeItemsTemporary(model.items(), TemporaryDuration::oneMinute);

    // One minute is 60 s from the clock's now; the same 60 is what the preference stores.
    const Date expected = h.clock.now().addingSeconds(60);
    EXPECT_EQ(item(pending).state, State::temporary);
    EXPECT_EQ(item(pending).expiresAt, expected);
    EXPECT_EQ(item(saved).state, State::permanent);
    EXPECT_FALSE(item(saved).expiresAt);
    EXPECT_EQ(item(temporary).expiresAt, later);
    EXPECT_EQ(item(unreachable).state, State::pending);
    EXPECT_EQ(model.expirationScheduler().expirations.value(pending), expected);
    EXPECT_FALSE(model.expirationScheduler().expirations.contains(saved));
    EXPECT_EQ(model.lastTemporaryDuration(), TemporaryDuration::oneMinute);
    EXPECT_EQ(h.preferences->integerValue(QStringLiteral("quillfern.last-duration")), 60);
    // Pending leaves the prompt queue once decided, and the unreachable record stays in it.
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{unreachable});
    EXPECT_EQ(onDisk(), model.items());
}

// The only record is Saved, so nothing qualifies. No `willChange` is emitted, the remembered
// duration stays at its five-minute default, and no preference is written.
TEST_F(AppModelTemporaryAndKeepTest, TemporaryForNothingThatQualifiesKeepsTheRememberedDuration)
{
    AppModel& model = started({RecordBuilder().id(saved).state(State::permanent)});
    int changes = 0;
    QObject::connect(&model, &AppModel::willChange, [&] { ++changes; });
    model.makeItemsTemporary(model.items(), TemporaryDuration::oneHour);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.lastTemporaryDuration(), TemporaryDuration::fiveMinutes);
    EXPECT_FALSE(h.preferences->integerValue(QStringLiteral("quillfern.last-duration")));
}

TEST_F(AppModelTemporaryAndKeepTest, KeepForSeveralEndsExpiriesAndLeavesSavedOnesAlone)
{
    AppModel& model = started({RecordBuilder().id(pending), RecordBuilder().id(saved).state(State::permanent),
                               RecordBuilder().id(temporary).state(State::temporary).expiresAt(later)});
    ASSERT_TRUE(model.expirationScheduler().expirations.contains(temporary));

    // Pending and temporary both become permanent, their expiries and scheduled expirations are
    // cleared, and the prompt queue empties.
    model.keepItems(model.items());

    for (const QUuid& id : {pending, saved, temporary}) {
        EXPECT_EQ(item(id).state, State::permanent);
        EXPECT_FALSE(item(id).expiresAt);
    }
    EXPECT_TRUE(model.expirationScheduler().expirations.isEmpty());
    EXPECT_TRUE(model.promptQueue().empty());
    EXPECT_EQ(onDisk(), model.items());

    // A Saved screenshot alone: nothing changes and nothing is written.
    int changes = 0;
    QObject::connect(&model, &AppModel::willChange, [&] { ++changes; });
    // Keeping an already permanent record emits no `willChange`.
    model.keepItems({item(saved)});
    EXPECT_EQ(changes, 0);
}

// Keep and Mark Temporary of many, chosen by id: one write of the list, which the views follow
// record by record (each record written, with what it was, in list order); ids gone or out of
// reach and records the decision does not apply to are passed over.
TEST_F(AppModelTemporaryAndKeepTest, ADecisionOnSeveralIsOneWriteThatTheViewsFollowRecordByRecord)
{
    const QUuid secondPending = RecordBuilder::uuid(5), gone = RecordBuilder::uuid(9);
    struct Case {
        const char* name;
        std::function<void(AppModel&, const std::vector<QUuid>&)> decide;
        std::vector<QUuid> written;
        State after;
    };
    // Ids are passed in scrambled order with a missing id among them, yet `written` lists records
    // in list order. Keep also covers the temporary record; Mark Temporary applies only to pending
    // ones.
    const Case cases[] = {
        {"Keep", [](AppModel& model, const std::vector<QUuid>& ids) { model.keepItems(ids); },
         {pending, temporary, secondPending}, State::permanent},
        {"Mark Temporary",
         [](AppModel& model, const std::vector<QUuid>& ids) { model.makeItemsTemporary(ids, TemporaryDuration::oneHour); },
         {pending, secondPending}, State::temporary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness harness;
        harness.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        harness.records.writeRecords({RecordBuilder().id(pending).createdAt(Date::fromUnixSeconds(6)),
                                      RecordBuilder().id(saved).state(State::permanent),
                                      RecordBuilder().id(temporary).state(State::temporary).expiresAt(later),
                                      RecordBuilder().id(unreachable).createdAt(Date::fromUnixSeconds(4)),
                                      RecordBuilder().id(secondPending).createdAt(Date::fromUnixSeconds(3))});
        AppModel& model = harness.start();
        model.setUnavailableItemIDs({unreachable});
        int changes = 0, writes = 0;
        std::vector<std::pair<QUuid, State>> replaced;
        QObject::connect(&model, &AppModel::willChange, [&] { ++changes; });
        QObject::connect(&model, &AppModel::itemsChanged, [&] { ++writes; });
        // By the time `itemReplaced` fires, the record at `position` already holds the new state;
        // `before` carries the old one.
        QObject::connect(&model, &AppModel::itemReplaced, [&](std::size_t position, const ScreenshotItem& before) {
            EXPECT_EQ(model.items()[position].id, before.id);
            EXPECT_EQ(model.items()[position].state, c.after);
            replaced.emplace_back(before.id, before.state);
        });

        c.decide(model, {secondPending, gone, unreachable, saved, temporary, pending});

        std::vector<QUuid> written;
        for (const auto& [id, state] : replaced) {
            written.push_back(id);
            // Every replaced record was pending except the temporary one.
            EXPECT_EQ(state, id == temporary ? State::temporary : State::pending);
        }
        EXPECT_EQ(written, c.written);
        // The whole batch is saved with a single `itemsChanged`.
        EXPECT_EQ(writes, 1);
        EXPECT_GE(changes, 1);
        EXPECT_EQ(model.items()[*model.indexOfItem(unreachable)].state, State::pending);
        EXPECT_EQ(model.items()[*model.indexOfItem(saved)].state, State::permanent);
        EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{unreachable});
        EXPECT_EQ(harness.dependencies().recordStore->load().items, model.items());
    }
}

// End of day chosen at 23:59:30 local time expires at 23:59:59 that same day, not the following
// day.
TEST_F(AppModelTemporaryAndKeepTest, EndOfDayChosenAtHalfAMinuteToMidnightEndsThatSecondDay)
{
    AppModel& model = started({RecordBuilder().id(pending)});
    const QDateTime late(QDate(2024, 5, 1), QTime(23, 59, 30));
    h.clock.setWallTime(Date::fromUnixSeconds(double(late.toSecsSinceEpoch())));
    model.makeTemporary(pending, TemporaryDuration::endOfDay, std::nullopt);
    EXPECT_EQ(item(pending).expiresAt,
              Date::fromUnixSeconds(double(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59)).toSecsSinceEpoch())));
}

TEST_F(AppModelTemporaryAndKeepTest, ThePopupsTemporaryRenamesFirstAndGoesOnWhenTheNameCantBeUsed)
{
    ScreenshotFolder folder;
    const QUrl shot = folder.write(QStringLiteral("Screenshot 1.png"), ScreenshotFolder::picture(8, 8));
    h.fileOperations->onMove = [](const QUrl& from, const QUrl& to) { LiveFileOperations().moveItem(from, to); };
    h.fileIdentity = &FileIdentity::fromUrl;
    const QUuid other = RecordBuilder::uuid(7);
    AppModel& model = started({RecordBuilder().id(pending).url(shot).createdAt(Date::fromUnixSeconds(1)),
                               RecordBuilder().id(other).createdAt(Date::fromUnixSeconds(2))});

    // The state changes at once, while the rename to Receipt runs on a worker. After `settle()`
    // the file keeps its .png extension, the duration is remembered, and the popup moves on to
    // `other`.
    model.makeTemporaryFromPrompt(pending, TemporaryDuration::fifteenMinutes, QStringLiteral("Receipt"));
    // The decision is made at once; the file takes its name on a worker.
    EXPECT_EQ(item(pending).state, State::temporary);
    h.settle();
    EXPECT_EQ(item(pending).url, folder.url(QStringLiteral("Receipt.png")));
    EXPECT_EQ(item(pending).state, State::temporary);
    EXPECT_EQ(model.lastTemporaryDuration(), TemporaryDuration::fifteenMinutes);
    EXPECT_EQ(h.presenter->visibleID, other);
    EXPECT_EQ(onDisk(), model.items());

    // The other screenshot's disk is gone: the name is refused in the popup, the decision stands.
    model.setUnavailableItemIDs({other});
    // The record is unavailable, so the typed name is refused with a prompt error, but the
    // Temporary decision still applies.
    model.makeTemporary(other, TemporaryDuration::oneMinute, QStringLiteral("Elsewhere"));
    ASSERT_TRUE(model.promptError());
    EXPECT_EQ(model.promptError()->title, QString::fromUtf8("Couldn’t Rename Screenshot"));
    EXPECT_EQ(item(other).state, State::temporary);

    // Decided already: the popup's Temporary and Keep change nothing more.
    const auto before = model.items();
    model.makeTemporaryFromPrompt(pending, TemporaryDuration::oneHour, QStringLiteral("Again"));
    model.keepItems(std::vector<QUuid>{});
    EXPECT_EQ(model.items(), before);
}

// The popup's error goes with the screenshot it was about, when the next one comes up: a name the
// popup could not use raises the Inbox's banner, which stays until the person dismisses it.
TEST_F(AppModelTemporaryAndKeepTest, ANameThePopupCantUseRaisesTheInboxBanner)
{
    struct Case {
        const char* name;
        std::function<void(AppModel&, const QUuid&, const QString&)> decide;
        State state;
    };
    const Case cases[] = {
        {"Keep", [](AppModel& model, const QUuid& id, const QString& name) { model.keepFromPrompt(id, name); },
         State::permanent},
        {"Temporary",
         [](AppModel& model, const QUuid& id, const QString& name) {
             model.makeTemporaryFromPrompt(id, TemporaryDuration::oneHour, name);
         },
         State::temporary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness fresh;
        fresh.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        const QUuid next = RecordBuilder::uuid(7);
        fresh.records.writeRecords({RecordBuilder().id(pending).createdAt(Date::fromUnixSeconds(1)),
                                    RecordBuilder().id(next).createdAt(Date::fromUnixSeconds(2))});
        AppModel& model = fresh.start();
        // Its disk went away: the rename is refused, the decision stands.
        model.setUnavailableItemIDs({pending});
        c.decide(model, pending, QStringLiteral("Elsewhere"));
        EXPECT_EQ(model.items()[*model.indexOfItem(pending)].state, c.state);
        // The popup moves to the next screenshot, its prompt error is cleared, and the refusal
        // moves to the Inbox banner.
        EXPECT_EQ(fresh.presenter->visibleID, next);
        EXPECT_FALSE(model.promptError()) << "the next screenshot's popup starts clean";
        // The banner names the screenshot and why the name the person typed was not given.
        ASSERT_TRUE(model.backgroundIssue());
        EXPECT_EQ(model.backgroundIssue()->kind, BackgroundIssue::Kind::typedRenameFailed);
        // The banner's text matches the one built from the record's current file name with the
        // unavailable outcome.
        EXPECT_EQ(model.backgroundIssue()->message(),
                  AppModel::renameErrorMessage(model.items()[*model.indexOfItem(pending)].url.fileName(),
                                               AppModel::RenameOutcome::unavailable));
        model.dismissBackgroundIssue();
        EXPECT_EQ(model.backgroundIssue(), std::nullopt);

        // No name typed: nothing to refuse.
        c.decide(model, next, QString());
        EXPECT_EQ(model.backgroundIssue(), std::nullopt);
    }
}

TEST_F(AppModelTemporaryAndKeepTest, ThePopupsKeepActsOnPendingAndTemporaryOnly)
{
    AppModel& model = started({RecordBuilder().id(pending).createdAt(Date::fromUnixSeconds(1)),
                               RecordBuilder().id(temporary).state(State::temporary).expiresAt(later),
                               RecordBuilder().id(saved).state(State::permanent)});
    // Keep on a temporary record makes it permanent and removes its scheduled expiration.
    model.keepFromPrompt(temporary, QString());
    EXPECT_EQ(item(temporary).state, State::permanent);
    EXPECT_FALSE(model.expirationScheduler().expirations.contains(temporary));

    int changes = 0;
    QObject::connect(&model, &AppModel::willChange, [&] { ++changes; });
    // Keep on a Saved record does nothing, even with a name typed.
    model.keepFromPrompt(saved, QStringLiteral("Renamed"));
    EXPECT_EQ(changes, 0);

    model.keepFromPrompt(pending, QString());
    EXPECT_EQ(item(pending).state, State::permanent);
    EXPECT_TRUE(model.promptQueue().empty());
    EXPECT_EQ(onDisk(), model.items());
}

} // namespace
} // namespace quillfern
