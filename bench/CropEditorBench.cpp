// The crop editor's cost per redraw and per drag step must not follow the screenshot's size: a
// 6016 x 3384 screenshot may cost at most 1.5 times what a 1920 x 1080 one does for a redraw with
// the selection unchanged (nothing is scaled or cropped in paint), and at most 2 times for one
// pointer move that changes a selection covering most of the image (canvas, fields and preview),
// measured in one run, offscreen. Save as New and Replace Original on the 6016 x 3384 one, among
// 10,000 records, may hold the window's thread at most 3 times as long as one redraw (best of three
// repetitions): the crop, encode and write and the record file's write run on workers, whose time
// is not counted. The redraw they are held against is timed as they are: once per editor opened
// anew, three times, best of three repetitions; a redraw repeated a thousand times in a row finds
// everything in the caches, which a click after the editor's opening does not, and the ratio of
// the two followed the machine's load instead of the program. The records' writer is handed its write and left to it, as the program's is, so
// the window's thread never sleeps through the write and its sync in the middle of what is timed;
// the turn that takes its answer is timed. The list is the one a running program holds, written
// once with its runs made, as the start makes them, so a save copies what changed, not the list.

#include "inbox/CropCanvas.h"
#include "inbox/ImageEditorView.h"
#include "support/ModelHarness.h"
#include "support/RecordingPasteboard.h"
#include "support/ScreenshotPainter.h"
#include "support/WorkerThreadRunner.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using namespace quillfern;

QSize screenshotSize(int which)
{
    return which == 0 ? QSize(1920, 1080) : QSize(6016, 3384);
}

// The painted screenshot of each size, made once per run.
const QImage& screenshot(int which)
{
    static std::map<int, QImage> images;
    auto found = images.find(which);
    if (found == images.end())
        found = images.emplace(which, painting::paintedBenchmarkDesktop(screenshotSize(which))).first;
    return found->second;
}

// A Crop… editor over one screenshot, loaded and shown at its first size, among `others` records;
// the record file is written on a thread of its own, as the program's writer does.
class LoadedEditor {
public:
    explicit LoadedEditor(int which, int others = 0)
    {
        // A record that changes is described anew by the language model when that is on: another
        // benchmark's concern, and the harness's stand-in for the model answers by throwing.
        harness.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        AppModel::Runtime runtime = harness.runtime();
        runtime.writer = &writer;
        harness.model = std::make_unique<AppModel>(harness.dependencies(), runtime);
        const QString path = folder.filePath(QStringLiteral("Bench.png"));
        screenshot(which).save(path, "PNG");
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(path);
        // The record knows its file, as a Replace Original asks before it touches it; the original
        // it replaces leaves the folder, as into the Trash, so that each Replace finds its names free.
        harness.fileIdentity = &FileIdentity::fromUrl;
        item.fileIdentity = FileIdentity::fromUrl(item.url);
        harness.fileOperations->onTrash = [](const QUrl& url) -> std::optional<QUrl> {
            QFile::remove(url.toLocalFile());
            return std::nullopt;
        };
        std::vector<ScreenshotItem> items = benchRecordsWithText(others);
        items.push_back(item);
        harness.model->setItems(std::move(items));
        parent.resize(1100, 760);
        parent.show();
        reopen();
    }
    ~LoadedEditor() { delete editor; }

    // A new editor on the record as it stands (an action that succeeds closes the editor).
    void reopen()
    {
        delete editor;
        item = harness.model->items().back();
        editor = new ImageEditorView(*harness.model, item, false, pasteboard, &parent);
        editor->open();
        harness.settle();
        canvas = editor->findChild<CropCanvas*>();
        target = QPixmap(editor->size());
        // The first paint makes the canvas's scaled image; later ones reuse it.
        render();
    }

    void render() { editor->render(&target); }

    // The folder the crops are written to, and the list as a running program holds it: written
    // once, its text made.
    void watchTheFolder()
    {
        harness.model->setWatchFolderURL(QUrl::fromLocalFile(folder.path()));
        harness.model->saveNow();
        writer.settle();
        harness.settle();
    }

    void mouse(QEvent::Type type, QPointF at)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }

    testing::ModelHarness harness;
    WorkerThreadRunner writer{harness.loop, WorkerThreadRunner::Handover::queues};
    ScreenshotItem item;
    testing::RecordingPasteboard pasteboard;
    QTemporaryDir folder;
    QWidget parent;
    ImageEditorView* editor = nullptr;
    CropCanvas* canvas = nullptr;
    QPixmap target;
};

void redrawWithTheSelectionUnchanged(benchmark::State& state)
{
    LoadedEditor loaded(static_cast<int>(state.range(0)));
    for (auto _ : state)
        loaded.render();
    if (!loaded.editor->hasImage())
        state.SkipWithError("the screenshot did not load");
}
// Best of three, as the reporter expects: one sample of a sub-millisecond redraw follows whatever
// else ran on the core at that moment.
BENCHMARK(redrawWithTheSelectionUnchanged)->Arg(0)->Arg(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The same redraw, on an editor opened anew among 10,000 records as each save's is.
void redrawOnceOpened(benchmark::State& state)
{
    LoadedEditor loaded(1, 10000);
    loaded.watchTheFolder();
    for (auto _ : state) {
        state.PauseTiming();
        loaded.reopen();
        state.ResumeTiming();
        loaded.render();
    }
    if (!loaded.editor->hasImage())
        state.SkipWithError("the screenshot did not load");
}
BENCHMARK(redrawOnceOpened)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);

void dragStep(benchmark::State& state)
{
    LoadedEditor loaded(static_cast<int>(state.range(0)));
    const QRectF frame = loaded.canvas->mapping().imageFrame(loaded.canvas->imageSize());
    // From near the top-left corner to near the bottom-right one, and a point back and forth, so
    // that every step changes a selection that covers most of the image.
    const QPointF start = frame.topLeft() + QPointF(4, 4);
    const QPointF ends[] = {frame.bottomRight() - QPointF(4, 4), frame.bottomRight() - QPointF(6, 5)};
    loaded.mouse(QEvent::MouseButtonPress, start);
    int step = 0;
    for (auto _ : state) {
        loaded.mouse(QEvent::MouseMove, ends[step++ % 2]);
        loaded.render();
    }
    loaded.mouse(QEvent::MouseButtonRelease, ends[0]);
    const QRectF selection = loaded.editor->state().selection;
    const QSize size = screenshotSize(static_cast<int>(state.range(0)));
    if (selection.width() < size.width() * 0.9 || selection.height() < size.height() * 0.9)
        state.SkipWithError("the drag did not cover most of the image");
}
BENCHMARK(dragStep)->Arg(0)->Arg(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// From the click to the record updated: the loop's turns are timed, the runner's jobs (the
// worker's, in the program) are not. Arg 0: Save as New; 1: Replace Original.
void saveCrop(benchmark::State& state)
{
    // Among 10,000 records: a new record or a replaced one costs the window one record, not the list.
    LoadedEditor loaded(1, 10000);
    loaded.watchTheFolder();
    testing::ModelHarness& harness = loaded.harness;
    const bool replacing = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.reopen();
        const QSize size = loaded.canvas->imageSize();
        state.ResumeTiming();
        if (replacing)
            loaded.editor->replaceOriginal();
        else
            loaded.editor->saveAsNew();
        for (;;) {
            harness.loop.runUntilIdle();
            state.PauseTiming();
            const int ran = harness.runner.runAll();
            loaded.writer.settle();
            const bool answered = harness.loop.pendingPostCount() > 0;
            state.ResumeTiming();
            if (ran == 0 && !answered)
                break;
        }
        state.PauseTiming();
        if (loaded.editor->isVisible() || size.isEmpty()) {
            // Ends the run: a benchmark whose crop was not written measured nothing.
            state.SkipWithError("the crop was not written");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(saveCrop)->Arg(0)->Arg(1)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv,
                              {{"redrawWithTheSelectionUnchanged/0", "redrawWithTheSelectionUnchanged/1", 1.5},
                               {"dragStep/0", "dragStep/1", 2.0},
                               {"redrawOnceOpened", "saveCrop/0", 3.0},
                               {"redrawOnceOpened", "saveCrop/1", 3.0}});
}
