/*
 * Checks how AppModel reads, writes and reacts to its settings, using a ModelHarness whose
 * in-memory preference store logs every write and whose fake services stand in for records, login
 * items, hot keys and the event loop. Reads are checked key by key for defaults, type checks and
 * clamps, and must leave the write log empty. Setters are checked to write exactly their key, and
 * some are checked for their side effects on the auto-save countdown, the analyses, the window
 * extraction and the record index. Further tests cover queries on items, selection, prompt queue
 * and cloud state, and the equality rules of small value types. Each case builds its own harness,
 * so presets and writes never carry from one case to the next; h.make() only constructs the model,
 * while h.start() also starts it, which is what arms prompts, countdowns and hot keys.
 */
#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using Value = PreferenceStore::Value;

// A value of the wrong type is not converted; it falls back to the default. For popup-seconds, the
// string "20" and the double 20.0 both read as 10, and only the integer 20 reads as 20. Integers
// out of range are clamped: 0 reads as 3 and 1000 reads as 300.
TEST(AppModelSettings, PreferencesReadWithTheirDefaultsAndClamps)
{
    // Each case holds a key, the stored value (nullopt leaves the key absent), a predicate on the
    // built model, and a text naming the expectation for the failure message.
    struct Case {
        const char* key;
        std::optional<Value> stored;
        std::function<bool(const AppModel&)> holds;
        const char* expectation;
    };
    using S = ScreenshotNaming;
    const QString no = QStringLiteral("NO");
    // For last-duration, only numbers that match a TemporaryDuration are taken, so 900 gives
    // fifteen minutes and -1 gives end of day, while 0 and 7 fall back to five minutes. The naming
    // string is compared with its case, so "Suggested" reads as original.
    const Case cases[] = {
        {"quillfern.menu-bar-enabled", {}, [](auto& m) { return m.menuBarEnabled(); }, "absent: on"},
        {"quillfern.menu-bar-enabled", Value(no), [](auto& m) { return m.menuBarEnabled(); }, "\"NO\" is no Boolean: on"},
        {"quillfern.menu-bar-enabled", Value(false), [](auto& m) { return !m.menuBarEnabled(); }, "false"},
        {"quillfern.popup-thumbnail", {}, [](auto& m) { return m.showPopupThumbnail(); }, "absent: on"},
        {"quillfern.popup-thumbnail", Value(std::int64_t(0)), [](auto& m) { return m.showPopupThumbnail(); }, "0 is no Boolean: on"},
        {"quillfern.popup-thumbnail", Value(false), [](auto& m) { return !m.showPopupThumbnail(); }, "false"},
        {"quillfern.analyze", {}, [](auto& m) { return m.analyzeScreenshots(); }, "absent: on"},
        {"quillfern.analyze", Value(false), [](auto& m) { return !m.analyzeScreenshots(); }, "false"},
        {"quillfern.delete-immediately-command", {}, [](auto& m) { return !m.showsDeleteImmediately(); }, "absent: off"},
        {"quillfern.delete-immediately-command", Value(true), [](auto& m) { return m.showsDeleteImmediately(); }, "true"},
        {"quillfern.delete-immediately-chosen", Value(QStringLiteral("YES")), [](auto& m) { return !m.deletesChosenImmediately(); }, "a string: off"},
        {"quillfern.delete-immediately-chosen", Value(true), [](auto& m) { return m.deletesChosenImmediately(); }, "true"},
        {"quillfern.delete-immediately-expired", Value(true), [](auto& m) { return m.deletesExpiredImmediately(); }, "true"},
        {"quillfern.popup-autosave", {}, [](auto& m) { return !m.popupAutoSaveEnabled(); }, "absent: off"},
        {"quillfern.popup-autosave", Value(true), [](auto& m) { return m.popupAutoSaveEnabled(); }, "true"},
        {"quillfern.popup-seconds", {}, [](auto& m) { return m.popupAutoSaveSeconds() == 10; }, "absent: 10"},
        {"quillfern.popup-seconds", Value(std::int64_t(0)), [](auto& m) { return m.popupAutoSaveSeconds() == 3; }, "0: 3"},
        {"quillfern.popup-seconds", Value(std::int64_t(1000)), [](auto& m) { return m.popupAutoSaveSeconds() == 300; }, "1000: 300"},
        {"quillfern.popup-seconds", Value(QStringLiteral("20")), [](auto& m) { return m.popupAutoSaveSeconds() == 10; }, "\"20\": 10"},
        {"quillfern.popup-seconds", Value(20.0), [](auto& m) { return m.popupAutoSaveSeconds() == 10; }, "a double: 10"},
        {"quillfern.popup-seconds", Value(std::int64_t(20)), [](auto& m) { return m.popupAutoSaveSeconds() == 20; }, "20"},
        {"quillfern.popup-naming", {}, [](auto& m) { return m.screenshotNaming() == S::original; }, "absent: original"},
        {"quillfern.popup-naming", Value(QStringLiteral("suggested")), [](auto& m) { return m.screenshotNaming() == S::suggested; }, "suggested"},
        {"quillfern.popup-naming", Value(QStringLiteral("Suggested")), [](auto& m) { return m.screenshotNaming() == S::original; }, "other case: original"},
        {"quillfern.include-non-capture-images", Value(true), [](auto& m) { return m.includesNonCaptureImages(); }, "true"},
        {"quillfern.last-duration", {}, [](auto& m) { return m.lastTemporaryDuration() == TemporaryDuration::fiveMinutes; }, "absent: 5 min"},
        {"quillfern.last-duration", Value(std::int64_t(0)), [](auto& m) { return m.lastTemporaryDuration() == TemporaryDuration::fiveMinutes; }, "0: 5 min"},
        {"quillfern.last-duration", Value(std::int64_t(7)), [](auto& m) { return m.lastTemporaryDuration() == TemporaryDuration::fiveMinutes; }, "7: 5 min"},
        {"quillfern.last-duration", Value(std::int64_t(-1)), [](auto& m) { return m.lastTemporaryDuration() == TemporaryDuration::endOfDay; }, "-1: end of day"},
        {"quillfern.last-duration", Value(std::int64_t(900)), [](auto& m) { return m.lastTemporaryDuration() == TemporaryDuration::fifteenMinutes; }, "900"},
        {"quillfern.watch-folder-received-screenshot", Value(true), [](auto& m) { return m.watchFolderHasReceivedScreenshot(); }, "true"},
        {"quillfern.dismissed-location-mismatch", {}, [](auto& m) { return !m.dismissedLocationMismatchPath(); }, "absent: none"},
        {"quillfern.dismissed-location-mismatch", Value(QStringLiteral("/x")), [](auto& m) { return m.dismissedLocationMismatchPath() == QStringLiteral("/x"); }, "/x"},
        {"quillfern.welcome-seen", Value(true), [](auto& m) { return m.hasSeenWelcome(); }, "true"},
        {"quillfern.review-shortcut", {}, [](auto& m) { return m.hotKeyShortcut() == HotKeyShortcut::defaultShortcut(); }, "absent: the default"},
    };
    // A new harness for each case, so the preset being tested is the only key in its store.
    for (const Case& c : cases) {
        ModelHarness h;
        if (c.stored)
            h.preferences->preset(QString::fromLatin1(c.key), *c.stored);
        const AppModel& model = h.make();
        EXPECT_TRUE(c.holds(model)) << c.key << ": " << c.expectation;
        // Reading a rejected or clamped value must not write the corrected value back.
        EXPECT_TRUE(h.preferences->writes.empty()) << c.key;
    }
}

TEST(AppModelSettings, ConstructionReadsTheServicesAndWritesNothing)
{
    ModelHarness h;
    // One record goes to the record file, and its bytes are kept so the check below can prove that
    // construction did not rewrite the file.
    const auto id = RecordBuilder::uuid(1);
    h.records.writeRecords({RecordBuilder().id(id).path(QStringLiteral("/shots/a.png"))});
    const QByteArray bytes = h.records.contents();
    // An out-of-range value is preset here, so that construction has something it could be tempted
    // to clamp and write back; the empty write log below shows that it does not.
    h.preferences->preset(QStringLiteral("quillfern.popup-seconds"), std::int64_t(1000));
    h.preferences->preset(QStringLiteral("quillfern.include-non-capture-images"), true);
    // requiresApproval still counts as launching at login, as the status table further down also
    // shows.
    h.loginItems->currentStatus = LoginItemService::Status::requiresApproval;

    const AppModel& model = h.make();

    EXPECT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.loginItemStatus(), LoginItemService::Status::requiresApproval);
    EXPECT_TRUE(model.launchesAtLogin());
    // The include-non-capture preference is passed to the monitor at construction, before any
    // start.
    EXPECT_TRUE(h.monitor->includesNonCapture);
    EXPECT_FALSE(model.recordsReadOnly());
    EXPECT_FALSE(model.backgroundIssue());
    // Nothing outside the process: no preference, no record file, no folder, no watcher, no timer.
    EXPECT_TRUE(h.preferences->writes.empty());
    EXPECT_EQ(h.records.contents(), bytes);
    EXPECT_TRUE(h.records.backups().isEmpty());
    // The login-item status query is the only outside call that construction makes.
    EXPECT_EQ(h.log.calls, QStringList{QStringLiteral("loginItems.status")});
    EXPECT_EQ(h.loop.pendingPostCount(), 0);
    EXPECT_EQ(h.loop.liveTimerCount(), 0);
    // Construction wires all four monitor callbacks, even though no watcher or timer is started
    // yet.
    EXPECT_TRUE(h.monitor->screenshot && h.monitor->arrived && h.monitor->statusChange && h.monitor->removal);
}

TEST(AppModelSettings, ASlotOnWillChangeSeesTheOldValueAndEqualValuesNotify)
{
    ModelHarness h;
    AppModel& model = h.make();
    std::vector<bool> seenBefore;
    // A direct connection runs the slot inside willChange, before the new value is stored, so the
    // slot reads the old value: true on the first call and false on the second.
    QObject::connect(&model, &AppModel::willChange, &model, [&] { seenBefore.push_back(model.menuBarEnabled()); },
                     Qt::DirectConnection);
    int changed = 0;
    QObject::connect(&model, &AppModel::menuBarEnabledChanged, &model, [&] { ++changed; });

    model.setMenuBarEnabled(false);
    // The repeat with an equal value is not short-circuited. It again emits willChange and the
    // changed signal, and it writes the preference a second time.
    model.setMenuBarEnabled(false);

    EXPECT_EQ(seenBefore, (std::vector<bool>{true, false}));
    EXPECT_EQ(changed, 2);
    const QString key = QStringLiteral("quillfern.menu-bar-enabled");
    EXPECT_EQ(h.preferences->writes,
              (std::vector<MemoryPreferenceStore::Write>{{key, Value(false)}, {key, Value(false)}}));
}

TEST(AppModelSettings, SettersWriteTheirPreference)
{
    struct Case {
        std::function<void(AppModel&)> set;
        const char* key;
        Value written;
    };
    // Each setter writes exactly one entry under its key. The seconds setter writes the clamped
    // value, so 2 is written as 3.
    const Case cases[] = {
        {[](AppModel& m) { m.setShowPopupThumbnail(false); }, "quillfern.popup-thumbnail", Value(false)},
        {[](AppModel& m) { m.setAnalyzeScreenshots(false); }, "quillfern.analyze", Value(false)},
        {[](AppModel& m) { m.setShowsDeleteImmediately(true); }, "quillfern.delete-immediately-command", Value(true)},
        {[](AppModel& m) { m.setDeletesChosenImmediately(true); }, "quillfern.delete-immediately-chosen", Value(true)},
        {[](AppModel& m) { m.setDeletesExpiredImmediately(true); }, "quillfern.delete-immediately-expired", Value(true)},
        {[](AppModel& m) { m.setPopupAutoSaveEnabled(true); }, "quillfern.popup-autosave", Value(true)},
        {[](AppModel& m) { m.setPopupAutoSaveSeconds(2); }, "quillfern.popup-seconds", Value(std::int64_t(3))},
        {[](AppModel& m) { m.setScreenshotNaming(ScreenshotNaming::suggested); }, "quillfern.popup-naming",
         Value(QStringLiteral("suggested"))},
        {[](AppModel& m) { m.setIncludesNonCaptureImages(true); }, "quillfern.include-non-capture-images", Value(true)},
        {[](AppModel& m) { m.markWelcomeSeen(); }, "quillfern.welcome-seen", Value(true)},
    };
    // A fresh harness per case, so the write log holds only this setter's write.
    for (const Case& c : cases) {
        ModelHarness h;
        AppModel& model = h.make();
        c.set(model);
        EXPECT_EQ(h.preferences->writes,
                  (std::vector<MemoryPreferenceStore::Write>{{QString::fromLatin1(c.key), c.written}}))
            << c.key;
    }
}

TEST(AppModelSettings, SecondsOutOfRangeAreStoredClampedAndReArmTheCountdownOnce)
{
    ModelHarness h;
    const auto id = RecordBuilder::uuid(1);
    h.records.writeRecords({RecordBuilder().id(id)});
    h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
    // Starting with auto-save preset on makes the single record the current prompt, with a
    // countdown of the default 10 seconds.
    AppModel& model = h.start();
    ASSERT_EQ(model.currentPromptID(), id);
    h.loop.advance(2s);
    // After 2 seconds the countdown is below 9, which shows that time has run. The exact 300
    // checked later must therefore come from a fresh countdown, not from the old one carrying on.
    ASSERT_LT(*model.popupAutoSaveScheduler().remaining(id), 9.0);
    std::vector<int> seenOnChange;
    QObject::connect(&model, &AppModel::popupAutoSaveSecondsChanged, &model,
                     [&] { seenOnChange.push_back(model.popupAutoSaveSeconds()); });

    // 500 is clamped to 300 before anything is published. Two change notifications arrive, both
    // already reading 300, and a single write of 300 is made.
    model.setPopupAutoSaveSeconds(500);

    EXPECT_EQ(model.popupAutoSaveSeconds(), 300);
    // Nobody hears of 500.
    EXPECT_EQ(seenOnChange, (std::vector<int>{300, 300}));
    EXPECT_EQ(h.preferences->writes, (std::vector<MemoryPreferenceStore::Write>{
                                         {QStringLiteral("quillfern.popup-seconds"), Value(std::int64_t(300))}}));
    // The countdown is re-armed at the full clamped length; the 2 seconds already spent are not
    // carried over.
    EXPECT_EQ(model.popupAutoSaveScheduler().remaining(id), 300.0);
}

TEST(AppModelSettings, TurningAutoDismissOffDropsTheCountdown)
{
    ModelHarness h;
    const auto id = RecordBuilder::uuid(1);
    h.records.writeRecords({RecordBuilder().id(id)});
    h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
    AppModel& model = h.start();
    ASSERT_TRUE(model.popupAutoSaveScheduler().remaining(id));

    // Turning auto-save off removes the countdown entirely (remaining gives nullopt). Turning it
    // back on starts a new countdown at the full 10 seconds.
    model.setPopupAutoSaveEnabled(false);
    EXPECT_FALSE(model.popupAutoSaveScheduler().remaining(id));
    model.setPopupAutoSaveEnabled(true);
    EXPECT_EQ(model.popupAutoSaveScheduler().remaining(id), 10.0);
}

TEST(AppModelSettings, TurningAnalysisOffEndsEveryAnalysisAtOnce)
{
    ModelHarness h;
    h.records.writeRecords({RecordBuilder().id(RecordBuilder::uuid(1)), RecordBuilder().id(RecordBuilder::uuid(2)),
                            RecordBuilder().id(RecordBuilder::uuid(3))});
    // Started, and left before the analyses take their first step.
    AppModel& model = h.make();
    model.start();
    // Reconciling puts each of the three records into analysis. The loop is not advanced after
    // that, so no analysis has taken a step yet.
    h.finishReconcile();
    ASSERT_EQ(model.analyzingIDs().size(), 3);
    ASSERT_EQ(model.analysisTasks().size(), 3);

    // Turning analysis off empties the analyzing set, the tasks, the generations and the OCR tasks
    // all at once.
    model.setAnalyzeScreenshots(false);

    EXPECT_TRUE(model.analyzingIDs().isEmpty());
    EXPECT_TRUE(model.analysisTasks().isEmpty());
    EXPECT_TRUE(model.analysisGenerations().isEmpty());
    EXPECT_TRUE(model.ocrTasks().isEmpty());
}

TEST(AppModelSettings, CancellingOneAnalysisLeavesTheOthers)
{
    ModelHarness h;
    const auto first = RecordBuilder::uuid(1);
    const auto second = RecordBuilder::uuid(2);
    h.records.writeRecords({RecordBuilder().id(first), RecordBuilder().id(second)});
    AppModel& model = h.make();
    model.start();
    h.finishReconcile();

    // Cancelling one id removes it from the analyzing set, the tasks and the generations, and
    // leaves the other id's entries in place.
    model.cancelAnalysis(first);

    EXPECT_EQ(model.analyzingIDs(), QSet<QUuid>{second});
    EXPECT_EQ(model.analysisTasks().keys(), QList<QUuid>{second});
    EXPECT_EQ(model.analysisGenerations().keys(), QList<QUuid>{second});
}

TEST(AppModelSettings, WatchFolderKeepsItsPathsAndDropsTheRecordIndex)
{
    ModelHarness h;
    AppModel& model = h.make();
    const QString folder = h.records.folder();
    // A symbolic link inside the records folder, so the standardized path and the canonical path
    // can differ.
    ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral("/link")));

    // The path folder/link/./x/.. is standardized to folder/link, which drops the dot segments but
    // keeps the link. The canonical path resolves the link to the folder itself. Changing the
    // watch folder also drops the cached record index.
    model.openWatchFolder(QUrl::fromLocalFile(folder + QStringLiteral("/link/./x/..")));
    ASSERT_TRUE(model.watchFolderPaths());
    EXPECT_EQ(model.watchFolderPaths()->standardized, folder + QStringLiteral("/link"));
    EXPECT_EQ(model.watchFolderPaths()->canonical, QFileInfo(folder).canonicalFilePath());
    EXPECT_FALSE(model.hasRecordIndexCache());

    model.openWatchFolder(std::nullopt);
    EXPECT_FALSE(model.watchFolderPaths());
}

TEST(AppModelSettings, ThumbnailOffShowsTheWholeScreenshotAgain)
{
    ModelHarness h;
    AppModel& model = h.make();
    model.setPromptWindowExtraction(
        PromptWindowExtraction{RecordBuilder::uuid(1), PromptWindowExtraction::Phase::extracted({1, 2, 3, 4})});
    int extractionChanged = 0;
    QObject::connect(&model, &AppModel::promptWindowExtractionChanged, &model, [&] { ++extractionChanged; });

    // Turning the thumbnail off clears an existing extraction and emits the change signal once.
    model.setShowPopupThumbnail(false);
    EXPECT_FALSE(model.promptWindowExtraction());
    EXPECT_EQ(extractionChanged, 1);

    // With no extraction nothing more is published.
    model.clearWindowExtraction();
    EXPECT_EQ(extractionChanged, 1);
}

TEST(AppModelSettings, Queries)
{
    ModelHarness h;
    const auto a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2), c = RecordBuilder::uuid(3);
    h.records.writeRecords({RecordBuilder().id(a), RecordBuilder().id(b), RecordBuilder().id(c)});
    AppModel& model = h.make();

    std::vector<QUuid> matched;
    // The results follow the model's item order (a, then c), not the order of the argument, and an
    // id with no item is ignored.
    for (const ScreenshotItem& item : model.itemsMatching({c, a, RecordBuilder::uuid(9)}))
        matched.push_back(item.id);
    EXPECT_EQ(matched, (std::vector<QUuid>{a, c}));
    EXPECT_TRUE(model.itemsMatching({}).empty());

    EXPECT_FALSE(model.selectedItemID());
    model.setSelectedItemID(b);
    EXPECT_EQ(model.selectedItemIDs(), QSet<QUuid>{b});
    EXPECT_EQ(model.selectedItem()->id, b);
    model.setSelectedItemIDs({a, b});
    // The single selected id is set only when exactly one id is selected. With two selected ids,
    // or with an id that has no item, selectedItem gives nothing.
    EXPECT_FALSE(model.selectedItemID());
    EXPECT_FALSE(model.selectedItem());
    model.setSelectedItemID(RecordBuilder::uuid(9));
    EXPECT_FALSE(model.selectedItem());
    model.setSelectedItemID(std::nullopt);
    EXPECT_TRUE(model.selectedItemIDs().isEmpty());

    EXPECT_FALSE(model.pendingPromptCount());
    EXPECT_FALSE(model.currentPromptID());
    model.setPromptQueue({b, a});
    EXPECT_EQ(model.pendingPromptCount(), 2);
    // The current prompt is the head of the queue, and the pending count is the length of the
    // queue.
    EXPECT_EQ(model.currentPromptID(), b);
}

TEST(AppModelSettings, CloudStateDecidesWhatCanBeDownloaded)
{
    struct Case {
        bool dataless;
        bool ubiquitous;
        bool unavailable;
        bool evicted;
        bool inCloud;
        bool available;
        bool canDownload;
    };
    // Reading across the rows: a dataless file is marked evicted; the iCloud mark needs a file
    // that is both dataless and ubiquitous, so a ubiquitous file that is not dataless does not get
    // it; availability holds only in the rows where the file is not dataless; a download is
    // offered only when the file is evicted, in iCloud and not marked unavailable (row four, but
    // not row five).
    const Case cases[] = {
        {false, false, false, false, false, true, false},
        {false, true, false, false, false, true, false},
        {true, false, false, true, false, false, false},
        {true, true, false, true, true, false, true},
        {true, true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        ModelHarness h;
        const auto id = RecordBuilder::uuid(1);
        const QUrl url = h.file(QStringLiteral("a.png"));
        if (c.dataless)
            h.datalessFiles.insert(url);
        if (c.ubiquitous)
            h.ubiquitousFiles.insert(url);
        AppModel& model = h.make();
        // Marks left from before are replaced.
        model.setEvictedItemIDs({id});
        model.setICloudItemIDs({id});
        if (c.unavailable)
            model.setUnavailableItemIDs({id});

        model.updateCloudState(id, url);

        EXPECT_EQ(model.evictedItemIDs().contains(id), c.evicted) << c.dataless << c.ubiquitous;
        EXPECT_EQ(model.iCloudItemIDs().contains(id), c.inCloud) << c.dataless << c.ubiquitous;
        EXPECT_EQ(model.isAvailable(id), c.available) << c.dataless << c.ubiquitous << c.unavailable;
        EXPECT_EQ(model.canDownload(id), c.canDownload) << c.dataless << c.ubiquitous << c.unavailable;
    }
}

TEST(AppModelSettings, AnalysisAvailabilityAndLoginItemQueries)
{
    ModelHarness h;
    AppModel& model = h.make();
    EXPECT_EQ(model.analysisAvailability(), AnalysisAvailability::enabled);
    model.setIntelligenceUnavailability(
        AnalysisError::unavailable(AnalysisError::Unavailability::appleIntelligenceNotEnabled));
    EXPECT_EQ(model.analysisAvailability(), AnalysisAvailability::unavailable);
    model.setAnalyzeScreenshots(false);
    // Turning analysis off gives turnedOff even while an unavailability reason is still set, so
    // the switch takes precedence.
    EXPECT_EQ(model.analysisAvailability(), AnalysisAvailability::turnedOff);

    using Status = LoginItemService::Status;
    // Only enabled and requiresApproval count as launching at login.
    const std::pair<Status, bool> statuses[] = {
        {Status::notRegistered, false}, {Status::enabled, true}, {Status::requiresApproval, true}, {Status::notFound, false}};
    for (const auto& [status, launches] : statuses) {
        model.setLoginItemStatus(status);
        EXPECT_EQ(model.launchesAtLogin(), launches) << int(status);
    }

    EXPECT_FALSE(model.isWatching());
    model.setWatchFolderURL(h.file(QStringLiteral("Shots")));
    // A watch folder URL alone is not enough; isWatching also needs the watcher's status to be
    // watching.
    EXPECT_FALSE(model.isWatching());
    model.setWatcherStatus(WatcherStatus::watching);
    EXPECT_TRUE(model.isWatching());
}

TEST(AppModelValues, ErrorsIssuesAndPhasesCompareAsTheyShould)
{
    const ScopedError first = ScopedError::make(QStringLiteral("Title"), QStringLiteral("Message."));
    const ScopedError second = ScopedError::make(QStringLiteral("Title"), QStringLiteral("Message."));
    // Each make() call creates a distinct error, even with the same title and message, while a
    // copy compares equal to its source.
    EXPECT_NE(first, second);
    EXPECT_EQ(first, ScopedError(first));

    EXPECT_EQ(BackgroundIssue::expiredScreenshotsNotTrashed(2), BackgroundIssue::expiredScreenshotsNotTrashed(2));
    EXPECT_NE(BackgroundIssue::expiredScreenshotsNotTrashed(2), BackgroundIssue::expiredScreenshotsNotTrashed(3));
    EXPECT_NE(BackgroundIssue::recordsNotSaved(), BackgroundIssue::recordsReadOnly());

    using Phase = PromptWindowExtraction::Phase;
    EXPECT_EQ(Phase::detecting(), Phase::detecting());
    EXPECT_NE(Phase::detecting(), Phase::extracted({0, 0, 10, 10}));
    EXPECT_EQ(Phase::extracted({0, 0, 10, 10}), Phase::extracted({0, 0, 10, 10}));
    // QRectF's own == would take these as equal.
    ASSERT_TRUE(QRectF(0, 0, 10, 10) == QRectF(0, 0, 10, 10 + 1e-13));
    // Extracted phases compare their rectangles exactly, so a difference of 1e-13 makes them
    // unequal.
    EXPECT_NE(Phase::extracted({0, 0, 10, 10}), Phase::extracted({0, 0, 10, 10 + 1e-13}));
    const PromptWindowExtraction extraction{RecordBuilder::uuid(1), Phase::detecting()};
    // Extractions compare their ids too, so the same phase with a different id is unequal.
    EXPECT_NE(extraction, (PromptWindowExtraction{RecordBuilder::uuid(2), Phase::detecting()}));
}

TEST(AppModelValues, BackgroundIssueMessages)
{
    EXPECT_EQ(BackgroundIssue::expiredScreenshotsNotTrashed(1).message(),
              QStringLiteral("1 expired screenshot couldn’t be moved to Trash. Quillfern will try again."));
    // The message agrees in number with the count: "screenshot" for 1 and "screenshots" for 3.
    EXPECT_EQ(BackgroundIssue::expiredScreenshotsNotTrashed(3).message(),
              QStringLiteral("3 expired screenshots couldn’t be moved to Trash. Quillfern will try again."));
    EXPECT_EQ(BackgroundIssue::recordsNotSaved().message(),
              QStringLiteral("Quillfern couldn’t save its screenshot list. Recent changes may be lost when Quillfern quits."));
    for (const BackgroundIssue& issue : {BackgroundIssue::automaticRenameFailed(), BackgroundIssue::automaticExtractionFailed(),
                                         BackgroundIssue::recordsReadOnly()})
        EXPECT_FALSE(issue.message().isEmpty());
}

TEST(AppModelValues, QueuedReconcileRequestsMerge)
{
    struct Case {
        std::optional<QSet<QUuid>> queued;
        std::optional<QSet<QUuid>> later;
        std::optional<QSet<QUuid>> merged;
    };
    const QUuid a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2);
    // Merged ids are the union of the two sets. A nullopt on either side is kept as nullopt, so it
    // absorbs any set.
    const Case cases[] = {
        {QSet<QUuid>{a}, QSet<QUuid>{b}, QSet<QUuid>{a, b}},
        {std::nullopt, QSet<QUuid>{b}, std::nullopt},
        {QSet<QUuid>{a}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<int> ran;
        ReconcileRequest queued{c.queued, false, true, {[&] { ran.push_back(1); }}};
        queued.merge(ReconcileRequest{c.later, true, false, {[&] { ran.push_back(2); }}});
        EXPECT_EQ(queued.ids, c.merged);
        // Each flag ends up true because one side or the other sets it.
        EXPECT_TRUE(queued.polite);
        EXPECT_TRUE(queued.dropsUnavailableFromQueue);
        for (const auto& completion : queued.completions)
            completion();
        // Completions from both requests are kept, in order: the queued request's completions
        // first, then the later one's.
        EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    }
}

} // namespace
} // namespace quillfern
