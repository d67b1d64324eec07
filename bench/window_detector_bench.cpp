// Speed of the window detector on painted 5120 x 2880 screenshots, single-threaded:
//  - a desktop of four windows (one partly covered, one dark, text), against OpenCV's gray
//    conversion plus Canny(50, 150) on the same pixels when OpenCV is available (target: at most
//    twice OpenCV's time, reported as the counter "x_opencv");
//  - a spreadsheet grid (2-pixel rules every 96 x 44 pixels, numbers in the cells), with the stages
//    timed apart (target: under one second).
// Before timing, each result is checked once against the reference detector; the grid's check
// takes about a minute and is skipped with --skip-grid-check.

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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quillfern;

namespace {

QImage g_desktop;
QImage g_grid;
double g_opencvSeconds = 0; // per iteration, measured by the OpenCV benchmark of this run

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

#ifdef QUILLFERN_HAVE_OPENCV
void BM_OpenCV_GrayAndCanny(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat bgra(g_desktop.height(), g_desktop.width(), CV_8UC4, const_cast<uchar*>(g_desktop.constBits()),
                       std::size_t(g_desktop.bytesPerLine()));
    cv::Mat gray;
    cv::Mat edges;
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
        cv::Canny(gray, edges, 50, 150);
        benchmark::DoNotOptimize(edges.data);
        total += seconds(Clock::now() - start);
        ++runs;
    }
    g_opencvSeconds = total / double(runs);
}
BENCHMARK(BM_OpenCV_GrayAndCanny)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

void BM_DetectWindows_Desktop5K(benchmark::State& state)
{
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto windows = ImageOperations::detectWindows(g_desktop, std::nullopt);
        benchmark::DoNotOptimize(windows.data());
        total += seconds(Clock::now() - start);
        ++runs;
    }
    if (g_opencvSeconds > 0)
        state.counters["x_opencv"] = (total / double(runs)) / g_opencvSeconds;
}
BENCHMARK(BM_DetectWindows_Desktop5K)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DetectWindows_Spreadsheet5K(benchmark::State& state)
{
    double gray = 0;
    double detect = 0;
    double shadows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto bitmap = WindowDetector::grayBitmap(g_grid);
        const auto t1 = Clock::now();
        const auto detections = WindowDetector::detect(g_grid, *bitmap, liveRectangleDetector());
        const auto t2 = Clock::now();
        std::vector<QRectF> frames;
        for (const auto& d : detections)
            frames.push_back(d.frame);
        const auto margins = WindowShadow::margins(frames, &*bitmap, std::nullopt);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(margins.data());
        gray += seconds(t1 - t0);
        detect += seconds(t2 - t1);
        shadows += seconds(t3 - t2);
    }
    const auto perRun = benchmark::Counter::kAvgIterations;
    state.counters["gray_ms"] = benchmark::Counter(gray * 1000, perRun);
    state.counters["detector_ms"] = benchmark::Counter(detect * 1000, perRun);
    state.counters["shadows_ms"] = benchmark::Counter(shadows * 1000, perRun);
}
BENCHMARK(BM_DetectWindows_Spreadsheet5K)->Unit(benchmark::kMillisecond)->MinTime(3.0);

bool matchesReference(const char* name, const QImage& image)
{
    std::fprintf(stderr, "Checking %s against the reference detector...\n", name);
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

    g_desktop = painting::paintedBenchmarkDesktop({ 5120, 2880 });
    g_grid = painting::paintedSpreadsheet({ 5120, 2880 });
    bool same = matchesReference("the desktop", g_desktop);
    if (checkGrid)
        same = matchesReference("the spreadsheet", g_grid) && same;
    if (!same) {
        std::fprintf(stderr, "The fast detector differs from the reference; not timing it.\n");
        return 1;
    }
#ifndef QUILLFERN_HAVE_OPENCV
    std::fprintf(stderr, "OpenCV (libopencv-imgproc-dev) was not found at build time: our times only.\n");
#endif

    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
