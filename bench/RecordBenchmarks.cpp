// Growth of the filename sanitiser and of the record-file coding with input size. Each pair is
// measured in the same run and reported as a ratio: linear work gives about 10 for ten times the
// input, a quadratic cut or coding gives about 100. The sanitiser reads a text only until the name
// is settled, so its ratio stays near 1. Exits non-zero when a ratio exceeds 12.
#include "records/FilenameRules.h"
#include "records/ScreenshotRecordStore.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>


using namespace quillfern;

namespace {

QString longText(qsizetype bytes)
{
    // Mixed ASCII, two-byte letters, forbidden characters and white space runs.
    const QString unit = QStringLiteral("Build error: “linker” / é  ");
    const qsizetype unitBytes = unit.toUtf8().size();
    QString text;
    text.reserve((bytes / unitBytes + 1) * unit.size());
    for (qsizetype made = 0; made < bytes; made += unitBytes)
        text += unit;
    return text;
}

std::vector<ScreenshotItem> records(int count)
{
    return benchRecords(count, QStringLiteral("error: undefined reference to main\nld returned 1 exit status"));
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

// The record file of a long-used Inbox, as the start reads it: 2 KB of recognized text and a
// description in every record.
void DecodeInboxRecords(benchmark::State& state)
{
    const QByteArray bytes = ScreenshotRecordStore::Envelope{1, benchInboxRecords(static_cast<int>(state.range(0)))}.encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScreenshotRecordStore::decode(bytes));
}
BENCHMARK(DecodeInboxRecords)->Arg(5000)->Arg(50000)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, {
        {"Sanitize/100000", "Sanitize/1000000"},
        {"EncodeEnvelope/1000", "EncodeEnvelope/10000"},
        {"DecodeEnvelope/1000", "DecodeEnvelope/10000"},
        {"DecodeInboxRecords/5000", "DecodeInboxRecords/50000"},
    });
}
