// The two file dialogs of the program (Move and Rename's save panel, and the watched-folder picker)
// opened on a folder of many screenshots, as the model opens them, offscreen. Each benchmark times
// the longest turn of the event loop a person waits through, by the window's thread's own clock:
// from the command that opens the dialog until its folder is listed and painted, and from the first
// key typed in its field (once the list has been read) until the dialog has answered it. 50,000
// files at most twice 100 files. A key costs well under a millisecond, where one hiccup of a loaded
// machine shows: it is measured in more rounds. Exits non-zero when a ratio is over its limit.
#include "platform/FileBrowserDialog.h"
#include "platform/LiveFolderPicker.h"
#include "platform/LiveSavePanel.h"

#include "RatioReporter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <time.h>
#include <unistd.h>

using namespace quillfern;

namespace {

// A folder of `count` screenshots (links to one small file), made once per size.
QString screenshotFolder(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    std::unique_ptr<QTemporaryDir>& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        const QString first = folder->filePath(QStringLiteral("Screenshot 2026-01-01 at 10.00.00.png"));
        QFile file(first);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(512, 'x'));
        file.close();
        const QByteArray source = QFile::encodeName(first);
        for (int i = 1; i < count; ++i) {
            const QByteArray link = QFile::encodeName(folder->filePath(QStringLiteral("Screenshot 2026-01-01 at 10.%1.png").arg(i)));
            if (::link(source.constData(), link.constData()) != 0)
                break;
        }
        QDir().mkdir(folder->filePath(QStringLiteral("Kept")));
    }
    return folder->path();
}

// The window's thread's own time so far, in seconds: while the folder is read on a worker, the
// loop turns thousands of times, and on a loaded machine the longest of them by the clock would
// measure the other programs, not this one.
double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop turn by turn until `done` holds and two more turns have passed (the paint
// after the last change); the longest turn of the window's thread, in seconds.
template <typename Done>
double longestTurnUntil(Done done, double longest = 0)
{
    int after = 0;
    QElapsedTimer wait;
    wait.start();
    while (after < 2 && wait.elapsed() < 60000) {
        const double start = threadSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, threadSeconds() - start);
        if (done())
            ++after;
    }
    return longest;
}

enum class Which { savePanel, folderPicker };

std::unique_ptr<FileBrowserDialog> open(Which which, const QString& folder)
{
    std::unique_ptr<FileBrowserDialog> dialog = which == Which::savePanel
        ? LiveSavePanel::makeDialog({QStringLiteral("Move and Rename Screenshot"), QStringLiteral("Move"),
                                     QStringLiteral("The screenshot will be kept permanently at the location you choose."),
                                     {QStringLiteral("image/png")}, QStringLiteral("Screenshot 2026-01-01 at 10.5.png"),
                                     QUrl::fromLocalFile(folder)})
        : LiveFolderPicker::makeDialog({QStringLiteral("Choose Screenshot Folder"),
                                        QStringLiteral("Quillfern will watch this folder for new screenshots."),
                                        QStringLiteral("Choose"), QUrl::fromLocalFile(folder)});
    dialog->show();
    return dialog;
}

// The field the person types in first: the name of a save, the folder's path in the picker.
QLineEdit* firstField(FileBrowserDialog& dialog)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return name ? name : dialog.findChild<QLineEdit*>(QStringLiteral("folderField"));
}

void Open(benchmark::State& state, Which which)
{
    const QString folder = screenshotFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const double start = threadSeconds();
        std::unique_ptr<FileBrowserDialog> dialog = open(which, folder);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double longest = longestTurnUntil([&] { return !dialog->isListing(); }, threadSeconds() - start);
        state.SetIterationTime(longest);
        dialog.reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void FirstKey(benchmark::State& state, Which which)
{
    const QString folder = screenshotFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<FileBrowserDialog> dialog = open(which, folder);
        longestTurnUntil([&] { return !dialog->isListing(); });
        // A person reads the list before typing: the loop runs on meanwhile.
        QElapsedTimer reading;
        reading.start();
        longestTurnUntil([&] { return reading.elapsed() >= 100; });
        QLineEdit* field = firstField(*dialog);
        field->setFocus();
        field->end(false);
        const double start = threadSeconds();
        QTest::keyClick(field, Qt::Key_X);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double longest = longestTurnUntil([] { return true; }, threadSeconds() - start);
        state.SetIterationTime(longest);
        dialog.reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace

BENCHMARK_CAPTURE(Open, SavePanel, Which::savePanel)->Arg(100)->Arg(50000)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstKey, SavePanel, Which::savePanel)->Arg(100)->Arg(50000)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Open, FolderPicker, Which::folderPicker)->Arg(100)->Arg(50000)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstKey, FolderPicker, Which::folderPicker)->Arg(100)->Arg(50000)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv,
                              {
                                  {"Open/SavePanel/100", "Open/SavePanel/50000", 2.0},
                                  {"FirstKey/SavePanel/100", "FirstKey/SavePanel/50000", 2.0},
                                  {"Open/FolderPicker/100", "Open/FolderPicker/50000", 2.0},
                                  {"FirstKey/FolderPicker/100", "FirstKey/FolderPicker/50000", 2.0},
                              });
}
