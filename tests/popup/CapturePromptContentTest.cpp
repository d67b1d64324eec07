/*
 * Tests how makeContent builds a CapturePromptContent snapshot from the AppModel for the head of
 * the prompt queue, which fields it copies and which model changes leave it equal. It also checks
 * that pixel sizes are read through the controller's per-file cache, and that
 * CapturePromptPanelController caches measured heights for the eight latest snapshots, keyed so
 * that queued counts with the same number of digits share one entry. A last test checks that
 * CapturePromptEnvironment::live takes its clock, loop, runner and dataless probe from the model's
 * dependencies.
 */
#include "popup/CapturePromptContent.h"
#include "popup/CapturePromptPanelController.h"
#include "records/AnalysisError.h"
#include "support/PopupHarness.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

// The snapshot as the controller makes it, for the model's current screenshot.
std::optional<CapturePromptContent> snapshot(PopupHarness& h)
{
    // Forwards pixel-size reads to the controller, so its cache is used and the harness can count
    // the reads.
    return makeContent(*h.model.model, [&](const ScreenshotItem& item) { return h.controller->previewPixelSize(item); });
}

TEST(CapturePromptContent, IsMadeFromTheModelForTheHeadOfTheQueue)
{
    PopupHarness h;
    AppModel& model = h.make();
    // The harness's model starts with no queue, so there is no head to snapshot.
    EXPECT_EQ(snapshot(h), std::nullopt) << "an empty queue has no snapshot";

    // The 3000 x 1000 size is what previewPixelSize must report.
    const ScreenshotItem first = h.addRecord("a.png", QSize(3000, 1000));
    std::vector<QUuid> queue{first.id};
    for (int i = 0; i < 4; ++i)
        queue.push_back(h.addRecord(QStringLiteral("more-%1.png").arg(i)).id);
    model.setPromptQueue(queue);
    model.setShowPopupThumbnail(false);
    model.setScreenshotNaming(ScreenshotNaming::suggested);
    model.setPromptFocusRequest(3);
    model.setPromptContentGeneration(7);
    // The head's id in the analyzing set makes the snapshot report isAnalyzing.
    model.setAnalyzingIDs({first.id});
    const ScopedError error = ScopedError::make(QStringLiteral("Couldn’t Copy"), QStringLiteral("Try again."));
    model.setPromptError(error);
    // The extraction names the head, so its phase appears in the snapshot.
    model.setPromptWindowExtraction(PromptWindowExtraction{first.id, PromptWindowExtraction::Phase::detecting()});

    const std::optional<CapturePromptContent> content = snapshot(h);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->item, first);
    EXPECT_EQ(content->queuedCount, 4) << "five waiting: four more after this one";
    EXPECT_TRUE(content->isAnalyzing);
    EXPECT_FALSE(content->showThumbnail);
    EXPECT_EQ(content->previewPixelSize, QSize(3000, 1000)) << "read whether or not the preview shows";
    EXPECT_EQ(content->thumbnailHeight, 136);
    EXPECT_EQ(content->error, error);
    EXPECT_EQ(content->focusRequest, 3);
    EXPECT_EQ(content->contentGeneration, 7);
    EXPECT_EQ(content->naming, ScreenshotNaming::suggested);
    EXPECT_EQ(content->windowExtraction, PromptWindowExtraction::Phase::detecting());
    EXPECT_TRUE(content->canReadImage);
    EXPECT_FALSE(content->scrolls);
    EXPECT_TRUE(content->reportsEdits);

    // Another record's extraction is not this one's; an unreachable file cannot be read.
    model.setPromptWindowExtraction(PromptWindowExtraction{queue[1], PromptWindowExtraction::Phase::detecting()});
    model.setUnavailableItemIDs({first.id});
    // With only the head queued, queuedCount counts none after it.
    model.setPromptQueue({first.id});
    const std::optional<CapturePromptContent> alone = snapshot(h);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->windowExtraction, std::nullopt);
    EXPECT_FALSE(alone->canReadImage);
    EXPECT_EQ(alone->queuedCount, 0);

    // A queue whose head names no record has no snapshot.
    model.setPromptQueue({QUuid::createUuid(), first.id});
    EXPECT_EQ(snapshot(h), std::nullopt);
}

TEST(CapturePromptContent, AvailabilityFollowsTheAnalysisSetting)
{
    PopupHarness h;
    AppModel& model = h.make();
    const ScreenshotItem item = h.addRecord("a.png");
    model.setPromptQueue({item.id});
    model.setIntelligenceUnavailability(AnalysisError::unavailable(AnalysisError::Unavailability::deviceNotEligible));
    // With analysis on, the stored unavailability shows as unavailable.
    EXPECT_EQ(snapshot(h)->availability, AnalysisAvailability::unavailable);
    model.setAnalyzeScreenshots(false);
    EXPECT_EQ(snapshot(h)->availability, AnalysisAvailability::turnedOff) << "off wins over unavailable";
}

TEST(CapturePromptContent, OnlyWhatTheCardShowsChangesTheSnapshot)
{
    PopupHarness h;
    AppModel& model = h.make();
    const ScreenshotItem item = h.addRecord("a.png");
    model.setPromptQueue({item.id});
    const std::optional<CapturePromptContent> before = snapshot(h);

    // The name being typed is the card's; the model's copy of it is no part of the snapshot.
    model.setPromptNameEdit(PromptNameEdit{item.id, QStringLiteral("typed"), true, true});
    EXPECT_EQ(snapshot(h), before);
    model.setLastTemporaryDuration(TemporaryDuration::oneHour);
    EXPECT_EQ(snapshot(h), before);

    model.setPromptFocusRequest(1);
    EXPECT_NE(snapshot(h), before) << "a focus request is news for the card";

    // Each field counts.
    CapturePromptContent changed = *before;
    changed.scrolls = true;
    EXPECT_NE(changed, *before);
    changed = *before;
    changed.reportsEdits = false;
    EXPECT_NE(changed, *before);
    changed = *before;
    changed.windowExtraction = PromptWindowExtraction::Phase::extracted(QRectF(0, 0, 10, 10));
    CapturePromptContent other = changed;
    other.windowExtraction = PromptWindowExtraction::Phase::extracted(QRectF(0, 0, 10, 11));
    EXPECT_NE(changed, other) << "extracted phases differ by their rectangles";
}

TEST(CapturePromptContent, PixelSizesAreCachedPerFileAndNeverReadForEvictedFiles)
{
    PopupHarness h;
    AppModel& model = h.make();
    const ScreenshotItem item = h.addRecord("a.png");
    model.setPromptQueue({item.id});
    // Two snapshots of one file open it once.
    snapshot(h);
    snapshot(h);
    EXPECT_EQ(h.pixelSizeReads, 1);

    const ScreenshotItem cloud = h.addRecord("cloud.png");
    // A file in datalessFiles is never opened for its size and gets the default preview height,
    // 160.
    h.model.datalessFiles.insert(cloud.url);
    model.setPromptQueue({cloud.id});
    EXPECT_EQ(snapshot(h)->thumbnailHeight, 160) << "an evicted file gets the default preview";
    EXPECT_EQ(h.pixelSizeReads, 1) << "and is not opened";
}

TEST(CapturePromptContent, MeasurementsAreKeptForTheEightLatestSnapshots)
{
    PopupHarness h;
    AppModel& model = h.make();
    const ScreenshotItem item = h.addRecord("a.png");
    model.setPromptQueue({item.id});
    CapturePromptPanelController& controller = *h.controller;
    const CapturePromptContent base = *snapshot(h);

    // The first call measures; the same snapshot again reuses the result.
    const double height = controller.measuredHeight(base);
    EXPECT_GT(height, 2 * 24.0);
    EXPECT_EQ(controller.measurementCount(), 1);
    EXPECT_EQ(controller.measuredHeight(base), height);
    // Measurement is keyed on a copy with reportsEdits off, so base and this copy share one entry.
    CapturePromptContent forMeasuring = base;
    forMeasuring.reportsEdits = false;
    EXPECT_EQ(controller.measuredHeight(forMeasuring), height) << "the measuring copy is the key";
    EXPECT_EQ(controller.measurementCount(), 1);
    // Measuring leaves promptNameEdit unset in the model.
    EXPECT_EQ(model.promptNameEdit(), std::nullopt) << "measuring reports no filename edit";

    // Eight further snapshots push the first out; it is measured again when it returns.
    for (int request = 1; request <= 8; ++request) {
        CapturePromptContent other = base;
        other.focusRequest = request;
        controller.measuredHeight(other);
    }
    // The eight distinct focus requests fill the cache and evict base: 1 + 8 = 9 measurements, and
    // base again makes 10.
    EXPECT_EQ(controller.measuredHeightCount(), 8u);
    EXPECT_EQ(controller.measurementCount(), 9);
    controller.measuredHeight(base);
    EXPECT_EQ(controller.measurementCount(), 10);

    // A burst changes the count of screenshots waiting with every arrival; counts of as many
    // digits take one width, so one measurement serves them all.
    struct Step {
        std::int64_t queued;
        int measurements;
    };
    // 12 is new (11); 57 and 99 share its two digits; 100 and 4321 each need one (12, 13); 0
    // matches base, still cached, so stays 13; 1 is new (14) and 9 reuses it.
    const Step steps[] = {{12, 11}, {57, 11}, {99, 11}, {100, 12}, {4321, 13}, {0, 13}, {1, 14}, {9, 14}};
    CapturePromptContent waiting = base;
    for (const Step& step : steps) {
        waiting.queuedCount = step.queued;
        controller.measuredHeight(waiting);
        EXPECT_EQ(controller.measurementCount(), step.measurements) << step.queued;
    }
}

} // namespace
} // namespace quillfern

namespace quillfern {
namespace {

TEST(CapturePromptEnvironment, TheLiveOneRunsOnTheModelsRuntime)
{
    testing::ModelHarness h;
    AppModelDependencies dependencies = h.dependencies();
    int asked = 0;
    // The probe counts its calls and always answers true.
    dependencies.isDataless = [&](const QUrl&) { return ++asked > 0; };
    AppModel& model = h.make(std::move(dependencies));
    const CapturePromptEnvironment environment = CapturePromptEnvironment::live(model);
    // The live environment points at the harness's own clock, loop and runner.
    EXPECT_EQ(environment.clock, &h.clock);
    EXPECT_EQ(environment.loop, &h.loop);
    EXPECT_EQ(environment.runner, &h.runner);
    EXPECT_TRUE(environment.isDataless(QUrl::fromLocalFile(QStringLiteral("/a.png"))));
    EXPECT_EQ(asked, 1) << "the model's own probe";
    // Every callback the environment carries is set.
    for (const bool present : {bool(environment.windows), bool(environment.pasteboard), bool(environment.screens),
                               bool(environment.coordinates), bool(environment.appearance), bool(environment.readPixelSize),
                               bool(environment.captureRect), bool(environment.openFile)})
        EXPECT_TRUE(present);
    // Made before any model exists, as the program's presenter is.
    CapturePromptPanelController controller(environment);
    EXPECT_FALSE(controller.isUserEngaged());
    // No panel exists until the first show.
    EXPECT_EQ(controller.panel(), nullptr) << "the window is made on the first show";
}

} // namespace
} // namespace quillfern
