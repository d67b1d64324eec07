/*
 * Tests turning an image into recognized text through several paths: the blocking call with a live
 * Tesseract engine and with a scripted fake, the pool that lends engines to jobs, and the pixel
 * bytes a job holds in the shared decode budget. It also covers the gray input the engine is
 * given, the coroutine form under cancellation, and LiveScreenshotAnalyzer reading image files.
 * The fake's script sets the lines the engine answers and counts its starts, runs and clears. Its
 * duringRun hook lets a test act while a job is inside the engine.
 */
#include "imaging/ImageDecodeBudget.h"
#include "imaging/LiveScreenshotAnalyzer.h"
#include "imaging/TextRecognition.h"
#include "platform/TesseractEngine.h"
#include "support/AnalysisFakeLanguageModel.h"
#include "support/AnalysisFakeOcrEngine.h"
#include "support/DeferredRunner.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

QFont dejaVuSans(int pixelSize)
{
    // Registers the DejaVu Sans file once, on first use; if registration yields no family, the
    // font is asked for by the family name alone.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        const auto families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString("DejaVu Sans") : families.first();
    }();
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

// Lines of text, one above the other, in a given colour on a given background.
QImage textImage(const QStringList& lines, QColor ink, QColor paper, QImage::Format format = QImage::Format_ARGB32)
{
    // Each line takes 70 rows below an 80-row margin, with baselines at 90 + 70·i. Two lines give
    // a 480x220 image with baselines at 90 and 160; no lines give a blank 480x80 image.
    QImage image(480, 80 + 70 * lines.size(), format);
    image.fill(paper);
    QPainter painter(&image);
    painter.setPen(ink);
    painter.setFont(dejaVuSans(40));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(40, 90 + 70 * i, lines[i]);
    return image;
}

} // namespace

TEST(TextRecognition, LiveEngineReadsLinesTopToBottomAndBlankAsNone)
{
    struct Case {
        const char* name;
        QImage image;
        std::optional<QString> expected;
    };
    // Transparent, inverted and plain inputs must all give the same text. Images with no text, a
    // single pixel or no pixels give no text rather than an empty string.
    const Case cases[] = {
        {"two lines", textImage({"Total", "42"}, Qt::black, Qt::white), QString("Total\n42")},
        {"dark text on transparency", textImage({"Total", "42"}, Qt::black, Qt::transparent), QString("Total\n42")},
        {"light text on dark", textImage({"Total", "42"}, Qt::white, QColor(30, 30, 30), QImage::Format_RGB32),
            QString("Total\n42")},
        {"blank", textImage({}, Qt::black, Qt::white), std::nullopt},
        {"one pixel", QImage(1, 1, QImage::Format_Indexed8), std::nullopt},
        {"empty", QImage(), std::nullopt},
    };
    // The factory starts a real Tesseract engine whenever the pool needs a new one.
    OcrEnginePool pool([] { return std::unique_ptr<OcrEngine>(TesseractEngine::start()); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recognizeTextBlocking(c.image, {}, pool), c.expected);
    }
    // The jobs run one after another and each returns its engine, so the pool ends with exactly
    // one idle engine.
    EXPECT_EQ(pool.idleCount(), 1u) << "one warm engine served every job";
}

TEST(TextRecognition, LinesAreJoinedWithoutLineEndingsOrEmptyLines)
{
    struct Case {
        const char* name;
        QStringList engineLines;
        std::optional<QString> expected;
    };
    // The engine's lines lose their line endings, empty ones are dropped and the rest are joined
    // with \n, while leading and inner spaces survive. So Total\n, \n, an empty line and 42 give
    // Total\n42, and when nothing is left there is no text.
    const Case cases[] = {
        {"line endings stripped", {"Total\n", "42\n"}, QString("Total\n42")},
        {"empty lines skipped", {"Total\n", "\n", "", "42"}, QString("Total\n42")},
        {"inner spaces kept", {"  a  b \n"}, QString("  a  b ")},
        {"only empty lines", {"\n", ""}, std::nullopt},
        {"no lines", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<FakeOcrScript>();
        script->lines = c.engineLines;
        OcrEnginePool pool(fakeOcrFactory(script));
        // The fake ignores the pixels, so a small blank image serves as input.
        EXPECT_EQ(recognizeTextBlocking(QImage(8, 8, QImage::Format_RGB32), {}, pool), c.expected);
    }
}

TEST(TextRecognition, PooledEnginesAreReusedAndClearedBetweenJobs)
{
    auto script = std::make_shared<FakeOcrScript>();
    script->lines = QStringList{"x"};
    OcrEnginePool pool(fakeOcrFactory(script));
    // Three jobs in a row give one start, then one run and one clear per job, so no job inherits
    // the previous one's state.
    for (int i = 0; i < 3; ++i)
        recognizeTextBlocking(QImage(8, 8, QImage::Format_RGB32), {}, pool);
    EXPECT_EQ(script->starts, 1);
    EXPECT_EQ(script->runs, 3);
    EXPECT_EQ(script->clears, 3);

    // Holding two engines at once makes the factory start a second one, since the first is lent
    // out.
    auto first = pool.acquire();
    auto second = pool.acquire();
    EXPECT_EQ(script->starts, 2) << "an engine runs one job at a time";
}

// While the engine runs, the recognition's pixels are held in the decode budget that every decode
// shares (its gray copies, the flattened copy of a transparent image, the image itself), and given
// back when it ends.
TEST(TextRecognition, ARecognitionHoldsItsPixelsInTheSharedDecodeBudget)
{
    struct Case {
        const char* name;
        QImage::Format format;
        std::int64_t expected;
    };
    // 400x300 is 120000 pixels. The image at 4 bytes each plus 3 bytes per pixel for the gray
    // copies gives 840000 for the opaque case. A transparent image adds a 4-byte flattened copy,
    // for 1320000 in all.
    constexpr std::int64_t pixels = 400 * 300;
    const Case cases[] = {
        {"opaque", QImage::Format_RGB32, pixels * 4 + 3 * pixels},
        {"with transparency", QImage::Format_ARGB32, pixels * 4 + pixels * 4 + 3 * pixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(400, 300, c.format);
        image.fill(Qt::white);
        EXPECT_EQ(textRecognitionBytes(image), c.expected);
        const std::int64_t before = ImageDecodeBudget::shared().inUse();
        auto script = std::make_shared<FakeOcrScript>();
        std::int64_t during = 0;
        // Samples the shared budget from inside the engine run, while the reservation is held;
        // after the run, use must return to where it started.
        script->duringRun = [&] { during = ImageDecodeBudget::shared().inUse(); };
        OcrEnginePool pool(fakeOcrFactory(script));
        recognizeTextBlocking(image, {}, pool);
        EXPECT_EQ(during - before, c.expected);
        EXPECT_EQ(ImageDecodeBudget::shared().inUse(), before);
    }
}

TEST(TextRecognition, InputIsGrayWithTransparencyOverWhite)
{
    struct Case {
        const char* name;
        QImage image;
        int expectedGray;
    };
    // A fully transparent image must come out white, as if laid over white. A 16-bit black image
    // and an indexed white one must convert to 8-bit gray 0 and 255.
    QImage transparent(4, 4, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    QImage sixteenBit(4, 4, QImage::Format_RGBA64);
    sixteenBit.fill(QColor(0, 0, 0));
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 255, 255)});
    indexed.fill(0);
    const Case cases[] = {
        {"transparent", transparent, 255},
        {"16-bit black", sixteenBit, 0},
        {"indexed white", indexed, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto gray = textRecognitionInput(c.image);
        ASSERT_TRUE(gray);
        EXPECT_EQ(gray->format(), QImage::Format_Grayscale8);
        EXPECT_EQ(qGray(gray->pixel(1, 1)), c.expectedGray);
    }
}

namespace {

// Awaits the coroutine form of recognition and stores its result. The outer optional tells whether
// the task got that far; the inner one is the text, absent when nothing was read or the run was
// stopped.
Task<void> recognizeInto(BackgroundRunner& runner, OcrEnginePool& pool, std::stop_token token,
                         std::optional<std::optional<QString>>* out)
{
    auto text = co_await recognizeText(runner, QImage(8, 8, QImage::Format_RGB32), token, pool);
    *out = std::move(text);
}

} // namespace

TEST(TextRecognition, TaskRunsOnAWorkerAndStopsWithTheTaskOrTheCaller)
{
    enum class Stop { none, callerBefore, taskDuringRun, callerDuringRun };
    struct Case {
        const char* name;
        Stop stop;
        int runs;
        std::optional<QString> expected;
    };
    // A caller stopped before the start keeps the engine from running at all. A stop during the
    // run lets the engine answer once, yet yields no text.
    const Case cases[] = {
        {"not stopped", Stop::none, 1, QString("Total\n42")},
        {"caller stopped before", Stop::callerBefore, 0, std::nullopt},
        {"task cancelled during the run", Stop::taskDuringRun, 1, std::nullopt},
        {"caller stopped during the run", Stop::callerDuringRun, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ManualMainLoop loop(clock);
        DeferredRunner runner(loop);
        auto script = std::make_shared<FakeOcrScript>();
        script->lines = QStringList{"Total", "42"};
        OcrEnginePool pool(fakeOcrFactory(script));
        std::stop_source caller;
        if (c.stop == Stop::callerBefore)
            caller.request_stop();
        std::optional<std::optional<QString>> out;
        // The hook is set after spawn yet still in time, because the engine runs only inside
        // runner.runAll below.
        TaskHandle handle = spawn(loop, recognizeInto(runner, pool, caller.get_token(), &out));
        script->duringRun = [&] {
            if (c.stop == Stop::taskDuringRun)
                handle.cancel();
            if (c.stop == Stop::callerDuringRun)
                caller.request_stop();
        };
        // The first loop pass lets the task hand its job to the runner, runAll runs that job and
        // fires the hook, and the second loop pass lets the task resume with the answer.
        loop.runUntilIdle();
        runner.runAll();
        loop.runUntilIdle();
        EXPECT_EQ(script->runs, c.runs);
        // A cancelled task ends without assigning out, so only its finished state is checked.
        if (c.stop == Stop::taskDuringRun) {
            EXPECT_TRUE(handle.isFinished());
        } else {
            ASSERT_TRUE(out.has_value());
            EXPECT_EQ(*out, c.expected);
        }
    }
}

TEST(TextRecognition, LiveAnalyzerReadsTheFirstImageOfAFileAndSaysWhetherItReadItWhole)
{
    QTemporaryDir folder;
    const QString png = folder.filePath("shot.png");
    ASSERT_TRUE(textImage({"Total", "42"}, Qt::black, Qt::white).save(png));
    const QString blank = folder.filePath("blank.png");
    ASSERT_TRUE(textImage({}, Qt::black, Qt::white).save(blank));
    // Cut short: the decoder could still give the rows it got, but the file is no image read.
    const QString truncated = folder.filePath("truncated.png");
    {
        QFile whole(png);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile cut(truncated);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.readAll().chopped(40));
    }
    const QString notImage = folder.filePath("notes.png");
    {
        QFile file(notImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Total 42");
    }
    ManualClock clock;
    ManualMainLoop loop(clock);
    FakeLanguageModel model;
    OcrEnginePool pool([] { return std::unique_ptr<OcrEngine>(TesseractEngine::start()); });
    DeferredRunner runner(loop);
    LiveScreenshotAnalyzer analyzer(runner, model, pool);
    std::stop_source stopped;
    stopped.request_stop();

    struct Case {
        const char* name;
        QString path;
        std::stop_token stop;
        RecognizedText expected;
    };
    // Only images read whole are complete, even when they hold no text. The cut file, the
    // non-image, the missing file and the stopped read all give the default RecognizedText.
    const Case cases[] = {
        {"a screenshot", png, {}, {QString("Total\n42"), true}},
        {"a blank screenshot", blank, {}, {std::nullopt, true}},
        {"cut short", truncated, {}, {}},
        {"not an image", notImage, {}, {}},
        {"gone", folder.filePath("gone.png"), {}, {}},
        {"stopped", png, stopped.get_token(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecognizedText read = analyzer.recognizeFile(QUrl::fromLocalFile(c.path), c.stop);
        EXPECT_EQ(read.text, c.expected.text);
        EXPECT_EQ(read.isComplete, c.expected.isComplete);
        // Reading by URL alone must give the same text as recognizeFile.
        EXPECT_EQ(analyzer.recognizeText(QUrl::fromLocalFile(c.path), c.stop), c.expected.text);
    }
}

TEST(TextRecognition, AStopWhileTheEngineRunsGivesNoneThoughTheEngineAnswers)
{
    QTemporaryDir folder;
    const QString png = folder.filePath("shot.png");
    ASSERT_TRUE(textImage({"Total"}, Qt::black, Qt::white).save(png));
    enum class Entry { blocking, file, image };
    // For each entry point the stop fires inside the engine run: the blocking call, the analyzer's
    // file read and its image read.
    const std::pair<const char*, Entry> entries[] = {
        {"blocking call", Entry::blocking}, {"file of the analyzer", Entry::file}, {"image of the analyzer", Entry::image}};
    for (const auto& [name, entry] : entries) {
        SCOPED_TRACE(name);
        auto script = std::make_shared<FakeOcrScript>();
        script->lines = QStringList{"Total"};
        std::stop_source stop;
        // The engine sees the stop but answers all the same, as one that finished its last step does.
        script->duringRun = [&stop] { stop.request_stop(); };
        OcrEnginePool pool(fakeOcrFactory(script));
        ManualClock clock;
        ManualMainLoop loop(clock);
        DeferredRunner runner(loop);
        FakeLanguageModel model;
        LiveScreenshotAnalyzer analyzer(runner, model, pool);
        std::optional<QString> text;
        switch (entry) {
        case Entry::blocking:
            text = recognizeTextBlocking(QImage(png), stop.get_token(), pool);
            break;
        case Entry::file:
            text = analyzer.recognizeText(QUrl::fromLocalFile(png), stop.get_token());
            break;
        case Entry::image:
            text = analyzer.recognizeTextInImage(QImage(png), stop.get_token());
            break;
        }
        // The engine ran once and saw the stop, but its answer is discarded, so the text is empty.
        EXPECT_EQ(script->runs, 1);
        EXPECT_TRUE(script->flagSeenDuringRun);
        EXPECT_EQ(text, std::nullopt);
    }
}
