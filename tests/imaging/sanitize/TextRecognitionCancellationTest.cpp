/*
 * Checks that recognizeTextBlocking returns std::nullopt when the stop token fires or an engine
 * fails, and that the OcrEnginePool it draws from starts, runs and keeps engines only as each case
 * requires. Most tests use a scripted fake engine whose counters (starts, runs) and flag show
 * whether an engine was started, ran, or saw the stop request mid-run. The last test builds real
 * Tesseract engines over an empty data folder so that starting one fails. Every path returns
 * nullopt, so only the counters and a later request_stop tell the cases apart.
 */
#include "imaging/TextRecognition.h"
#include "platform/TesseractEngine.h"
#include "support/AnalysisFakeOcrEngine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

// The content is never read back: every test expects nullopt.
QImage smallImage()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(TextRecognitionCancellation, StoppedBeforeTheCallNeverReachesAnEngine)
{
    auto script = std::make_shared<FakeOcrScript>();
    script->lines = QStringList{"Total"};
    OcrEnginePool pool(fakeOcrFactory(script));
    std::stop_source source;
    // The stop comes before the call, so the expected nullopt must arrive without the pool
    // starting an engine (starts stays 0).
    source.request_stop();

    EXPECT_EQ(recognizeTextBlocking(smallImage(), source.get_token(), pool), std::nullopt);
    EXPECT_EQ(script->starts, 0);
    EXPECT_EQ(script->runs, 0);
}

TEST(TextRecognitionCancellation, StoppedDuringTheRunGivesNoneAndRaisesTheEngineFlag)
{
    auto script = std::make_shared<FakeOcrScript>();
    script->lines = QStringList{"Total", "42"};
    std::stop_source source;
    // The fake calls this from inside its run, so the stop lands while the engine works;
    // flagSeenDuringRun shows that the request reached the engine.
    script->duringRun = [&source] { source.request_stop(); };
    OcrEnginePool pool(fakeOcrFactory(script));

    EXPECT_EQ(recognizeTextBlocking(smallImage(), source.get_token(), pool), std::nullopt);
    EXPECT_EQ(script->runs, 1);
    EXPECT_TRUE(script->flagSeenDuringRun);
}

TEST(TextRecognitionCancellation, AFailedRunLeavesNothingListeningOnTheToken)
{
    auto script = std::make_shared<FakeOcrScript>();
    // No lines makes the fake run fail, giving the error path instead of a cancellation.
    script->lines = std::nullopt;
    OcrEnginePool pool(fakeOcrFactory(script));
    std::stop_source source;

    // request_stop below returns true because it is the first request; any callback still
    // registered on the token would run at that point.
    EXPECT_EQ(recognizeTextBlocking(smallImage(), source.get_token(), pool), std::nullopt);
    // A handler left behind would write into the finished run's flag (caught by the sanitizer).
    EXPECT_TRUE(source.request_stop());
    EXPECT_EQ(script->runs, 1);
}

TEST(TextRecognitionCancellation, AnEngineThatCannotStartGivesNoneAndIsNotPooled)
{
    QTemporaryDir emptyDataFolder;
    ASSERT_TRUE(emptyDataFolder.isValid());
    int starts = 0;
    OcrEnginePool pool([&] {
        ++starts;
        // Each request calls the factory again (starts == 2), and the engine that could not start
        // is not kept idle.
        return std::unique_ptr<OcrEngine>(TesseractEngine::start(emptyDataFolder.path()));
    });
    std::stop_source source;

    EXPECT_EQ(recognizeTextBlocking(smallImage(), source.get_token(), pool), std::nullopt);
    EXPECT_EQ(recognizeTextBlocking(smallImage(), source.get_token(), pool), std::nullopt);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_TRUE(source.request_stop());
}
