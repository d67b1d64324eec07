// Text recognition speed against the engine's own command-line program on the same pixels.
//
// Renders a 2560x1440 screenshot with windows of text in several sizes (one window dark), then
// times recognizeTextBlocking with a warm engine and the command-line program (one thread, the
// same model, layout analysis and resolution) on the exact gray image we hand the engine. Prints
// both times, their ratio (target: at most 1.1) and our CPU time over wall time (about 1: one
// thread per job), and checks once that both read the same lines.

#include "imaging/TextRecognition.h"
#include "platform/OcrEngine.h"
#include "platform/TesseractEngine.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

using namespace quillfern;

namespace {

// Registers the font file and uses its first family; if registration fails and the family list is
// empty, it asks for the family by name instead, so the text still renders with whatever font Qt
// matches.
QString fontFamily()
{
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const auto families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first();
}

// Draws a shadow offset 6 px right and down, then the paper, a 36 px title bar and the lines of
// text.
void paintWindow(QPainter& painter, const QRect& frame, bool dark, int pixelSize, const QStringList& lines)
{
    const QColor paper = dark ? QColor(32, 33, 36) : QColor(250, 250, 250);
    const QColor ink = dark ? QColor(230, 230, 230) : QColor(20, 20, 20);
    painter.fillRect(frame.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 60));
    painter.fillRect(frame, paper);
    painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), 36)), dark ? QColor(50, 50, 54) : QColor(225, 225, 228));
    QFont font(fontFamily());
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(ink);
    // The first baseline is two pixel sizes below the title bar. For size 22 in a frame at top 80,
    // that is 80 + 36 + 44 = 160, and each later line is 22 * 3 / 2 + 4 = 37 px lower.
    int y = frame.top() + 36 + pixelSize * 2;
    for (const QString& line : lines) {
        // Stops once a baseline comes within one pixel size of the bottom edge. With the four
        // windows in screenshot, every line fits: the 16 px window's fourteen lines end at 788 +
        // 13 * 28 = 1152, well above its limit of 1323.
        if (y > frame.bottom() - pixelSize)
            break;
        painter.drawText(frame.left() + 24, y, line);
        y += pixelSize * 3 / 2 + 4;
    }
}

QImage screenshot()
{
    QImage image(2560, 1440, QImage::Format_ARGB32);
    image.fill(QColor(70, 110, 150));
    QPainter painter(&image);
    const QStringList prose{
        "Quarterly revenue summary for the northern region",
        "Invoices sent this month: 1284, paid on time: 1102",
        "The build finished with 3 warnings and no errors.",
        "Open the settings panel to change the sync interval.",
        "Meeting notes: review the draft before Friday noon.",
        "Shipping address must include a postal code.",
        "Remaining storage: 42.7 GB of 256 GB available",
    };
    // Sizes 22, 28 (dark), 16 and 36 px; the 16 px window gets the prose twice, so it holds
    // fourteen lines.
    paintWindow(painter, QRect(80, 80, 1100, 560), false, 22, prose);
    paintWindow(painter, QRect(1260, 120, 1200, 520), true, 28, prose);
    paintWindow(painter, QRect(160, 720, 1000, 620), false, 16, prose + prose);
    paintWindow(painter, QRect(1300, 760, 1150, 560), false, 36, prose);
    return image;
}

// Sums across benchmark iterations; main divides them by the run counts once both benchmarks have
// finished.
struct Figures {
    double oursWall = 0;
    double oursCpu = 0;
    double programWall = 0;
    int oursRuns = 0;
    int programRuns = 0;
};
Figures figures;
QImage gray;
QString pngPath;

// CPU time of every thread in this process, so engine threads are counted but the child program is
// not.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

OcrEnginePool& pool()
{
    // Function-local static, built on first use, so main's check, the warm-up call and the timed
    // runs all share one pool and its engines.
    static OcrEnginePool enginePool([] { return std::unique_ptr<OcrEngine>(TesseractEngine::start()); });
    return enginePool;
}

// The lines of a recognized text, without blank lines and page separators.
QStringList programLines(const QString& output)
{
    QStringList lines;
    // Removes form feeds and skips blank lines but leaves the other lines untrimmed, so the
    // comparison in main stays exact.
    for (QString line : output.split(u'\n')) {
        line.remove(u'\f');
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

QString runProgram()
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    // Limits the program to one thread, like our one thread per job; --oem 1, --psm 3 and the
    // shared resolution match the engine's model, layout analysis and input.
    environment.insert("OMP_THREAD_LIMIT", "1");
    process.setProcessEnvironment(environment);
    process.start("tesseract", {pngPath, "stdout", "-l", "eng", "--oem", "1", "--psm", "3", "--dpi",
                                QString::number(kTextRecognitionSourceResolution)});
    // Waits with no timeout and reads standard output only after the program exits.
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void ourRecognition(benchmark::State& state)
{
    // Called once before the timed loop, so engine start-up is left out of the times.
    recognizeTextBlocking(gray, {}, pool()); // warm engine
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto text = recognizeTextBlocking(gray, {}, pool());
        benchmark::DoNotOptimize(text);
        figures.oursWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.oursCpu += processCpuSeconds() - cpu;
        ++figures.oursRuns;
    }
}

// Each run times a whole process, including its start-up and model loading.
void commandLineProgram(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto text = runProgram();
        benchmark::DoNotOptimize(text);
        figures.programWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++figures.programRuns;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is constructed, so that painting and fonts work without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // The directory and its PNG stay until main returns, so every program run reads the same file.
    QTemporaryDir folder;
    pngPath = folder.filePath("screenshot.png");
    // The same gray image goes to our engine and, saved as PNG, to the program, so both read
    // identical pixels.
    gray = *textRecognitionInput(screenshot());
    gray.save(pngPath);

    // A failed recognition becomes an empty string, and so zero lines.
    const QStringList ours = programLines(recognizeTextBlocking(gray, {}, pool()).value_or(QString()));
    const QStringList theirs = programLines(runProgram());
    if (ours != theirs) {
        std::fprintf(stderr, "The lines differ: ours %lld, the program's %lld.\n", static_cast<long long>(ours.size()),
                     static_cast<long long>(theirs.size()));
        // Runs to the longer list; QStringList::value returns an empty string past the end, so
        // extra lines show against an empty side.
        for (qsizetype i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
            if (ours.value(i) != theirs.value(i))
                std::fprintf(stderr, "  %lld: \"%s\" / \"%s\"\n", static_cast<long long>(i), qPrintable(ours.value(i)),
                             qPrintable(theirs.value(i)));
        }
        return 1;
    }
    std::printf("Both read the same %lld lines.\n", static_cast<long long>(ours.size()));

    benchmark::RegisterBenchmark("recognizeText/warm", ourRecognition)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("commandLineProgram", commandLineProgram)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // If a filter skipped either benchmark, there is no ratio to report.
    if (figures.oursRuns == 0 || figures.programRuns == 0)
        return 0;
    const double ours_ = figures.oursWall / figures.oursRuns;
    const double program = figures.programWall / figures.programRuns;
    std::printf("ours %.2f s, command-line program %.2f s, ratio %.2f (target <= 1.1), our CPU/wall %.2f\n", ours_,
                program, ours_ / program, figures.oursCpu / figures.oursWall);
    pool().releaseIdle();
    // Example: ours 1.10 s and the program's 1.00 s give a ratio of 1.10 and exit 0, while 1.20 s
    // would exit 2.
    return ours_ / program <= 1.1 ? 0 : 2;
}
