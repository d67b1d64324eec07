// The popup countdown's pause test and what a countdown that ran out does.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "records/OperationError.h"
#include "services/LiveFileOperations.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordFileWrites.h"
#include "support/ScreenshotFolder.h"
#include "support/SpawnInto.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::RecordFileWrites;
using State = ScreenshotItem::State;

// Record `a` is created at Date{1} and `b` at Date{2}, and every scene below expects the popup
// queue in that order, so `a` is the shown record and `b` the waiting one.
const QUuid a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2);

// A started model over a real folder in which `a` is shown in the popup and `b` waits behind it.
struct CountdownScene {
    // Each scene gets a fresh harness and folder. The presets turn auto-save on with a ten-second
    // countdown, which the timing test below counts against.
    CountdownScene()
    {
        // The folder must exist before started() writes a.png and b.png into it, and before the
        // watch folder store is pointed at it.
        EXPECT_TRUE(QDir().mkpath(folder.toLocalFile()));
        h.watchFolderStore->folder = folder;
        // The rename first checks that the file is the record's own.
        h.fileIdentity = &FileIdentity::fromUrl;
        h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
        h.preferences->preset(QStringLiteral("quillfern.popup-seconds"), std::int64_t(10));
        // Moves go through to the disk, so a taken name is really taken.
        h.fileOperations->onMove = [](const QUrl& source, const QUrl& destination) {
            LiveFileOperations().moveItem(source, destination);
        };
    }
    // Writes both image files, then both records, and starts the model. `shape` lets a case add
    // fields to `a`'s record before the records are written and the model starts.
    AppModel& started(const std::function<void(RecordBuilder&)>& shape = {})
    {
        writeAll(shot(QStringLiteral("a.png")).toLocalFile(), "a");
        writeAll(shot(QStringLiteral("b.png")).toLocalFile(), "b");
        RecordBuilder first = RecordBuilder().id(a).url(shot(QStringLiteral("a.png"))).createdAt(Date{1});
        if (shape)
            shape(first);
        h.records.writeRecords({first, RecordBuilder().id(b).url(shot(QStringLiteral("b.png"))).createdAt(Date{2})});
        AppModel& model = h.start();
        // EXPECT rather than ASSERT, so a broken queue order is reported and the model is still
        // returned to the caller.
        EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{a, b}));
        return model;
    }
    QUrl shot(const QString& name) const { return QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + name); }
    // Precondition: `id` must still be in the model, since the index from indexOfItem is
    // dereferenced without a check.
    ScreenshotItem record(const QUuid& id) const { return h.model->items()[*h.model->indexOfItem(id)]; }
    // Lists only plain files, sorted by name, so the contains() checks never match a directory.
    QStringList filesInFolder() const { return QDir(folder.toLocalFile()).entryList(QDir::Files, QDir::Name); }

    // `h` is declared before `folder` and so is constructed first; `folder` is initialized from
    // h.file(), and swapping the two would call into a harness not yet built.
    ModelHarness h;
    const QUrl folder = h.file(QStringLiteral("Shots"));
};

// Each case arranges one kind of activity on a target record and states whether the countdown
// pauses when that target is the shown record and when it is the waiting one. Every case runs both
// ways.
TEST(AppModelCountdown, PauseRulesHoldAnyCountdownForWorkInProgressAndTheShownOneWhileInUse)
{
    struct Case {
        const char* name;
        std::function<void(AppModel&, ModelHarness&, const QUuid& target)> arrange;
        bool pausesShown;
        bool pausesWaiting;
    };
    const Case cases[] = {
        {"nothing going on", [](AppModel&, ModelHarness&, const QUuid&) {}, false, false},
        {"in the crop editor", [](AppModel& m, ModelHarness&, const QUuid& t) { ModelHarness::protectedItems(m).insert(t); },
         true, true},
        {"name edited", [](AppModel& m, ModelHarness&, const QUuid& t) { m.setPromptNameEdit(PromptNameEdit{t, "x", true, false}); },
         true, true},
        {"name field focused",
         [](AppModel& m, ModelHarness&, const QUuid& t) { m.setPromptNameEdit(PromptNameEdit{t, "", false, true}); }, true,
         true},
        {"name field untouched",
         [](AppModel& m, ModelHarness&, const QUuid& t) { m.setPromptNameEdit(PromptNameEdit{t, "a", false, false}); },
         false, false},
        {"window being detected",
         [](AppModel& m, ModelHarness&, const QUuid& t) {
             // A scan still running holds the countdown; the extracted case below shows that a
             // finished result holds nothing.
             m.setPromptWindowExtraction(PromptWindowExtraction{t, PromptWindowExtraction::Phase::detecting()});
         },
         true, true},
        {"window extracted",
         [](AppModel& m, ModelHarness&, const QUuid& t) {
             m.setPromptWindowExtraction(
                 PromptWindowExtraction{t, PromptWindowExtraction::Phase::extracted(QRectF(0, 0, 10, 10))});
         },
         false, false},
        // Engagement and the popup's error concern only the screenshot the popup shows.
        {"pointer over the card", [](AppModel&, ModelHarness& h, const QUuid&) { h.presenter->userEngaged = true; }, true,
         false},
        {"popup shows an error",
         [](AppModel& m, ModelHarness&, const QUuid&) { m.setPromptError(ScopedError::make("Title", "Message.")); }, true,
         false},
    };
    for (const Case& c : cases) {
        for (const bool targetsShown : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (targetsShown ? ", shown record" : ", waiting record"));
            // A fresh harness for each run, so no arrangement from an earlier case leaks into the
            // next.
            ModelHarness h;
            h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
            // Unlike CountdownScene, these records carry no file URL; only model state is arranged
            // here.
            h.records.writeRecords({RecordBuilder().id(a).createdAt(Date{1}), RecordBuilder().id(b).createdAt(Date{2})});
            AppModel& model = h.start();
            // ASSERT ends this run if `a` is not shown, since every expectation below assumes `a`
            // is the shown record.
            ASSERT_EQ(model.currentPromptID(), a);
            const QUuid target = targetsShown ? a : b;
            const QUuid other = targetsShown ? b : a;
            c.arrange(model, h, target);

            // For example, "pointer over the card" aimed at `b` expects false, because
            // pausesWaiting is false for engagement.
            const bool expected = targetsShown ? c.pausesShown : c.pausesWaiting;
            EXPECT_EQ(model.isCountdownPaused(target), expected);
            // Another record's edit, scan or protection never holds this one; engagement and the
            // error hold only the shown one.
            const bool otherExpected = other == a && (c.pausesShown && !c.pausesWaiting);
            EXPECT_EQ(model.isCountdownPaused(other), otherExpected);
        }
    }
}

// countdownPauseTest returns a callable that holds only a QPointer to the model. Once the model is
// destroyed, the pointer reads null and the callable reports every id as paused.
TEST(AppModelCountdown, AModelThatIsGoneHoldsEveryCountdown)
{
    CountdownScene t;
    ModelHarness& h = t.h;
    AppModel& model = t.started();
    const auto pauseTest = AppModel::countdownPauseTest(QPointer<AppModel>(&model));
    EXPECT_FALSE(pauseTest(a));
    // Destroying the model nulls the QPointer, as QPointer does for any deleted QObject.
    h.model.reset();
    EXPECT_TRUE(pauseTest(a));
    EXPECT_TRUE(pauseTest(b));
}

// Worked with the ten-second preset: 4 s running, 60 s held, then 5.75 s running gives 9.75 s
// counted, so `a` is still pending. 0.5 s more makes 10.25 s, past the deadline, so `a` is kept
// and `b` moves up.
TEST(AppModelCountdown, TheCountdownKeepsTheShownScreenshotAfterItsTimeNotCountingPausedTime)
{
    CountdownScene t;
    ModelHarness& h = t.h;
    AppModel& model = t.started();
    h.loop.advance(4s);
    // The person hovers over the card for a minute: the countdown holds.
    h.presenter->userEngaged = true;
    h.loop.advance(60s);
    h.presenter->userEngaged = false;
    h.loop.advance(5750ms);
    EXPECT_EQ(t.record(a).state, State::pending);

    h.loop.advance(500ms);
    EXPECT_EQ(t.record(a).state, State::permanent);
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{b});
    // The presenter now shows `b`, whose own countdown has only begun, so it is still pending.
    EXPECT_EQ(h.presenter->visibleID, b);
    EXPECT_EQ(t.record(b).state, State::pending);
}

// Each case sets a naming preference and a suggestion, fires the timeout for `a`, then checks
// where the file ends up, its bookmark, the record writes and the background issue.
TEST(AppModelCountdown, TheTimeoutKeepsTheScreenshotWithTheNameItsSettingsGive)
{
    struct Case {
        const char* name;
        ScreenshotNaming naming;
        std::optional<QString> suggestion;
        bool described;
        // Run before the timeout, with the folder at hand.
        std::function<void(CountdownScene&)> arrange;
        QString fileAfter;
        std::optional<BackgroundIssue> issue;
    };
    // Builds an arrange step that replaces the move hook, so every move in that case throws
    // `error` and never reaches the disk.
    const auto throwing = [](auto error) {
        return [error](CountdownScene& t) {
            t.h.fileOperations->onMove = [error](const QUrl&, const QUrl&) { throw error; };
        };
    };
    // Traced: "name taken" writes Shot.png first, so the suggestion "Shot" becomes "Shot (1).png".
    // The table expects the suggestion only with the naming preference at suggested and an image
    // description present; otherwise a.png stays.
    const Case cases[] = {
        {"suggested name, described", ScreenshotNaming::suggested, "Receipt", true, {}, "Receipt.png", std::nullopt},
        {"suggested name, not described yet", ScreenshotNaming::suggested, "Receipt", false, {}, "a.png", std::nullopt},
        {"original name", ScreenshotNaming::original, "Receipt", true, {}, "a.png", std::nullopt},
        {"no suggestion", ScreenshotNaming::suggested, std::nullopt, true, {}, "a.png", std::nullopt},
        {"name taken", ScreenshotNaming::suggested, "Shot", true,
         [](CountdownScene& t) { writeAll(t.shot(QStringLiteral("Shot.png")).toLocalFile(), "other"); },
         "Shot (1).png", std::nullopt},
        // The model's suggestion is text from outside: it never leads out of the folder.
        {"suggestion with a path", ScreenshotNaming::suggested, "../../etc/passwd", true, {}, "etc passwd.png",
         std::nullopt},
        {"suggestion of periods only", ScreenshotNaming::suggested, "....", true, {}, "a.png", std::nullopt},
        {"move refused", ScreenshotNaming::suggested, "Receipt", true, throwing(FileSystemError{EACCES, "x"}), "a.png",
         BackgroundIssue::automaticRenameFailed()},
        {"every name taken", ScreenshotNaming::suggested, "Receipt", true, throwing(OperationError::destinationExists),
         "a.png", BackgroundIssue::automaticRenameFailed()},
        {"file vanished", ScreenshotNaming::suggested, "Receipt", true,
         [](CountdownScene& t) { QFile::remove(t.shot(QStringLiteral("a.png")).toLocalFile()); }, "",
         BackgroundIssue::automaticRenameFailed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountdownScene t;
        t.h.preferences->preset(QStringLiteral("quillfern.popup-naming"), rawValue(c.naming));
        AppModel& model = t.started([&](RecordBuilder& r) {
            if (c.suggestion)
                r.suggestedName(*c.suggestion);
            if (c.described)
                r.imageDescription(QStringLiteral("A receipt."));
        });
        const ScreenshotItem before = t.record(a);
        // A far-future expiration is put into the scheduler so the test can see the timeout take
        // it out again.
        model.expirationScheduler().expirations.insert(a, Date{1e10});
        // arrange runs after the model has started, so a file it writes (Shot.png) or removes
        // (a.png) is met only by the rename.
        if (c.arrange)
            c.arrange(t);
        // Counting starts here, so only writes caused by the timeout are counted.
        RecordFileWrites writes(t.h.recordPath);

        // Called directly rather than by advancing the clock, so the test chooses exactly when the
        // timeout runs.
        model.handlePromptTimeout(a);
        // Decided at once and written; the rename runs on a worker and writes what it changed.
        EXPECT_EQ(t.record(a).state, State::permanent);
        EXPECT_EQ(writes.count(), 1);
        // settle() lets the worker's rename finish and its own record write land.
        t.h.settle();

        const ScreenshotItem after = t.record(a);
        // On a failure the record keeps its old URL. For example, "file vanished" expects the
        // a.png URL, and its empty fileAfter skips the folder check below.
        const QUrl expectedURL = c.issue ? before.url : t.shot(c.fileAfter);
        EXPECT_EQ(after.url, expectedURL);
        if (!c.fileAfter.isEmpty()) {
            EXPECT_TRUE(t.filesInFolder().contains(c.fileAfter));
        }
        // A new place gets a bookmark of its own; otherwise the old one stays.
        EXPECT_EQ(after.fileBookmark, after.url == before.url ? before.fileBookmark
                                                              : FakeSecurityScopeAccess::bookmarkOf(after.url));
        EXPECT_EQ(model.backgroundIssue(), c.issue);
        EXPECT_EQ(after.state, State::permanent);
        EXPECT_FALSE(after.expiresAt);
        EXPECT_FALSE(model.expirationScheduler().expirations.contains(a));
        EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{b});
        EXPECT_EQ(t.h.presenter->visibleID, b);
        // Worked: "suggested name, described" renames to Receipt.png and expects 2 writes;
        // "original name" keeps a.png and expects only the first.
        EXPECT_EQ(writes.count(), after.url == before.url ? 1 : 2);
        EXPECT_FALSE(model.promptError()) << "nothing is shown in the popup";
    }
}

// A window shown extracted when the countdown runs out is what the screenshot becomes: the file
// holds only the window, saved before the suggested name is given, the original in the Trash.
// When the window can't be saved the screenshot stays whole and the Inbox says so.
TEST(AppModelCountdown, TheTimeoutSavesTheShownWindowBeforeNamingTheScreenshot)
{
    // trashRefuses and renameRefused choose which of the two file steps fails. sizeAfter tells the
    // saved window (200×100) from the untouched screenshot, which the pixel check below relies on.
    struct Case {
        const char* name;
        bool trashRefuses;
        bool renameRefused;
        QString fileAfter;
        QSize sizeAfter;
        std::optional<BackgroundIssue> issue;
    };
    const Case cases[] = {
        {"the window saved", false, false, QStringLiteral("Receipt.png"), QSize(200, 100), std::nullopt},
        {"the Trash refuses the original", true, false, QStringLiteral("Receipt.png"), QSize(320, 200),
         BackgroundIssue::automaticExtractionFailed()},
        // Both failed: the window is the one the Inbox tells of.
        {"neither saved nor renamed", true, true, QStringLiteral("Shot.png"), QSize(320, 200),
         BackgroundIssue::automaticExtractionFailed()},
        {"saved, not renamed", false, true, QStringLiteral("Shot.png"), QSize(200, 100),
         BackgroundIssue::automaticRenameFailed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and harness per case. trashNames() is a static call not tied to this
        // folder, so its count is taken before the timeout and compared after.
        testing::ScreenshotFolder folder;
        ModelHarness h;
        const QUrl shot = folder.write(QStringLiteral("Shot.png"), testing::ScreenshotFolder::screenWithWindow());
        // The record carries the file's real identity, an image description and a suggested name,
        // so the naming step that follows the save gives Receipt.png.
        h.records.writeRecords({RecordBuilder().id(a).url(shot).fileIdentity(*FileIdentity::fromUrl(shot))
                                    .imageDescription(QStringLiteral("A receipt.")).suggestedName(QStringLiteral("Receipt"))});
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
        h.preferences->preset(QStringLiteral("quillfern.popup-seconds"), std::int64_t(10));
        h.preferences->preset(QStringLiteral("quillfern.popup-naming"), rawValue(ScreenshotNaming::suggested));
        // With trashRefuses the hook throws EPERM for the original; otherwise it sends the
        // original to the real Trash through LiveFileOperations.
        h.fileOperations->onTrash = [&c](const QUrl& url) -> std::optional<QUrl> {
            if (c.trashRefuses)
                throw FileSystemError{EPERM, url.toLocalFile()};
            return LiveFileOperations().trashItem(url);
        };
        // Only the rename is refused; the saved window still takes the screenshot's place.
        h.fileOperations->onMove = [&c](const QUrl& from, const QUrl& to) {
            // The saved window is moved in from a file with this prefix; every other move is the
            // naming step, and only that kind is refused.
            if (c.renameRefused && !from.fileName().startsWith(QStringLiteral(".quillfern-replacing-")))
                throw FileSystemError{EACCES, to.toLocalFile()};
            LiveFileOperations().moveItem(from, to);
        };
        // The harness's dependencies are copied and two of them replaced, and h.make() builds the
        // model from them before start().
        AppModelDependencies d = h.dependencies();
        d.fileIdentity = &FileIdentity::fromUrl;
        // The scan ignores its stop token and always reports one fully drawn window at
        // windowInScreen(), over the image read from the file.
        d.scanWindows = [](const QUrl& url, std::stop_token) {
            ImageOperations::DetectedWindow window;
            window.frame = testing::ScreenshotFolder::windowInScreen();
            window.isFullyDrawn = true;
            return ImageOperations::WindowScan{QImage(url.toLocalFile()), {window}};
        };
        h.make(std::move(d));
        AppModel& model = h.start();
        ASSERT_EQ(model.currentPromptID(), a);
        std::optional<std::optional<PromptPreviewNotice>> notice;
        // Turning extraction on runs as a task on the loop; settle() lets it scan and show the
        // window.
        testing::spawnInto(h.loop, model.setWindowExtraction(true), &notice);
        h.settle();
        ASSERT_TRUE(model.promptWindowExtraction());
        // The crop shown must be the detected frame, since that region is what the timeout saves.
        ASSERT_EQ(model.promptWindowExtraction()->phase.crop(), testing::ScreenshotFolder::windowInScreen());
        const QStringList trashBefore = testing::ScreenshotFolder::trashNames();

        // 11 s passes the ten-second countdown, so here the timeout fires through the clock rather
        // than a direct call.
        h.loop.advance(11s);
        h.settle();

        const ScreenshotItem after = model.items()[*model.indexOfItem(a)];
        EXPECT_EQ(after.url, folder.url(c.fileAfter));
        EXPECT_EQ(after.state, State::permanent);
        EXPECT_FALSE(after.expiresAt);
        // Exactly one file is left, so no temporary replacement file survives, even when the
        // rename fails.
        EXPECT_EQ(folder.names(), QStringList{c.fileAfter}) << "no hidden file left behind";
        const QImage saved(after.url.toLocalFile());
        EXPECT_EQ(saved.size(), c.sizeAfter);
        // The top-left pixel tells which image won: the window's color when 200×100 is expected,
        // and grey for the whole screenshot.
        EXPECT_EQ(saved.pixelColor(0, 0), c.sizeAfter == QSize(200, 100) ? QColor(20, 60, 220) : QColor(128, 128, 128));
        // The Trash grows by one, the original screenshot, unless the hook refused it.
        EXPECT_EQ(testing::ScreenshotFolder::trashNames().size(), trashBefore.size() + (c.trashRefuses ? 0 : 1));
        EXPECT_EQ(model.backgroundIssue(), c.issue);
        EXPECT_FALSE(model.promptWindowExtraction());
        EXPECT_TRUE(model.promptQueue().empty());
        EXPECT_FALSE(model.promptError()) << "nothing is shown in the popup";
        // A fresh load of the store must match the model, so every change was written.
        EXPECT_EQ(h.dependencies().recordStore->load().items, model.items());
    }
}

// Each case puts `a` where a timeout must do nothing, then checks that the items, the queue, the
// file calls, the record writes and the background issue are all unchanged.
TEST(AppModelCountdown, ATimeoutChangesNothingWhenAutoDismissIsOffOrTheScreenshotIsDecided)
{
    struct Case {
        const char* name;
        std::function<void(AppModel&, const QUuid&)> arrange;
    };
    const Case cases[] = {
        {"auto-dismiss turned off", [](AppModel& m, const QUuid&) { m.setPopupAutoSaveEnabled(false); }},
        {"made Temporary",
         [](AppModel& m, const QUuid& id) {
             ScreenshotItem item = m.items()[*m.indexOfItem(id)];
             item.state = State::temporary;
             item.expiresAt = Date{1e10};
             m.setItem(*m.indexOfItem(id), item);
         }},
        {"kept",
         [](AppModel& m, const QUuid& id) {
             ScreenshotItem item = m.items()[*m.indexOfItem(id)];
             item.state = State::permanent;
             m.setItem(*m.indexOfItem(id), item);
         }},
        {"removed", [](AppModel& m, const QUuid& id) { m.removeRecords({id}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountdownScene t;
        // A naming preference, a suggestion and a description are set so that, if the timeout did
        // act, a rename would appear among the file calls.
        t.h.preferences->preset(QStringLiteral("quillfern.popup-naming"), QStringLiteral("suggested"));
        AppModel& model = t.started([](RecordBuilder& r) { r.suggestedName("Receipt").imageDescription("A receipt."); });
        c.arrange(model, a);
        const std::vector<ScreenshotItem> items = model.items();
        const std::vector<QUuid> queue = model.promptQueue();
        RecordFileWrites writes(t.h.recordPath);

        model.handlePromptTimeout(a);

        EXPECT_EQ(model.items(), items);
        EXPECT_EQ(model.promptQueue(), queue);
        // The fake records every file call, so an empty list means no move was even attempted.
        EXPECT_TRUE(t.h.fileOperations->calls.empty());
        EXPECT_EQ(writes.count(), 0);
        EXPECT_FALSE(model.backgroundIssue());
    }
}

} // namespace
} // namespace quillfern
