// Decisions on many screenshots and the replacement of one image, measured in one run:
// - Keep, Temporary, Move to Trash and Use Suggested Name (on the fake file layer) over half of the
//   records: 8,000 records against 4,000, at most 2.5 (each record is found once per call);
// - Keep of a tenth of the records made Temporary together, Mark Temporary of a tenth, and a
//   tenth expiring at one moment, and the landing of a Move to Trash of a tenth that a look at the
//   disk passed over while their files were moving (real files in a temporary folder, the Trash
//   step on the fake file layer), timed on the window's thread alone (the workers' looks and moves are not) per record
//   decided: 50,000 records against 5,000, at most 2 (a tenth of each is ten times the records;
//   the time of the whole is printed as "ms", and the longest single turn of the expiry and the
//   landing as "longestTurnMs"). The landing is timed twice: by its longest turn, what the person
//   waits through, at most 2; and whole, at most 3: its records leave the list a thousand a turn,
//   each slice one pass over the list, five at 50,000 against one at 5,000;
// - replacing a 5120 x 2880 PNG by a crop of it on a temporary folder, against the crop, its PNG
//   encoding and one write of the same image: at most 1.3.
// Exits non-zero when a ratio is over its limit.
#include "model/AppModel.h"
#include "support/WorkerThreadRunner.h"

#include "imaging/ImageOperations.h"
#include "services/LiveFileOperations.h"
#include "support/ModelHarness.h"
#include "support/ServicesTemporaryHome.h"

#include "RatioReporter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <ctime>
#include <map>

using namespace quillfern;

namespace {

const QString kFolder = QStringLiteral("/home/me/Pictures/Screenshots");

// Pending records with a description and a suggestion of their own.
std::vector<ScreenshotItem> pendingRecords(int count)
{
    std::vector<ScreenshotItem> items;
    items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(kFolder + QStringLiteral("/Screenshot %1.png").arg(i));
        item.createdAt = Date{787399200.0 + i};
        item.imageDescription = QStringLiteral("A terminal window showing a failed build.");
        item.suggestedName = QStringLiteral("Build error %1").arg(i);
        // The file the harness finds at every path, so that a step on the file finds the record's own.
        item.fileIdentity = testing::ModelHarness::anyRegularFile(item.url);
        items.push_back(std::move(item));
    }
    return items;
}

std::unique_ptr<testing::ModelHarness> startedHarness()
{
    auto harness = std::make_unique<testing::ModelHarness>();
    harness->watchFolderStore->folder = QUrl::fromLocalFile(kFolder);
    harness->preferences->preset(QStringLiteral("quillfern.analyze"), false);
    harness->fileIdentity = &testing::ModelHarness::anyRegularFile;
    harness->start();
    return harness;
}

enum class Decision { keep, temporary, trash, suggestedNames };

// One decision over every other record of `state.range(0)`.
void decide(benchmark::State& state, Decision decision)
{
    const std::vector<ScreenshotItem> records = pendingRecords(static_cast<int>(state.range(0)));
    std::vector<ScreenshotItem> half;
    for (std::size_t i = 0; i < records.size(); i += 2)
        half.push_back(records[i]);
    const auto harness = startedHarness();
    AppModel& model = *harness->model;
    for (auto _ : state) {
        state.PauseTiming();
        model.setItems(records);
        harness->fileOperations->calls.clear();
        state.ResumeTiming();
        switch (decision) {
        case Decision::keep:
            model.keepItems(half);
            // The save's copy of thousands of changed records is made over the next turns.
            harness->loop.runUntilIdle();
            break;
        case Decision::temporary:
            model.makeItemsTemporary(half, TemporaryDuration::oneHour);
            harness->loop.runUntilIdle();
            break;
        case Decision::trash:
            model.moveItemsToTrash(half, AppModel::ErrorScope::inbox, AppModel::DisposalReason::chosen);
            // The disposal checks and moves run on the runner; the person waits for them too.
            harness->settle();
            break;
        case Decision::suggestedNames:
            model.useSuggestedNames(half, AppModel::ErrorScope::inbox);
            // The renames run on the runner too, and the names land when they answer.
            harness->settle();
            break;
        }
    }
    const bool removed = decision == Decision::trash;
    if (model.items().size() != (removed ? records.size() - half.size() : records.size()) || model.inboxError()
        || model.backgroundIssue())
        state.SkipWithError("the decision did not reach every record");
}

void KeepItems(benchmark::State& state) { decide(state, Decision::keep); }
void MakeItemsTemporary(benchmark::State& state) { decide(state, Decision::temporary); }
void MoveItemsToTrash(benchmark::State& state) { decide(state, Decision::trash); }
void UseSuggestedNames(benchmark::State& state) { decide(state, Decision::suggestedNames); }
// Five times each in each round: on a virtual machine whose processors run at two speeds by turns,
// one taking about 1.4 times the other, the best of each side is its own only when each side had
// runs at the faster.
BENCHMARK(KeepItems)->Arg(4000)->Arg(8000)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeItemsTemporary)->Arg(4000)->Arg(8000)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveItemsToTrash)->Arg(4000)->Arg(8000)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(UseSuggestedNames)->Arg(4000)->Arg(8000)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The window's thread's CPU time, in seconds.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A watched folder holding a file for each record, made once per size.
struct FolderOfShots {
    explicit FolderOfShots(int count)
    {
        for (int i = 0; i < count; ++i) {
            QFile file(folder.filePath(QStringLiteral("Screenshot %1.png").arg(i)));
            file.open(QIODevice::WriteOnly);
        }
    }
    QTemporaryDir folder;
};
std::map<int, std::unique_ptr<FolderOfShots>> foldersOfShots;

enum class TenthDecision { keepTemporary, temporary, expiry, trashPassedOver, trashLongestTurn };

// A decision on every tenth of `state.range(0)` records, the window's thread's time per record.
void decideTenth(benchmark::State& state, TenthDecision decision)
{
    const int count = static_cast<int>(state.range(0));
    std::unique_ptr<FolderOfShots>& shots = foldersOfShots[count];
    if (!shots)
        shots = std::make_unique<FolderOfShots>(count);
    const QString folder = shots->folder.path();
    std::vector<ScreenshotItem> records = pendingRecords(count);
    for (int i = 0; i < count; ++i) {
        records[std::size_t(i)].url = QUrl::fromLocalFile(folder + QStringLiteral("/Screenshot %1.png").arg(i));
        records[std::size_t(i)].fileIdentity = testing::ModelHarness::anyRegularFile(records[std::size_t(i)].url);
    }
    std::vector<ScreenshotItem> tenth;
    for (std::size_t i = 0; i < records.size(); i += 10)
        tenth.push_back(records[i]);
    auto harness = std::make_unique<testing::ModelHarness>();
    // The records' writer on a thread of its own, as in the program: its encoding is not the window's.
    WorkerThreadRunner writer(harness->loop, WorkerThreadRunner::Handover::queues);
    harness->recordsWriter = &writer;
    harness->watchFolderStore->folder = QUrl::fromLocalFile(folder);
    harness->preferences->preset(QStringLiteral("quillfern.analyze"), false);
    harness->fileIdentity = &testing::ModelHarness::anyRegularFile;
    harness->start();
    AppModel& model = *harness->model;
    double least = 0;
    // The longest single turn of an expiry, the least over the repetitions.
    double longestTurn = 0;
    for (auto _ : state) {
        model.setItems(records);
        harness->settle();
        writer.settle();
        if (decision != TenthDecision::temporary) {
            model.makeItemsTemporary(tenth, TemporaryDuration::fiveMinutes);
            harness->settle();
            writer.settle();
            harness->settle();
        }
        double spent = 0;
        double start = threadSeconds();
        switch (decision) {
        case TenthDecision::keepTemporary:
            model.keepItems(tenth);
            harness->loop.runUntilIdle();
            spent = threadSeconds() - start;
            break;
        case TenthDecision::temporary:
            model.makeItemsTemporary(tenth, TemporaryDuration::oneHour);
            harness->loop.runUntilIdle();
            spent = threadSeconds() - start;
            break;
        case TenthDecision::expiry: {
            // The moment comes: the timer's turn, then each turn that takes a worker's answer; the
            // workers' own time is not the window's.
            harness->loop.advance(std::chrono::minutes(6));
            spent = threadSeconds() - start;
            double longest = spent;
            // One job's answer at a time, as workers answer in their own time.
            for (int turn = 0; turn < 100 && harness->runner.runNext(); ++turn) {
                start = threadSeconds();
                harness->loop.runUntilIdle();
                const double took = threadSeconds() - start;
                spent += took;
                longest = std::max(longest, took);
            }
            longestTurn = longestTurn == 0 ? longest : std::min(longestTurn, longest);
            break;
        }
        case TenthDecision::trashPassedOver:
        case TenthDecision::trashLongestTurn: {
            model.moveItemsToTrash(tenth, AppModel::ErrorScope::inbox, AppModel::DisposalReason::chosen);
            harness->loop.runUntilIdle();
            // As a look at the folder leaves them when it saw the files half moved.
            for (const ScreenshotItem& item : tenth)
                testing::ModelHarness::passedOverWhileHeld(model).insert(item.id);
            // The worker's own time is not the window's: only the landing is timed, a turn at a
            // time (thousands of records leave the list over several turns).
            harness->runner.runNext();
            double longest = 0;
            while (harness->loop.pendingPostCount() > 0) {
                start = threadSeconds();
                if (harness->loop.runOneTurn() == 0)
                    harness->loop.runUntilIdle();
                const double took = threadSeconds() - start;
                spent += took;
                longest = std::max(longest, took);
            }
            start = threadSeconds();
            harness->loop.runUntilIdle();
            spent += threadSeconds() - start;
            longestTurn = longestTurn == 0 ? longest : std::min(longestTurn, longest);
            if (decision == TenthDecision::trashLongestTurn)
                spent = longest;
            break;
        }
        }
        writer.settle();
        harness->settle();
        least = least == 0 ? spent : std::min(least, spent);
        state.SetIterationTime(spent / double(tenth.size()));
    }
    writer.settle();
    harness->settle();
    const bool removes = decision == TenthDecision::expiry || decision == TenthDecision::trashPassedOver
                         || decision == TenthDecision::trashLongestTurn;
    const std::size_t left = removes ? records.size() - tenth.size() : records.size();
    if (model.items().size() != left || model.inboxError() || model.backgroundIssue())
        state.SkipWithError("the decision did not reach every record");
    state.counters["ms"] = least * 1000;
    if (decision != TenthDecision::keepTemporary && decision != TenthDecision::temporary)
        state.counters["longestTurnMs"] = longestTurn * 1000;
}

void KeepTemporaryTenth(benchmark::State& state) { decideTenth(state, TenthDecision::keepTemporary); }
void MarkTemporaryTenth(benchmark::State& state) { decideTenth(state, TenthDecision::temporary); }
void ExpireTenthAtOnce(benchmark::State& state) { decideTenth(state, TenthDecision::expiry); }
BENCHMARK(KeepTemporaryTenth)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(MarkTemporaryTenth)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpireTenthAtOnce)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
void TrashTenthPassedOver(benchmark::State& state) { decideTenth(state, TenthDecision::trashPassedOver); }
BENCHMARK(TrashTenthPassedOver)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
void TrashTenthLongestTurn(benchmark::State& state) { decideTenth(state, TenthDecision::trashLongestTurn); }
BENCHMARK(TrashTenthLongestTurn)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// A 5K screenshot: a desktop gradient, a window with rows of text-like bars.
QImage largeScreenshot()
{
    QImage image(5120, 2880, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient desktop(0, 0, 5120, 2880);
    desktop.setColorAt(0, QColor(40, 70, 120));
    desktop.setColorAt(1, QColor(160, 90, 60));
    painter.fillRect(image.rect(), desktop);
    painter.fillRect(QRect(500, 300, 4000, 2200), QColor(245, 245, 245));
    for (int y = 360; y < 2460; y += 36)
        painter.fillRect(QRect(560, y, 400 + (y * 37) % 3400, 14), QColor(30, 30, 30));
    return image;
}

const QRectF kWindow(480, 280, 4040, 2240);

// What a replacement cannot do without: the crop, its PNG encoding and one write of it.
void CropEncodeWrite(benchmark::State& state)
{
    const QImage image = largeScreenshot();
    const QTemporaryDir folder;
    int written = 0;
    for (auto _ : state) {
        const QByteArray png = ImageOperations::encode(ImageOperations::crop(image, kWindow), QStringLiteral("image/png"));
        QFile file(folder.filePath(QStringLiteral("copy %1.png").arg(written++)));
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
            state.SkipWithError("the image could not be written");
    }
}
BENCHMARK(CropEncodeWrite)->Arg(5120)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The model's replacement on real files, the old image going to the Trash of a temporary home.
void ReplaceImage(benchmark::State& state)
{
    const ServicesTemporaryHome home;
    const QImage image = largeScreenshot();
    const QString folder = home.path() + QStringLiteral("/Screenshots");
    QDir().mkpath(folder);
    const QUrl shot = QUrl::fromLocalFile(folder + QStringLiteral("/Shot.png"));
    auto harness = std::make_unique<testing::ModelHarness>();
    harness->preferences->preset(QStringLiteral("quillfern.analyze"), false);
    AppModelDependencies dependencies = harness->dependencies();
    dependencies.fileOperations = std::make_shared<LiveFileOperations>();
    dependencies.fileIdentity = &FileIdentity::fromUrl;
    AppModel& model = harness->make(std::move(dependencies));
    ScreenshotItem item;
    item.id = QUuid::createUuid();
    item.url = shot;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(shot.toLocalFile());
        QFile(shot.toLocalFile()).open(QIODevice::WriteOnly);
        model.setItems({item});
        state.ResumeTiming();
        try {
            harness->finish(model.replaceImage(item, image, kWindow));
        } catch (...) {
            state.SkipWithError("the image could not be replaced");
        }
    }
}
BENCHMARK(ReplaceImage)->Arg(5120)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int status = runRatioBenchmarks(argc, argv, {
        {"KeepItems/4000", "KeepItems/8000", 2.5},
        {"MakeItemsTemporary/4000", "MakeItemsTemporary/8000", 2.5},
        {"MoveItemsToTrash/4000", "MoveItemsToTrash/8000", 2.5},
        {"UseSuggestedNames/4000", "UseSuggestedNames/8000", 2.5},
        {"CropEncodeWrite/5120", "ReplaceImage/5120", 1.3},
        {"KeepTemporaryTenth/5000", "KeepTemporaryTenth/50000", 2.0},
        {"MarkTemporaryTenth/5000", "MarkTemporaryTenth/50000", 2.0},
        {"ExpireTenthAtOnce/5000", "ExpireTenthAtOnce/50000", 2.0},
        {"TrashTenthPassedOver/5000", "TrashTenthPassedOver/50000", 3.0},
        {"TrashTenthLongestTurn/5000", "TrashTenthLongestTurn/50000", 2.0},
    });
    foldersOfShots.clear();
    return status;
}
