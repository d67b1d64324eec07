// Decisions on many screenshots and the replacement of one image, measured in one run:
// - Keep, Temporary, Move to Trash and Use Suggested Name (on the fake file layer) over half of the
//   records: 8,000 records against 4,000, at most 2.5 (each record is found once per call);
// - replacing a 5120 x 2880 PNG by a crop of it on a temporary folder, against the crop, its PNG
//   encoding and one write of the same image: at most 1.3.
// Exits non-zero when a ratio is over its limit.
#include "model/AppModel.h"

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
            break;
        case Decision::temporary:
            model.makeItemsTemporary(half, TemporaryDuration::oneHour);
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
    return runRatioBenchmarks(argc, argv, {
        {"KeepItems/4000", "KeepItems/8000", 2.5},
        {"MakeItemsTemporary/4000", "MakeItemsTemporary/8000", 2.5},
        {"MoveItemsToTrash/4000", "MoveItemsToTrash/8000", 2.5},
        {"UseSuggestedNames/4000", "UseSuggestedNames/8000", 2.5},
        {"CropEncodeWrite/5120", "ReplaceImage/5120", 1.3},
    });
}
