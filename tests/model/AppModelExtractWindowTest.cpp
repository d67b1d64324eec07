// Extract Window in the popup: when a scan runs, how its result applies, and the crop.

#include "model/AppModel.h"

#include "records/OperationError.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/SpawnInto.h"

#include <gtest/gtest.h>

#include <list>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::spawnInto;
using Window = ImageOperations::DetectedWindow;
using Notice = std::optional<PromptPreviewNotice>;

// Builds a detected window that is always fully drawn, with no shadow and not enclosed unless the
// caller says so. An enclosed window alone is what the "only enclosed windows" case expects to end
// in the noWindow notice.
Window window(QRectF frame, WindowShadowMargin shadow = {}, bool enclosed = false)
{
    Window w;
    w.frame = frame;
    w.shadow = shadow;
    w.isEnclosed = enclosed;
    w.isFullyDrawn = true;
    return w;
}

// Each test seeds records, then swaps the model's scan and capture-kind lookups for lambdas that
// count their calls. That lets a test check whether the work ran, how often, and on which file.
class AppModelExtractWindowTest : public ::testing::Test {
protected:
    // With no records given, two are seeded: id on 1.png created at second 1, and next on 2.png at
    // second 2. The tests expect the popup to show id, so a scan reads 1.png.
    AppModel& started(std::vector<ScreenshotItem> records = {})
    {
        if (records.empty())
            records = {RecordBuilder().id(id).url(h.file(QStringLiteral("1.png"))).createdAt(Date::fromUnixSeconds(1)),
                       RecordBuilder().id(next).url(h.file(QStringLiteral("2.png"))).createdAt(Date::fromUnixSeconds(2))};
        h.records.writeRecords(records);
        // The analyze preference is preset before the model is made, so it is already in place
        // when start runs.
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        AppModelDependencies d = h.dependencies();
        // The lambda reads windows and scanFails when the scan runs, not when it is installed. A
        // case can therefore change them before started without rebuilding the lambda. The 400x300
        // image returned sets the bounds each crop is clipped to.
        d.scanWindows = [this](const QUrl& url, std::stop_token) -> ImageOperations::WindowScan {
            ++scans;
            scanned = url;
            if (scanFails)
                throw OperationError::unreadable;
            return {QImage(400, 300, QImage::Format_RGB32), windows};
        };
        // Returns probedKind, which is nullopt unless a case sets it, so by default the file's
        // kind can't be told.
        d.captureKind = [this](const QUrl&) {
            ++probes;
            return probedKind;
        };
        h.make(std::move(d));
        h.model->start();
        // Settling after start lets the initial load finish, so the first toggle meets a shown
        // prompt and an empty runner.
        h.settle();
        return *h.model;
    }
    // Turns Extract Window on or off as the popup does; the scan waits in the runner.
    std::optional<Notice>* toggle(bool on)
    {
        // A std::list keeps the pointer handed back valid when later toggles append results.
        // Pushing onto a vector could move earlier elements. The outer optional stays empty until
        // the toggle finishes.
        results.emplace_back();
        spawnInto(h.loop, h.model->setWindowExtraction(on), &results.back());
        // runUntilIdle turns only the loop, so a scan queued on the runner stays pending until the
        // test calls settle.
        h.loop.runUntilIdle();
        return &results.back();
    }
    QStringList heard() const { return h.announcer.texts(); }

    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1), next = RecordBuilder::uuid(2);
    // Default window: frame 100,50,200,150 with shadow margins 10,5,10,20. These read as left,
    // top, right, bottom, as the crop cases show.
    std::vector<Window> windows{window(QRectF(100, 50, 200, 150), WindowShadowMargin{10, 5, 10, 20})};
    bool scanFails = false;
    std::optional<CaptureKind> probedKind;
    int probes = 0;
    int scans = 0;
    QUrl scanned;
    std::list<std::optional<Notice>> results;
};

TEST_F(AppModelExtractWindowTest, AWindowFoundIsShownCroppedAndAnnounced)
{
    AppModel& model = started();
    std::optional<Notice>* notice = toggle(true);
    EXPECT_EQ(model.promptWindowExtraction(), (PromptWindowExtraction{id, PromptWindowExtraction::Phase::detecting()}));
    EXPECT_TRUE(model.promptWindowScan());
    // Before settling, the phase is detecting and exactly one job waits on the runner.
    EXPECT_EQ(h.runner.pendingCount(), 1);

    h.settle();
    ASSERT_TRUE(*notice);
    // A found window gives a finished toggle whose notice is empty.
    EXPECT_EQ(**notice, std::nullopt);
    EXPECT_EQ(scanned, h.file(QStringLiteral("1.png")));
    EXPECT_EQ(model.promptWindowExtraction(),
              (PromptWindowExtraction{id, PromptWindowExtraction::Phase::extracted(QRectF(100, 50, 200, 150))}));
    EXPECT_EQ(model.promptExtractionImage()->size(), QSize(400, 300));
    EXPECT_FALSE(model.promptWindowScan());
    EXPECT_EQ(heard().back(), QStringLiteral("Showing the extracted window. Keep, Temporary, Copy, and Share use the window instead of the whole screenshot."));

    // The popup moving on drops the extraction.
    model.dismissPrompt();
    EXPECT_FALSE(model.promptWindowExtraction());
    EXPECT_FALSE(model.promptExtractionImage());
}

TEST_F(AppModelExtractWindowTest, TheCropTakesInTheShadowWhenTheCropEditorLastDidClippedToTheImage)
{
    struct Case {
        const char* name;
        QRectF frame;
        WindowShadowMargin shadow;
        bool includesShadow;
        QRectF crop;
    };
    const Case cases[] = {
        {"frame only", QRectF(100, 50, 200, 150), {10, 5, 10, 20}, false, QRectF(100, 50, 200, 150)},
        {"with its shadow", QRectF(100, 50, 200, 150), {10, 5, 10, 20}, true, QRectF(90, 45, 220, 175)},
        {"shadow past the edges", QRectF(2, 3, 390, 290), {8.5, 6, 12, 9.5}, true, QRectF(0, 0, 400, 300)},
        {"fractional shadow rounded outward", QRectF(100, 100, 50, 50), {2.5, 1.25, 0.5, 3.75}, true,
         QRectF(97, 98, 54, 56)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture outlives the loop, so the model is dropped and rebuilt for each case with
        // that case's windows.
        h.model.reset();
        windows = {window(c.frame, c.shadow)};
        AppModel& model = started();
        // Set after start and before the toggle: the remembered choice decides whether the crop
        // takes in the shadow.
        model.setRememberedIncludesShadow(c.includesShadow);
        toggle(true);
        h.settle();
        ASSERT_TRUE(model.promptWindowExtraction());
        EXPECT_EQ(model.promptWindowExtraction()->phase.crop(), c.crop);
    }
}

TEST_F(AppModelExtractWindowTest, WhatTheScanFindsOrFailsToFind)
{
    // What happens between the toggle and settle, while the scan is still pending on the runner.
    enum class Meanwhile { nothing, fileReplaced, toggledOff, recordRemoved };
    struct Case {
        const char* name;
        std::vector<Window> found;
        bool fails;
        Meanwhile meanwhile;
        Notice notice;
        std::optional<QString> error;
        QString spoken;
    };
    const std::vector<Window> enclosedOnly = {window(QRectF(0, 0, 100, 100), {}, true)};
    const Case cases[] = {
        {"only enclosed windows", enclosedOnly, false, Meanwhile::nothing, PromptPreviewNotice::noWindow, std::nullopt,
         QStringLiteral("No window found")},
        {"the scan fails", {}, true, Meanwhile::nothing, std::nullopt,
         QString::fromUtf8("The screenshot couldn’t be opened. It may have moved or expired. Choose it again from the Inbox."), {}},
        {"the file is replaced meanwhile", windows, false, Meanwhile::fileReplaced, std::nullopt, std::nullopt, {}},
        {"turned off meanwhile", windows, false, Meanwhile::toggledOff, std::nullopt, std::nullopt,
         QStringLiteral("Showing the whole screenshot.")},
        {"the record goes meanwhile", windows, false, Meanwhile::recordRemoved, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        windows = c.found;
        scanFails = c.fails;
        AppModel& model = started();
        // Clearing here leaves only what this toggle and its aftermath announce.
        h.announcer.announcements.clear();
        std::optional<Notice>* notice = toggle(true);
        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::fileReplaced: {
            ScreenshotItem item = model.items()[0];
            // A new file identity on the prompted record while the scan is pending; the test
            // expects the result to be dropped with nothing announced.
            item.fileIdentity = FileIdentity{QStringLiteral("v"), 7, Date::fromUnixSeconds(1), 10};
            model.setItem(0, item);
            break;
        }
        case Meanwhile::toggledOff:
            // Turning off before the scan finishes clears the extraction at once, before settle.
            toggle(false);
            EXPECT_FALSE(model.promptWindowExtraction());
            break;
        case Meanwhile::recordRemoved:
            model.removeRecords({id});
            break;
        }
        h.settle();
        ASSERT_TRUE(*notice);
        EXPECT_EQ(**notice, c.notice);
        // Whatever happened meanwhile, nothing is left extracted and no crop image is kept.
        EXPECT_FALSE(model.promptWindowExtraction());
        EXPECT_FALSE(model.promptExtractionImage());
        EXPECT_EQ(model.promptError().has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(model.promptError()->title, QString::fromUtf8("Couldn’t Extract Window"));
            EXPECT_EQ(model.promptError()->message, *c.error);
        }
        // An empty spoken text means the case checks no announcement.
        if (!c.spoken.isEmpty()) {
            EXPECT_TRUE(heard().contains(c.spoken)) << heard().join(QLatin1Char('|')).toStdString();
        }
        if (c.meanwhile == Meanwhile::fileReplaced) {
            // Nothing to tell the person: the screenshot is simply shown whole.
            EXPECT_TRUE(heard().isEmpty());
        }
    }
}

TEST_F(AppModelExtractWindowTest, WhenNoScanStarts)
{
    struct Case {
        const char* name;
        std::optional<CaptureKind> recorded;
        std::optional<CaptureKind> probed;
        bool unavailable;
        Notice notice;
        int scans;
    };
    // A recorded kind wins over the probe. A recorded selection scans even though the file says
    // window, while a file probed as window with no record skips the scan.
    const Case cases[] = {
        {"a window by its record", CaptureKind::window, std::nullopt, false, PromptPreviewNotice::alreadyWindow, 0},
        {"a window by its file", std::nullopt, CaptureKind::window, false, PromptPreviewNotice::alreadyWindow, 0},
        {"a kind that can't be told", std::nullopt, std::nullopt, false, std::nullopt, 1},
        {"a selection", CaptureKind::selection, CaptureKind::window, false, std::nullopt, 1},
        {"unavailable", std::nullopt, std::nullopt, true, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        // The counter lives on the fixture, so each case starts it at zero.
        scans = 0;
        ScreenshotItem record = RecordBuilder().id(id).url(h.file(QStringLiteral("1.png")));
        record.captureKind = c.recorded;
        probedKind = c.probed;
        AppModel& model = started({record});
        if (c.unavailable)
            model.setUnavailableItemIDs({id});
        // Reset after start so only probes caused by the toggles below are counted.
        probes = 0;
        std::optional<Notice>* notice = toggle(true);
        // The file is asked for its kind with the scan, on the worker: on a share whose server
        // stopped answering, a look from the window's thread would hold the window.
        EXPECT_EQ(probes, 0);
        // On again for the same screenshot: one scan only.
        toggle(true);
        h.settle();
        ASSERT_TRUE(*notice);
        EXPECT_EQ(**notice, c.notice);
        // With the second toggle(true) already made, the scan count still matches the case, so
        // turning on again for the same screenshot starts no further scan.
        EXPECT_EQ(scans, c.scans);
        if (c.notice) {
            EXPECT_EQ(h.announcer.texts().back(), QStringLiteral("This is already a window"));
        }
    }
}

TEST_F(AppModelExtractWindowTest, OffWithNothingExtractedSaysNothing)
{
    started();
    h.announcer.announcements.clear();
    // Turning off when nothing was extracted must leave the announcer silent.
    toggle(false);
    EXPECT_TRUE(heard().isEmpty());
}

} // namespace
} // namespace quillfern
