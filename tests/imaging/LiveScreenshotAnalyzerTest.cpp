/*
 * Runs one real description through LiveScreenshotAnalyzer, using a one-thread
 * LiveBackgroundRunner, a LocalModelServerClient that talks to a local fake model server, and a
 * fake OCR pool. The coroutine is spawned on a loop with manual timers. The test pumps events
 * until it ends, then checks the cleaned filename and how many requests reached the server.
 */
#include "imaging/LiveScreenshotAnalyzer.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LocalModelServerClient.h"
#include "support/AnalysisFakeModelServer.h"
#include "support/AnalysisFakeOcrEngine.h"
#include "support/AnalysisTestLoop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

} // namespace

// With a single worker, a description that parked its worker while the main thread worked would
// leave nothing to read the screenshot for the request: the two would wait on each other.
TEST(LiveScreenshotAnalyzer, DescribesWithASingleWorkerAndALiveClient)
{
    QTemporaryDir folder;
    const QString png = folder.filePath("shot.png");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(png));

    // The fake server lists one model and reports it as vision-capable. Every other path gets a
    // chat reply whose lower-case filename the analyzer must return capitalised.
    FakeModelServer server([](const ReceivedRequest& request) -> std::optional<QByteArray> {
        if (request.path == "/api/tags")
            return FakeModelServer::response(200, json({{"models", QJsonArray{QJsonObject{{"model", "eyes:1"}}}}}));
        if (request.path == "/api/show")
            return FakeModelServer::response(200, json({{"capabilities", QJsonArray{"vision"}}}));
        const QString answer = R"({"description":"A blank window.","filename":"blank window"})";
        return FakeModelServer::response(
            200, json({{"message", QJsonObject{{"role", "assistant"}, {"content", answer}}}, {"done_reason", "stop"}}));
    });
    QtLoopWithManualTimers loop;
    LiveBackgroundRunner runner(1);
    LocalModelServerClient client(loop, loop, runner, server.port());
    auto script = std::make_shared<FakeOcrScript>();
    OcrEnginePool pool(fakeOcrFactory(script));
    LiveScreenshotAnalyzer analyzer(runner, client, pool);

    std::optional<ScreenshotAnalysisResult> result;
    bool finished = false;
    // Any exception is swallowed so that finished is always set and the wait below ends; a failure
    // then shows up as an empty result.
    auto describe = [](ScreenshotAnalyzing& a, QString path, std::optional<ScreenshotAnalysisResult>* out,
                       bool* done) -> Task<void> {
        try {
            *out = co_await a.describe(QUrl::fromLocalFile(path), QString("Blank"));
        } catch (...) {
        }
        *done = true;
    };
    spawn(loop, describe(analyzer, png, &result, &finished));
    ASSERT_TRUE(processEventsUntil([&] { return finished; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->filename, "Blank window");
    // Three requests: the model list, the model details and the chat itself.
    EXPECT_EQ(server.requests().size(), 3);
}
