// Growth of the filename sanitiser and of the record-file coding with input size. Each pair is
// measured in the same run and reported as a ratio: linear work gives about 10 for ten times the
// input, a quadratic cut or coding gives about 100. Exits non-zero when a ratio exceeds 12.
#include "records/FilenameRules.h"
#include "records/ScreenshotRecordStore.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace quillfern;

namespace {

QString longText(qsizetype bytes)
{
    // Mixed ASCII, two-byte letters, forbidden characters and white space runs.
    const QString unit = QStringLiteral("Build error: “linker” / é  ");
    QString text;
    while (text.toUtf8().size() < bytes)
        text += unit;
    return text;
}

std::vector<ScreenshotItem> records(int count)
{
    std::vector<ScreenshotItem> items;
    items.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots/Screenshot %1.png").arg(i));
        item.createdAt = Date{787399200.0 + i * 0.5};
        item.state = ScreenshotItem::State::temporary;
        item.expiresAt = Date{787399500.0 + i};
        item.suggestedName = QStringLiteral("Terminal build error %1").arg(i);
        item.recognizedText = QStringLiteral("error: undefined reference to main\nld returned 1 exit status");
        item.imageDescription = QStringLiteral("A terminal window showing a failed build.");
        item.fileIdentity = FileIdentity{QStringLiteral("00fd0100a1b2c3d4"), 1000000u + static_cast<unsigned>(i),
                                         Date{787399199.25 + i}, 250000 + i};
        item.captureKind = CaptureKind::window;
        items.push_back(std::move(item));
    }
    return items;
}

void Sanitize(benchmark::State& state)
{
    const QString text = longText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(sanitizedFilename(text));
}
BENCHMARK(Sanitize)->Arg(100 * 1000)->Arg(1000 * 1000)->Repetitions(3)->Unit(benchmark::kMillisecond);

void EncodeEnvelope(benchmark::State& state)
{
    const ScreenshotRecordStore::Envelope envelope{1, records(static_cast<int>(state.range(0)))};
    for (auto _ : state)
        benchmark::DoNotOptimize(envelope.encoded());
}
BENCHMARK(EncodeEnvelope)->Arg(1000)->Arg(10000)->Repetitions(3)->Unit(benchmark::kMillisecond);

void DecodeEnvelope(benchmark::State& state)
{
    const QByteArray bytes = ScreenshotRecordStore::Envelope{1, records(static_cast<int>(state.range(0)))}.encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScreenshotRecordStore::decode(bytes));
}
BENCHMARK(DecodeEnvelope)->Arg(1000)->Arg(10000)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Keeps the least CPU time per iteration over the repetitions of each benchmark, for the ratios:
// CPU time and the best of three stay steady while other work shares the machine.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> timePerIteration;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double time = run.GetAdjustedCPUTime();
            const auto found = timePerIteration.find(name);
            if (found == timePerIteration.end() || time < found->second)
                timePerIteration[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const struct {
        const char* small;
        const char* large;
    } pairs[] = {
        {"Sanitize/100000", "Sanitize/1000000"},
        {"EncodeEnvelope/1000", "EncodeEnvelope/10000"},
        {"DecodeEnvelope/1000", "DecodeEnvelope/10000"},
    };
    int status = 0;
    for (const auto& pair : pairs) {
        const auto small = reporter.timePerIteration.find(pair.small);
        const auto large = reporter.timePerIteration.find(pair.large);
        if (small == reporter.timePerIteration.end() || large == reporter.timePerIteration.end())
            continue;
        const double ratio = large->second / small->second;
        std::printf("%s / %s = %.1f (limit 12)\n", pair.large, pair.small, ratio);
        if (ratio > 12.0)
            status = 1;
    }
    benchmark::Shutdown();
    return status;
}
