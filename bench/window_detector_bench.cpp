// Speed of the window scan's pixel work (gray bitmap, detector, shadow margins) on painted
// 5120 x 2880 screenshots, single-threaded, against OpenCV's gray conversion plus Canny(50, 150)
// on the same pixels when OpenCV is available:
//  - typical desktops (the benchmark desktop of four windows, one partly covered, one dark, with
//    text, and two seeded desktops): at most twice OpenCV's time;
//  - a spreadsheet grid (2-pixel rules every 96 x 44 pixels, a number in every cell), the worst
//    case: over a thousand frames, each of whose shadows is measured; at most eight times
//    OpenCV's time. Its stages are timed apart.
// Each ratio is the counter "x_opencv" (the time column is ours alone), from the processor time of
// each side. Both sides run in the same iteration, one after the other, so a busy machine slows
// both alike.
//
// Before timing, each result is checked once against the reference detector; the grid's check
// takes half a minute or more and is skipped with --skip-grid-check.

#include "imaging/ImageOperationsWindows.h"
#include "imaging/WindowDetector.h"
#include "imaging/WindowShadow.h"
#include "platform/ImageFileChecks.h"
#include "support/ReferenceWindowDetector.h"
#include "support/ScreenshotPainter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#ifdef QUILLFERN_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace quillfern;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time of this thread: on a machine shared with other work, time spent waiting for
// a processor is counted on neither side.
class ThreadClock {
public:
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock>;
    static time_point now()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

struct Screenshot {
    std::string name;
    QImage image;
};

std::vector<Screenshot> g_desktops;
QImage g_grid;

// OpenCV's share of an iteration: gray conversion and Canny, into buffers kept between calls.
class OpenCvEdges {
public:
#ifdef QUILLFERN_HAVE_OPENCV
    static constexpr bool available = true;
    explicit OpenCvEdges(const QImage& image)
        : m_bgra(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                 std::size_t(image.bytesPerLine()))
    {
        cv::setNumThreads(1);
    }
    double run()
    {
        const auto start = ThreadClock::now();
        cv::cvtColor(m_bgra, m_gray, cv::COLOR_BGRA2GRAY);
        cv::Canny(m_gray, m_edges, 50, 150);
        benchmark::DoNotOptimize(m_edges.data);
        return seconds(ThreadClock::now() - start);
    }

private:
    cv::Mat m_bgra;
    cv::Mat m_gray;
    cv::Mat m_edges;
#else
    static constexpr bool available = false;
    explicit OpenCvEdges(const QImage&) {}
    double run() { return 0; }
#endif
};

void reportRatio(benchmark::State& state, double ours, double opencv)
{
    const auto perRun = benchmark::Counter::kAvgIterations;
    state.counters["ours_ms"] = benchmark::Counter(ours * 1000, perRun);
    if (OpenCvEdges::available) {
        state.counters["opencv_ms"] = benchmark::Counter(opencv * 1000, perRun);
        state.counters["x_opencv"] = ours / opencv;
    }
}

void BM_DetectWindows_Desktop5K(benchmark::State& state, const Screenshot* screenshot)
{
    const QImage& image = screenshot->image;
    OpenCvEdges opencv(image);
    // One untimed call of each side first, so that neither pays for first use in the timing.
    benchmark::DoNotOptimize(ImageOperations::detectWindows(image, std::nullopt).data());
    opencv.run();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto start = ThreadClock::now();
        auto windows = ImageOperations::detectWindows(image, std::nullopt);
        benchmark::DoNotOptimize(windows.data());
        ours += seconds(ThreadClock::now() - start);
        state.PauseTiming();
        theirs += opencv.run();
        state.ResumeTiming();
    }
    reportRatio(state, ours, theirs);
}

void BM_DetectWindows_Spreadsheet5K(benchmark::State& state)
{
    OpenCvEdges opencv(g_grid);
    benchmark::DoNotOptimize(ImageOperations::detectWindows(g_grid, std::nullopt).data());
    opencv.run();
    double gray = 0;
    double detect = 0;
    double shadows = 0;
    double theirs = 0;
    std::size_t frameCount = 0;
    for (auto _ : state) {
        // The stages of ImageOperations::detectWindows, timed apart.
        const auto t0 = ThreadClock::now();
        const auto bitmap = WindowDetector::grayBitmap(g_grid);
        const auto t1 = ThreadClock::now();
        const auto detections = WindowDetector::detect(g_grid, *bitmap, liveRectangleDetector());
        const auto t2 = ThreadClock::now();
        std::vector<QRectF> frames;
        frames.reserve(detections.size());
        for (const auto& d : detections)
            frames.push_back(d.frame);
        const auto margins = WindowShadow::margins(frames, &*bitmap, std::nullopt);
        const auto t3 = ThreadClock::now();
        benchmark::DoNotOptimize(margins.data());
        gray += seconds(t1 - t0);
        detect += seconds(t2 - t1);
        shadows += seconds(t3 - t2);
        frameCount = frames.size();
        state.PauseTiming();
        theirs += opencv.run();
        state.ResumeTiming();
    }
    const auto perRun = benchmark::Counter::kAvgIterations;
    state.counters["gray_ms"] = benchmark::Counter(gray * 1000, perRun);
    state.counters["detector_ms"] = benchmark::Counter(detect * 1000, perRun);
    state.counters["shadows_ms"] = benchmark::Counter(shadows * 1000, perRun);
    state.counters["frames"] = double(frameCount);
    reportRatio(state, gray + detect + shadows, theirs);
}

bool matchesReference(const std::string& name, const QImage& image)
{
    std::fprintf(stderr, "Checking %s against the reference detector...\n", name.c_str());
    const auto start = Clock::now();
    const auto expected = reference::detectWindows(image, std::nullopt, liveRectangleDetector());
    const auto actual = ImageOperations::detectWindows(image, std::nullopt);
    const bool same = expected == actual;
    std::fprintf(stderr, "  %zu windows, %s (reference took %.1f s)\n", actual.size(), same ? "equal" : "DIFFERENT",
                 seconds(Clock::now() - start));
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    // Both sides free large buffers at the end of every call. Left to itself, glibc's allocator
    // adapts its thresholds to what ran before (here the reference checks) and may hand such
    // buffers back to the system after every call, so that the next call faults them in afresh:
    // that once made OpenCV look five times slower than it is. Fixed thresholds keep freed
    // memory in the process for both sides alike, whatever ran first.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    applyImageAllocationLimit();

    bool checkGrid = true;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip-grid-check") == 0)
            checkGrid = false;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());

    const QSize size(5120, 2880);
    g_desktops.push_back({ "benchmark_desktop", painting::paintedBenchmarkDesktop(size) });
    g_desktops.push_back({ "desktop_seed4", painting::paintedDesktop(size, 4) });
    g_desktops.push_back({ "desktop_seed7", painting::paintedDesktop(size, 7) });
    g_grid = painting::paintedSpreadsheet(size);
    bool same = true;
    for (const Screenshot& desktop : g_desktops)
        same = matchesReference(desktop.name, desktop.image) && same;
    if (checkGrid)
        same = matchesReference("the spreadsheet", g_grid) && same;
    if (!same) {
        std::fprintf(stderr, "The fast detector differs from the reference; not timing it.\n");
        return 1;
    }
    if (!OpenCvEdges::available)
        std::fprintf(stderr, "OpenCV (libopencv-imgproc-dev) was not found at build time: our times only.\n");

    for (const Screenshot& desktop : g_desktops)
        benchmark::RegisterBenchmark(("BM_DetectWindows_Desktop5K/" + desktop.name).c_str(), BM_DetectWindows_Desktop5K,
                                     &desktop)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_DetectWindows_Spreadsheet5K", BM_DetectWindows_Spreadsheet5K)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);

    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
