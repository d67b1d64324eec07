/*
 * Exercises the live update checker on a hand-driven main loop and clock, with a fake feed source,
 * a fake presenter and an in-memory preference store. Harness builds one component from these
 * parts and records both of the component's change signals and every URL it asks to open. Each
 * test presets preferences before make(), then drives start(), checkForUpdates() and
 * setAutomaticallyChecksForUpdates(), moves time with loop.advance(), and closes whatever the
 * presenter shows. Results are read from the feed's fetch count, the loop's live timers, the
 * stored time of the last check and the delegate's call log.
 */
#include "platform/LiveSoftwareUpdateComponent.h"
#include "support/FakeUpdateFeedSource.h"
#include "support/FakeUpdatePresenter.h"
#include "support/ManualMainLoop.h"
#include "support/MemoryPreferenceStore.h"
#include "support/RecordingUpdateDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using namespace quillfern;
using Kind = UpdateFeedSource::Result::Kind;

namespace {

// Both keys come from the component's own constants, so the test and the component always read and
// write the same names.
const QString kAutomaticKey = QString::fromLatin1(LiveSoftwareUpdateComponent::kAutomaticChecksKey);
const QString kLastCheckKey = QString::fromLatin1(LiveSoftwareUpdateComponent::kLastCheckKey);
// The build the component is told it runs; a feed build above it is an update, equal or lower is
// not, so release(43) offers one while release(42) and release(7) do not.
constexpr std::uint64_t kCurrentBuild = 42;

// Only the build number decides whether a feed is newer: the release(7) case still carries version
// 1.5 and yet reports up to date.
UpdateFeed release(std::uint64_t build)
{
    return {QStringLiteral("1.5"), build, QUrl(QStringLiteral("https://quillfern.example/download.html")),
            QStringLiteral("Faster popup.")};
}

// The component on the manual loop and clock, with a feed that answers at once (up to date)
// unless the test says otherwise.
struct Harness {
    ManualClock clock;
    ManualMainLoop loop{clock};
    MemoryPreferenceStore preferences;
    CallLog log;
    RecordingUpdateDelegate delegate{log};
    // Both point into objects the component owns after make(); they are null before make() and
    // valid only while component lives.
    FakeUpdateFeedSource* feed = nullptr;
    FakeUpdatePresenter* presenter = nullptr;
    std::vector<QUrl> opened;
    std::vector<bool> canCheckChanges;
    std::vector<bool> automaticChanges;
    // Declared last so it is destroyed first, before the vectors and the log that its callbacks
    // write into.
    std::unique_ptr<LiveSoftwareUpdateComponent> component;

    // configured false makes the feed report unusable settings. answerAtOnce makes every fetch
    // finish inside the call with an up-to-date feed; a test that resets it leaves the fetch
    // pending until feed->answer().
    void make(bool configured = true)
    {
        auto source = std::make_unique<FakeUpdateFeedSource>();
        source->configured = configured;
        source->answerAtOnce = FakeUpdateFeedSource::verified(release(kCurrentBuild));
        auto shown = std::make_unique<FakeUpdatePresenter>();
        shown->log = &log;
        // The raw pointers are taken before ownership moves into the environment, because the
        // unique_ptrs are empty afterwards.
        feed = source.get();
        presenter = shown.get();
        LiveSoftwareUpdateComponent::Environment environment;
        environment.mainLoop = &loop;
        environment.clock = &clock;
        environment.preferences = &preferences;
        environment.feed = std::move(source);
        environment.presenter = std::move(shown);
        // Captures this, so the component must not outlive the harness.
        environment.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        environment.currentVersion = QStringLiteral("1.4");
        environment.currentBuild = kCurrentBuild;
        component = std::make_unique<LiveSoftwareUpdateComponent>(std::move(environment), delegate);
        // Connected after construction, so anything the constructor emits is not recorded.
        QObject::connect(component.get(), &SoftwareUpdateComponent::canCheckForUpdatesChanged,
                         [this](bool value) { canCheckChanges.push_back(value); });
        QObject::connect(component.get(), &SoftwareUpdateComponent::automaticallyChecksForUpdatesChanged,
                         [this](bool value) { automaticChanges.push_back(value); });
    }

    // Same unit as the stored last-check value, so the two compare directly with EXPECT_EQ.
    double now() const { return clock.now().unixSeconds(); }
    void setLastCheck(double unixSeconds) { preferences.preset(kLastCheckKey, unixSeconds); }
    std::optional<double> lastCheck() const { return preferences.doubleValue(kLastCheckKey); }
};

} // namespace

// With no stored time, start() checks at once and records the time; a second start() is ignored,
// and later checks come exactly a day after the previous one.
TEST(LiveSoftwareUpdateComponent, ChecksAtTheFirstStartAndThenOnceADay)
{
    Harness h;
    h.make();
    EXPECT_TRUE(h.component->automaticallyChecksForUpdates()) << "on unless turned off";
    EXPECT_EQ(h.feed->fetches, 0) << "nothing before start";
    h.component->start();
    EXPECT_EQ(h.feed->fetches, 1);
    EXPECT_EQ(h.lastCheck(), h.now());
    h.component->start();
    EXPECT_EQ(h.feed->fetches, 1) << "started once";

    // The check was recorded at the start time, so after 23 h 59 min nothing is due, and one more
    // minute reaches exactly 24 h.
    h.loop.advance(23h + 59min);
    EXPECT_EQ(h.feed->fetches, 1);
    h.loop.advance(1min);
    EXPECT_EQ(h.feed->fetches, 2);
    EXPECT_EQ(h.lastCheck(), h.now());
    h.loop.advance(24h);
    EXPECT_EQ(h.feed->fetches, 3);
    EXPECT_TRUE(h.log.calls.isEmpty()) << "an automatic check that finds nothing shows and says nothing";
    // Reading the default does not store it; only an explicit change writes the key.
    EXPECT_TRUE(h.preferences.boolValue(kAutomaticKey) == std::nullopt) << "the default is not written";
}

// Each case stores a value under the last-check key before make(): doubles are seconds relative to
// now, while the string and NaN are stored unchanged. A missing, unreadable, day-old or future
// value makes start() check at once; otherwise the first check waits out the rest of the day.
TEST(LiveSoftwareUpdateComponent, StoredTimeOfTheLastCheckDecidesAtStart)
{
    struct Case {
        const char* name;
        std::optional<PreferenceStore::Value> stored; // relative to now when a double
        bool checksAtStart;
        Duration nextAfter; // when the first check comes if not at start
    };
    const Case cases[] = {
        {"none yet", std::nullopt, true, {}},
        {"a minute ago", -60.0, false, 23h + 59min},
        {"23 h 59 min ago", -(23 * 3600.0 + 59 * 60), false, 1min},
        {"a day ago", -24 * 3600.0, true, {}},
        {"a year ago", -365 * 24 * 3600.0, true, {}},
        {"an hour in the future", 3600.0, true, {}},
        {"unreadable", QStringLiteral("yesterday"), true, {}},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        if (c.stored) {
            PreferenceStore::Value value = *c.stored;
            // Finite offsets become absolute times, so -60.0 becomes now minus 60 and leaves 23 h
            // 59 min until due; NaN fails isfinite and is stored raw.
            if (const double* offset = std::get_if<double>(&value); offset && std::isfinite(*offset))
                value = h.now() + *offset;
            h.preferences.preset(kLastCheckKey, value);
        }
        h.make();
        h.component->start();
        EXPECT_EQ(h.feed->fetches, c.checksAtStart ? 1 : 0);
        if (!c.checksAtStart) {
            // One second short of the due time there must still be no fetch, so a timer that fires
            // early fails here.
            h.loop.advance(c.nextAfter - 1s);
            EXPECT_EQ(h.feed->fetches, 0);
            h.loop.advance(1s);
            EXPECT_EQ(h.feed->fetches, 1);
        }
    }
}

TEST(LiveSoftwareUpdateComponent, TurningChecksOffCancelsTheNextAndOnChecksWhenDue)
{
    Harness h;
    // An hour-old check means start() sets one timer for the remaining 23 h instead of fetching.
    h.setLastCheck(h.now() - 3600);
    h.make();
    h.component->start();
    EXPECT_EQ(h.loop.liveTimerCount(), 1);

    // Turning off removes the pending timer, stores false and emits one change.
    h.component->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(h.loop.liveTimerCount(), 0);
    EXPECT_EQ(h.preferences.boolValue(kAutomaticKey), false);
    // A second equal call neither writes again nor emits.
    h.component->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(h.preferences.writes.size(), 1u) << "an equal value writes nothing";
    EXPECT_EQ(h.automaticChanges, std::vector<bool>{false});
    h.loop.advance(72h);
    EXPECT_EQ(h.feed->fetches, 0);

    // After 72 h off the check is overdue, so turning on fetches immediately instead of
    // scheduling.
    h.component->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(h.feed->fetches, 1) << "overdue: checks at once";
    EXPECT_EQ(h.automaticChanges, (std::vector<bool>{false, true}));

    // Turned on again before a check is due, it waits for that.
    h.component->setAutomaticallyChecksForUpdates(false);
    // The check made at turn-on is now the last one; turned off and on again 12 h later, the next
    // check waits another 12 h, a full day after that check.
    h.loop.advance(12h);
    h.component->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(h.feed->fetches, 1);
    h.loop.advance(12h);
    EXPECT_EQ(h.feed->fetches, 2);
}

// A stored false is already in effect before start(), so there is no fetch and no timer. The
// second harness shows that switching before start() only changes the setting, and start() then
// checks because no last-check time exists.
TEST(LiveSoftwareUpdateComponent, SettingComesFromThePreferencesAndCanChangeBeforeStart)
{
    Harness h;
    h.preferences.preset(kAutomaticKey, false);
    h.make();
    EXPECT_FALSE(h.component->automaticallyChecksForUpdates());
    h.component->start();
    EXPECT_EQ(h.feed->fetches, 0);
    EXPECT_EQ(h.loop.liveTimerCount(), 0);

    Harness before;
    before.make();
    before.component->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(before.feed->fetches, 0) << "nothing is checked before start";
    before.component->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(before.feed->fetches, 0);
    before.component->start();
    EXPECT_EQ(before.feed->fetches, 1);
}

// Each case sets the feed's answer and whether a person asks. In by-hand cases automatic checks
// are preset off, so start() does nothing and checkForUpdates() makes the only fetch. A failed
// automatic check logs only "aborted", one that finds nothing logs nothing, and every by-hand
// check ends in an offer or an alert followed by "willEnd".
TEST(LiveSoftwareUpdateComponent, WhatEachResultShowsAndTells)
{
    const auto couldNot = QStringLiteral("Couldn’t Check for Updates");
    const auto unreachable =
        QStringLiteral("Quillfern couldn’t reach its update server. Check your internet connection, then try again.");
    const auto refused =
        QStringLiteral("The update information couldn’t be verified, so nothing was offered. Try again later.");
    struct Case {
        const char* name;
        UpdateFeedSource::Result result;
        bool byHand;
        QStringList calls; // once what is shown has closed
        QString title;
        QString message;
    };
    const Case cases[] = {
        {"update, automatic", FakeUpdateFeedSource::verified(release(43)), false,
         {"willShowUpdate", "offer", "willEnd"}, {}, {}},
        {"update, by hand", FakeUpdateFeedSource::verified(release(43)), true,
         {"willShowUpdate", "offer", "willEnd"}, {}, {}},
        {"same build, automatic", FakeUpdateFeedSource::verified(release(42)), false, {}, {}, {}},
        {"same build, by hand", FakeUpdateFeedSource::verified(release(42)), true,
         {"willShowAlert", "alert", "willEnd"}, QStringLiteral("You’re Up to Date"),
         QStringLiteral("Quillfern 1.4 is the newest version.")},
        {"older build, by hand", FakeUpdateFeedSource::verified(release(7)), true,
         {"willShowAlert", "alert", "willEnd"}, QStringLiteral("You’re Up to Date"),
         QStringLiteral("Quillfern 1.4 is the newest version.")},
        {"unreachable, automatic", FakeUpdateFeedSource::failed(Kind::unreachable), false, {"aborted"}, {}, {}},
        {"unreachable, by hand", FakeUpdateFeedSource::failed(Kind::unreachable), true,
         {"aborted", "willShowAlert", "alert", "willEnd"}, couldNot, unreachable},
        {"refused, automatic", FakeUpdateFeedSource::failed(Kind::refused), false, {"aborted"}, {}, {}},
        {"refused, by hand", FakeUpdateFeedSource::failed(Kind::refused), true,
         {"aborted", "willShowAlert", "alert", "willEnd"}, couldNot, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        if (c.byHand)
            h.preferences.preset(kAutomaticKey, false);
        h.make();
        h.feed->answerAtOnce = c.result;
        h.component->start();
        if (c.byHand)
            h.component->checkForUpdates();
        EXPECT_EQ(h.feed->fetches, 1);
        // Failed checks count too: the unreachable and refused cases also store the current time.
        EXPECT_EQ(h.lastCheck(), h.now()) << "every finished check is recorded";
        if (!h.presenter->offers.empty()) {
            // The offer carries the feed's version, the running version and the feed's notes.
            EXPECT_EQ(h.presenter->offers.front(),
                      (UpdateOffer{QStringLiteral("1.5"), QStringLiteral("1.4"), QStringLiteral("Faster popup.")}));
            EXPECT_FALSE(h.component->canCheckForUpdates()) << "not while the question is open";
            // false is the Not Now answer, which must open nothing.
            h.presenter->answerOffer(false);
        }
        if (!h.presenter->alerts.empty()) {
            EXPECT_EQ(h.presenter->alerts.front().title, c.title);
            EXPECT_EQ(h.presenter->alerts.front().message, c.message);
            EXPECT_FALSE(h.component->canCheckForUpdates()) << "not while the alert is open";
            h.presenter->closeAlert();
        }
        EXPECT_EQ(h.log.calls, c.calls);
        EXPECT_TRUE(h.opened.empty()) << "Not Now opens nothing";
        EXPECT_TRUE(h.component->canCheckForUpdates());
        // Even a check answered inside start() emits false and then true, so the vector is never
        // empty here.
        EXPECT_EQ(h.canCheckChanges.back(), true);
    }
}

// The URL, including its path, query and fragment, must reach openUrl unchanged after
// answerOffer(true).
TEST(LiveSoftwareUpdateComponent, OpenDownloadPageOpensExactlyTheFeedsPage)
{
    Harness h;
    h.make();
    UpdateFeed newer = release(43);
    newer.downloadPage = QUrl(QStringLiteral("https://quillfern.example/releases/1.5.html?from=app#linux"));
    h.feed->answerAtOnce = FakeUpdateFeedSource::verified(newer);
    h.component->start();
    ASSERT_EQ(h.presenter->offers.size(), 1u);
    h.presenter->answerOffer(true);
    EXPECT_EQ(h.opened, std::vector<QUrl>{newer.downloadPage});
    EXPECT_EQ(h.log.calls, (QStringList{"willShowUpdate", "offer", "willEnd"}));
}

TEST(LiveSoftwareUpdateComponent, CanCheckIsFalseWhileACheckRunsAndACheckByHandJoinsIt)
{
    Harness h;
    h.make();
    EXPECT_TRUE(h.component->canCheckForUpdates());
    // With answerAtOnce reset, the fetch from start() stays pending, so canCheckForUpdates is
    // false and has emitted once.
    h.feed->answerAtOnce.reset();
    h.component->start();
    EXPECT_FALSE(h.component->canCheckForUpdates());
    EXPECT_EQ(h.canCheckChanges, std::vector<bool>{false});

    // Both by-hand requests join the running automatic check instead of fetching again, and the
    // joined check then answers like a by-hand one, showing an alert even though the build is not
    // newer.
    h.component->checkForUpdates();
    h.component->checkForUpdates();
    EXPECT_EQ(h.feed->fetches, 1) << "joined, not started again";
    h.feed->answer(FakeUpdateFeedSource::verified(release(42)));
    EXPECT_EQ(h.log.calls, (QStringList{"willShowAlert", "alert"})) << "the joined check answers the person";
    // canCheckForUpdates turns true only once the alert closes, which gives the sequence false,
    // true.
    EXPECT_EQ(h.canCheckChanges, std::vector<bool>{false}) << "still false while the alert is open";
    h.presenter->closeAlert();
    EXPECT_EQ(h.log.calls, (QStringList{"willShowAlert", "alert", "willEnd"}));
    EXPECT_EQ(h.canCheckChanges, (std::vector<bool>{false, true}));

    // The next automatic check is on its own again: it finds nothing and shows nothing.
    h.log.calls.clear();
    h.feed->answerAtOnce = FakeUpdateFeedSource::verified(release(42));
    h.loop.advance(24h);
    EXPECT_EQ(h.feed->fetches, 2);
    EXPECT_TRUE(h.log.calls.isEmpty());
}

TEST(LiveSoftwareUpdateComponent, AScheduledCheckWhileTheQuestionIsOpenWaitsADay)
{
    Harness h;
    h.make();
    h.feed->answerAtOnce = FakeUpdateFeedSource::verified(release(43));
    h.component->start();
    ASSERT_EQ(h.presenter->offers.size(), 1u);

    // While the offer from start() is open, a by-hand request starts no fetch, and the check due
    // at 24 h is skipped.
    h.component->checkForUpdates();
    EXPECT_EQ(h.feed->fetches, 1) << "a request while the question is open starts nothing";
    h.loop.advance(24h);
    EXPECT_EQ(h.feed->fetches, 1) << "the question is still open";
    h.presenter->answerOffer(false);
    // The offer and the joined request share a single "willEnd".
    EXPECT_EQ(h.log.calls, (QStringList{"willShowUpdate", "offer", "willEnd"})) << "one end for both";
    // The question is answered at 24 h; the next check comes a full day later, at 48 h, not at
    // once.
    h.loop.advance(24h - 1s);
    EXPECT_EQ(h.feed->fetches, 1);
    h.loop.advance(1s);
    EXPECT_EQ(h.feed->fetches, 2);
}

TEST(LiveSoftwareUpdateComponent, WithoutUsableSettingsItNeverChecksButAnswersARequest)
{
    Harness h;
    h.make(/*configured=*/false);
    // With an unusable feed nothing is scheduled or fetched, and canCheckForUpdates is false from
    // the start, so it never emits.
    h.component->start();
    EXPECT_FALSE(h.component->canCheckForUpdates());
    EXPECT_EQ(h.loop.liveTimerCount(), 0);
    h.loop.advance(72h);
    EXPECT_EQ(h.feed->fetches, 0);

    // A by-hand request still gets an answer: an alert that no check could be made, with no fetch
    // and no stored last-check time.
    h.component->checkForUpdates();
    EXPECT_EQ(h.feed->fetches, 0);
    ASSERT_EQ(h.presenter->alerts.size(), 1u);
    EXPECT_EQ(h.presenter->alerts.front().title, QStringLiteral("Couldn’t Check for Updates"));
    h.presenter->closeAlert();
    EXPECT_EQ(h.log.calls, (QStringList{"willShowAlert", "alert", "willEnd"})) << "what was lent is given back";
    EXPECT_FALSE(h.lastCheck()) << "no check happened";
    EXPECT_TRUE(h.canCheckChanges.empty());

    h.component->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(h.preferences.boolValue(kAutomaticKey), false) << "the setting is still kept";
}

TEST(LiveSoftwareUpdateComponent, AnswersAfterTheComponentIsGoneAreDropped)
{
    Harness h;
    h.make();
    h.feed->answerAtOnce = FakeUpdateFeedSource::verified(release(43));
    h.component->start();
    // The offer's answer callback is taken out of the presenter and called after the component is
    // destroyed; it must neither open the page nor log "willEnd".
    auto answer = std::exchange(h.presenter->openOffer, {});
    ASSERT_TRUE(answer);
    h.component.reset();
    answer(true);
    EXPECT_TRUE(h.opened.empty());
    EXPECT_EQ(h.log.calls, (QStringList{"willShowUpdate", "offer"}));
}
