/*
 * Tests the window side of the image operations: choosing the best detected window, exact equality
 * of DetectedWindow, the covered, fully-drawn and enclosed flags on painted desktops,
 * detectWindows as WindowDetector output paired with WindowShadow margins, scan as one decode
 * followed by detection at the file's own scale, and scanWindows as a coroutine that runs the scan
 * on a BackgroundRunner. The scanWindows tests drive a ManualMainLoop by hand, so each step of
 * spawning, cancelling and delivering happens at a known point.
 */
#include "imaging/ImageOperations.h"
#include "imaging/ImageOperationsWindows.h"
#include "imaging/WindowDetector.h"
#include "platform/CancellationError.h"
#include "support/DeferredRunner.h"
#include "support/DetectorFixtures.h"
#include "support/DetectorPrinting.h"
#include "support/ImagingThreadRunner.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"
#include "support/ScreenshotPainter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <variant>

using namespace quillfern;
using ImageOperations::DetectedWindow;
using ImageOperations::WindowScan;
using Source = WindowShadowMargin::Source;

namespace {

// Builds a DetectedWindow with a default shadow margin, so that only the frame and the flags
// differ between cases.
DetectedWindow window(QRectF frame, bool covered, bool buttons, bool full, bool enclosed = false)
{
    DetectedWindow w;
    w.frame = frame;
    w.isCovered = covered;
    w.hasTitleBarButtons = buttons;
    w.isFullyDrawn = full;
    w.isEnclosed = enclosed;
    return w;
}

// The order being checked: enclosed windows are never picked, then uncovered beats covered, then
// title-bar buttons, then fully drawn, then the larger area, and a full tie keeps the earlier one.
TEST(BestWindowTest, preferencesInOrder)
{
    struct Case {
        const char* name;
        std::vector<DetectedWindow> windows;
        std::optional<std::size_t> best;
    };
    const QRectF large(0, 0, 1000, 800);
    const QRectF small(0, 0, 300, 200);
    const Case cases[] = {
        { "covered and large, uncovered and small", { window(large, true, true, true), window(small, false, false, false) }, 1 },
        { "title-bar buttons win over size", { window(large, false, false, true), window(small, false, true, false) }, 1 },
        { "fully drawn wins over size", { window(large, false, true, false), window(small, false, true, true) }, 1 },
        { "then the larger area", { window(small, false, true, true), window(large, false, true, true) }, 1 },
        { "equal in every flag and area: the first", { window(large, false, true, true), window(QRectF(50, 50, 1000, 800), false, true, true) }, 0 },
        { "equal area, other shape: the first", { window(QRectF(0, 0, 400, 200), false, false, false), window(QRectF(0, 0, 200, 400), false, false, false) }, 0 },
        { "enclosed ones are left out", { window(large, false, true, true, true), window(small, true, false, false) }, 1 },
        { "only enclosed windows", { window(large, false, true, true, true), window(small, false, true, true, true) }, std::nullopt },
        { "no windows", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        const std::optional<DetectedWindow> best = ImageOperations::bestWindow(c.windows);
        ASSERT_EQ(best.has_value(), c.best.has_value()) << c.name;
        if (best) {
            // Frames are compared on their own as well, because DetectedWindow equality is exact
            // and a frame mismatch then gets its own failure message.
            EXPECT_EQ(*best, c.windows[*c.best]) << c.name;
            EXPECT_EQ(best->frame, c.windows[*c.best].frame) << c.name;
        }
    }
}

TEST(DetectedWindowTest, equalityIsExactOverFrameMarginAndFlags)
{
    DetectedWindow a = window(QRectF(10, 20, 300, 200), false, true, true);
    a.shadow = { 45, 31, 45, 57, Source::measured };
    DetectedWindow b = a;
    EXPECT_EQ(a, b);
    b.frame = QRectF(10, 20, 300, 200.000000001); // QRectF's own comparison would call these equal
    EXPECT_NE(a, b);
    b = a;
    b.shadow.source = Source::estimated;
    EXPECT_NE(a, b);
    b = a;
    b.isEnclosed = true;
    EXPECT_NE(a, b);
}

// ---- Flags on painted desktops ----------------------------------------------------------------

struct Painted {
    QImage image;
    std::vector<DetectedWindow> windows;

    // The detected window whose edges lie within 2 pixels of the drawn ones (a border's lines
    // fall just outside or on it).
    const DetectedWindow* at(const QRect& drawn) const
    {
        // A tolerance of 2 pixels on each edge, so a drawn border just outside the detected frame
        // still matches.
        const auto near = [](double a, double b) { return std::abs(a - b) <= 2; };
        for (const DetectedWindow& w : windows)
            if (near(w.frame.x(), drawn.x()) && near(w.frame.y(), drawn.y()) && near(w.frame.x() + w.frame.width(), drawn.x() + drawn.width())
                && near(w.frame.y() + w.frame.height(), drawn.y() + drawn.height()))
                return &w;
        return nullptr;
    }
};

Painted paint(const std::vector<QRect>& frames)
{
    // A 1600 by 1000 desktop with one solid background and each frame drawn in the order given, so
    // later frames are painted over earlier ones.
    painting::ScreenshotPainter painter(1600, 1000, 11);
    painter.fill(QColor(70, 90, 120));
    painting::WindowStyle style;
    style.text = false;
    style.shadowReach = 30;
    style.titleBarShade = 248; // no edge between title bar and body
    for (const QRect& f : frames)
        painter.window(f, style);
    // Detection runs without a scale, so the shadow margins are not adjusted for a display scale.
    return { painter.image(), ImageOperations::detectWindows(painter.image(), std::nullopt) };
}

// Prints every detected window for failure messages, so a missing match shows what was found
// instead.
std::string listed(const std::vector<DetectedWindow>& windows)
{
    std::ostringstream out;
    for (const DetectedWindow& w : windows) {
        PrintTo(w, &out);
        out << "\n";
    }
    return out.str();
}

TEST(WindowFlagsTest, theLowerOfTwoOverlappingWindowsIsCovered)
{
    const QRect lower(150, 150, 700, 500);
    const QRect upper(750, 560, 600, 400);
    // The upper window overlaps the lower one's bottom-right corner from (750, 560), so only the
    // lower window is covered.
    const Painted scene = paint({ lower, upper });
    const DetectedWindow* l = scene.at(lower);
    const DetectedWindow* u = scene.at(upper);
    ASSERT_TRUE(l) << listed(scene.windows);
    ASSERT_TRUE(u) << listed(scene.windows);
    EXPECT_TRUE(l->isCovered);
    EXPECT_FALSE(u->isCovered);
    EXPECT_TRUE(u->hasTitleBarButtons);
    EXPECT_TRUE(l->hasTitleBarButtons);
    EXPECT_TRUE(u->isFullyDrawn);
    EXPECT_EQ(ImageOperations::bestWindow(scene.windows)->frame, u->frame);
}

TEST(WindowFlagsTest, fullyDrawnNeedsEverySideAtThreeQuarters)
{
    // The upper window hides 30 % of the lower one's right side: still a candidate (three strong
    // sides), but not fully drawn.
    const QRect lower(150, 150, 700, 500);
    // The lower window's right edge is at x 850 and spans y 150 to 650; the upper window starts at
    // (700, 500), so it hides 500 to 650 of that edge, 150 of 500 pixels, which is 30 %.
    const QRect upper(700, 500, 700, 400);
    const Painted scene = paint({ lower, upper });
    const DetectedWindow* l = scene.at(lower);
    ASSERT_TRUE(l) << listed(scene.windows);
    EXPECT_FALSE(l->isFullyDrawn);
    EXPECT_TRUE(l->isCovered);
}

TEST(WindowFlagsTest, aWindowInsideAnotherIsEnclosed)
{
    struct Case {
        const char* name;
        QRect inner;
        bool enclosed;
    };
    const QRect outer(100, 100, 1200, 800);
    // Frames come from lines at least 6 pixels apart, so a detected frame never sticks out of
    // another by 1 to 5 pixels: borders that close share one line.
    const Case cases[] = {
        { "well inside", QRect(400, 300, 300, 300), true },
        { "sharing a side", QRect(1000, 300, 300, 300), true },
        { "12 pixels out", QRect(1000, 300, 312, 300), false },
    };
    for (const Case& c : cases) {
        const Painted scene = paint({ outer, c.inner });
        const DetectedWindow* o = scene.at(outer);
        ASSERT_TRUE(o) << c.name << "\n" << listed(scene.windows);
        EXPECT_FALSE(o->isEnclosed) << c.name;
        const DetectedWindow* i = scene.at(c.inner);
        ASSERT_TRUE(i) << c.name << "\n" << listed(scene.windows);
        EXPECT_EQ(i->isEnclosed, c.enclosed) << c.name;
    }
}

TEST(DetectWindowsTest, pairsDetectionsWithTheirMarginsInOrder)
{
    const QImage image = painting::paintedDesktop({ 1440, 900 }, 6);
    // The detector and the shadow margins are run directly on the same image, to check that
    // detectWindows pairs them index by index with the flags copied over.
    const auto detections = WindowDetector::detect(image);
    const auto windows = ImageOperations::detectWindows(image, 2.0);
    ASSERT_EQ(windows.size(), detections.size());
    ASSERT_FALSE(windows.empty());
    std::vector<QRectF> frames;
    for (const auto& d : detections)
        frames.push_back(d.frame);
    const auto margins = WindowShadow::margins(frames, image, 2.0);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i].frame, detections[i].frame);
        EXPECT_EQ(windows[i].shadow, margins[i]);
        EXPECT_EQ(windows[i].hasTitleBarButtons, detections[i].hasTitleBarButtons);
        EXPECT_EQ(windows[i].isFullyDrawn, detections[i].isFullyDrawn);
        EXPECT_EQ(windows[i].isCovered, detections[i].isCovered);
        EXPECT_EQ(windows[i].isEnclosed, detections[i].isEnclosed);
    }
    // An 8 by 8 white image has no window to find, so the result is empty.
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    EXPECT_TRUE(ImageOperations::detectWindows(tiny, 2.0).empty());
}

// ---- Scanning files -------------------------------------------------------------------------

class ScanTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QUrl write(const QString& name, const QImage& image, int dotsPerInch = 0)
    {
        QImage copy = image;
        if (dotsPerInch > 0) {
            // The dots per inch are stored as dots per metre: 144 / 0.0254 is about 5669.3, which
            // rounds to 5669.
            copy.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
            copy.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(copy.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }
};

TEST_F(ScanTest, decodesOnceAndUsesTheFilesScale)
{
    const QImage image = painting::paintedDesktop({ 1440, 900 }, 7).convertToFormat(QImage::Format_RGB32);
    const QUrl url = write("desktop.png", image, 144);
    // The file is saved at 144 dpi and is expected to scan exactly like detectWindows at scale 2.0
    // on the same pixels.
    const WindowScan scanned = ImageOperations::scan(url);
    EXPECT_EQ(scanned.image.size(), image.size());
    EXPECT_EQ(scanned.windows, ImageOperations::detectWindows(image, 2.0));
    ASSERT_FALSE(scanned.windows.empty());
    // Guards the test itself: if both scales gave the same windows, the check above could not tell
    // whether scan used the file's scale.
    ASSERT_NE(ImageOperations::detectWindows(image, 2.0), ImageOperations::detectWindows(image, std::nullopt))
        << "the scale must make a difference here";

    const QUrl noScale = write("plain.png", image);
    // A PNG saved without dots per inch scans as if no scale were given.
    EXPECT_EQ(ImageOperations::scan(noScale).windows, ImageOperations::detectWindows(image, std::nullopt));
}

TEST_F(ScanTest, aFileWithoutWindowsGivesAnEmptyList)
{
    QImage plain(800, 600, QImage::Format_RGB32);
    plain.fill(QColor(40, 120, 200));
    const WindowScan scanned = ImageOperations::scan(write("plain.png", plain));
    EXPECT_EQ(scanned.image.size(), plain.size());
    EXPECT_TRUE(scanned.windows.empty());
}

TEST_F(ScanTest, damagedAndMissingFilesAreUnreadable)
{
    const QUrl good = write("good.png", painting::paintedDesktop({ 800, 600 }, 1));
    QFile file(good.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString damaged = dir.filePath("damaged.png");
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Only the first half of a valid PNG is written, which makes it a damaged file that must be
    // reported as unreadable, just as a missing file is.
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    for (const QUrl& url : { QUrl::fromLocalFile(damaged), QUrl::fromLocalFile(dir.filePath("missing.png")) }) {
        try {
            ImageOperations::scan(url);
            ADD_FAILURE() << "no error for " << url.toLocalFile().toStdString();
        } catch (OperationError error) {
            EXPECT_EQ(error, OperationError::unreadable);
        }
    }
}

TEST_F(ScanTest, aStoppedScanEndsAsCancelled)
{
    const QUrl url = write("desktop.png", painting::paintedDesktop({ 800, 600 }, 3));
    std::stop_source stop;
    // The stop is requested before either call, so both scan and detectWindows must throw
    // CancellationError; a fresh stop_source with no request lets the scan finish normally.
    stop.request_stop();
    EXPECT_THROW(ImageOperations::scan(url, stop.get_token()), CancellationError);
    EXPECT_THROW(ImageOperations::detectWindows(QImage(url.toLocalFile()), std::nullopt, liveRectangleDetector(),
                                                stop.get_token()),
                 CancellationError);
    EXPECT_NO_THROW(ImageOperations::scan(url, std::stop_source().get_token()));
}

// ---- scanWindows ------------------------------------------------------------------------------

using Outcome = std::variant<std::monostate, WindowScan, OperationError>;

// The arguments are taken by value so the coroutine frame holds its own copies, and the outcome is
// shared so it outlives the coroutine whether or not it gets to run to the end.
Task<void> awaitScan(BackgroundRunner* runner, QString path, std::shared_ptr<Outcome> outcome)
{
    try {
        *outcome = co_await ImageOperations::scanWindows(*runner, QUrl::fromLocalFile(path));
    } catch (OperationError error) {
        *outcome = error;
    }
}

TEST_F(ScanTest, scanWindowsRunsOffTheMainThreadAndDeliversAfterItsCallerIsCancelled)
{
    const QImage image = painting::paintedDesktop({ 1280, 800 }, 2);
    const QUrl url = write("desktop.png", image);
    ManualClock clock;
    ManualMainLoop loop(clock);
    quillfern::testing::ImagingThreadRunner runner;
    auto outcome = std::make_shared<Outcome>();
    // The first runUntilIdle lets the coroutine start the scan on the runner; cancelling
    // afterwards must not lose the result, which arrives after the runner is idle and the loop
    // runs again.
    TaskHandle handle = spawn(loop, awaitScan(&runner, url.toLocalFile(), outcome));
    loop.runUntilIdle();
    handle.cancel();
    runner.waitUntilIdle();
    loop.runUntilIdle();
    // The scan must have run on the runner's own thread, not on the thread driving the main loop.
    EXPECT_FALSE(runner.ranOnMainThread());
    ASSERT_TRUE(std::holds_alternative<WindowScan>(*outcome));
    EXPECT_EQ(std::get<WindowScan>(*outcome).windows, ImageOperations::scan(url).windows);
    EXPECT_FALSE(std::get<WindowScan>(*outcome).windows.empty());
    EXPECT_TRUE(handle.isFinished());
}

TEST_F(ScanTest, scanWindowsTakesNoStopTokenAndPassesErrorsOn)
{
    ManualClock clock;
    ManualMainLoop loop(clock);
    DeferredRunner runner(loop);
    auto outcome = std::make_shared<Outcome>();
    TaskHandle handle = spawn(loop, awaitScan(&runner, dir.filePath("missing.png"), outcome));
    loop.runUntilIdle();
    // DeferredRunner holds the job until runAll, so exactly one job is queued, and its token shows
    // that scanWindows hands the runner no stop token that could be triggered.
    ASSERT_EQ(runner.pendingCount(), 1);
    EXPECT_FALSE(runner.nextToken().stop_possible());
    // Cancelling before the job runs still lets the missing-file error reach the coroutine as
    // OperationError::unreadable.
    handle.cancel();
    runner.runAll();
    loop.runUntilIdle();
    ASSERT_TRUE(std::holds_alternative<OperationError>(*outcome));
    EXPECT_EQ(std::get<OperationError>(*outcome), OperationError::unreadable);
}

} // namespace
