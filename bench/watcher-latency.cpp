// How long a finished screenshot takes to reach the model: real inotify, the live clock, loop and
// runner. A complete 1920x1080 PNG with the capture mark is renamed into the watched folder, first
// empty (Arg 0), then holding 10,000 small images (Arg 10000); the time runs from the rename to
// onScreenshot on the main thread.
//
// 150 ms of it is the design: 50 ms coalescing of folder events, then the 100 ms follow-up that
// must see the fingerprint unchanged. excess_ms is the rest; bare_ms is one bare decode of the
// file plus one bare listing (readdir and a statx per entry) of the watched folder, measured in
// the same iteration. Target: ratio_excess_to_bare <= 2.

#include "WatcherBenchFixtures.h"
#include "platform/LiveMainLoop.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace quillfern;
using namespace quillfern::watcherbench;
using Monitor = ScreenshotInboxMonitor;

namespace {

// Runs the event loop until `done` or five seconds, whichever comes first.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void RenameToReport(benchmark::State& state)
{
    const int fillers = int(state.range(0));
    QTemporaryDir temporary;
    const QString watched = QDir(temporary.path()).filePath(QStringLiteral("Shots"));
    const QString staging = QDir(temporary.path()).filePath(QStringLiteral("Staging"));
    QDir().mkpath(watched);
    QDir().mkpath(staging);
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::white);
    for (int i = 0; i < fillers; ++i)
        small.save(watched + QStringLiteral("/Known %1.png").arg(i, 5, 10, QLatin1Char('0')), "PNG");
    const QByteArray png = screenshotPng();

    auto monitor = Monitor::live();
    std::optional<std::chrono::steady_clock::time_point> reportedAt;
    int removals = 0;
    monitor->setOnScreenshot([&](const QUrl&) { reportedAt = std::chrono::steady_clock::now(); });
    monitor->setOnRemoval([&](const std::vector<QUrl>&) { ++removals; });
    monitor->setDirectory(QUrl::fromLocalFile(watched));
    monitor->start();
    if (!waitFor([&] { return !monitor->isScanning() && !monitor->needsBaseline() && monitor->hasDirectorySource(); })) {
        state.SkipWithError("the baseline scan did not finish");
        return;
    }

    double latencySeconds = 0;
    double bareSeconds = 0;
    int index = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("Screenshot %1.png").arg(index++);
        const QString staged = staging + QLatin1Char('/') + name;
        const QString target = watched + QLatin1Char('/') + name;
        writeFile(staged, png);
        markAsScreenCapture(staged);
        reportedAt.reset();

        const auto start = std::chrono::steady_clock::now();
        if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0)
            qFatal("cannot rename into the watched folder");
        if (!waitFor([&] { return reportedAt.has_value(); })) {
            state.SkipWithError("the screenshot was not reported");
            break;
        }
        const double latency = std::chrono::duration<double>(*reportedAt - start).count();
        state.SetIterationTime(latency);
        latencySeconds += latency;

        const auto bareStart = std::chrono::steady_clock::now();
        QImageReader reader(target);
        benchmark::DoNotOptimize(reader.read());
        benchmark::DoNotOptimize(bareListing(watched));
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - bareStart).count();

        // Out again, and the watcher settled, before the next one.
        const int before = removals;
        QFile::remove(target);
        waitFor([&] { return removals > before && !monitor->isScanning(); });
    }
    const double iterations = double(state.iterations());
    const double excess = latencySeconds / iterations - 0.150;
    state.counters["latency_ms"] = latencySeconds / iterations * 1e3;
    state.counters["excess_ms"] = excess * 1e3;
    state.counters["bare_ms"] = bareSeconds / iterations * 1e3;
    state.counters["ratio_excess_to_bare"] = excess / (bareSeconds / iterations);
}
BENCHMARK(RenameToReport)->Arg(0)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return watcherbench::runBenchmarks(argc, argv);
}
