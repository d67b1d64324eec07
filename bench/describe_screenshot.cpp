// Developer check of the analysis on real parts: prints the text read in a PNG and, when a local
// model server offers a vision model on this machine, the description and filename it suggests;
// otherwise the reason descriptions are unavailable.
//
//   describe_screenshot path/to/screenshot.png [port]

#include "imaging/ImageAnalysisService.h"
#include "imaging/TextRecognition.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/LocalModelServerClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

#include <cstdio>

using namespace quillfern;

namespace {

// Gives each unavailability reason the spelling of its enumerator for the printout. The trailing
// "?" covers any value outside the three listed cases, which would otherwise fall out of the
// switch.
const char* reasonName(AnalysisError::Unavailability reason)
{
    switch (reason) {
    case AnalysisError::Unavailability::appleIntelligenceNotEnabled:
        return "appleIntelligenceNotEnabled";
    case AnalysisError::Unavailability::modelNotReady:
        return "modelNotReady";
    case AnalysisError::Unavailability::deviceNotEligible:
        return "deviceNotEligible";
    }
    return "?";
}

// Reads the image, awaits text recognition on the runner, then awaits the analysis, printing each
// result. It ends the event loop itself, with code 1 for an unreadable file and 0 otherwise,
// because main returns whatever app.exec() returns.
Task<void> run(BackgroundRunner& runner, SystemLanguageModel& model, QString path)
{
    QImageReader reader(path);
    // Keeps the pixels as stored rather than turned by the file's orientation metadata.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        std::printf("Not a readable image: %s\n", qPrintable(path));
        QCoreApplication::exit(1);
        co_return;
    }
    auto recognition = recognizeText(runner, image);
    // An empty optional prints "(none)" and is still handed to the analysis as the absent text.
    const std::optional<QString> text = co_await recognition;
    std::printf("Text:\n%s\n\n", text ? qPrintable(*text) : "(none)");

    Task<ScreenshotAnalysisResult> analysis = ImageAnalysisService::analyze(model, runner, QUrl::fromLocalFile(path), text);
    // The analysis error is caught here so the final exit call is still reached. An Unavailable
    // error prints its reason before the general description.
    try {
        const ScreenshotAnalysisResult result = co_await analysis;
        std::printf("Description: %s\nFilename: %s\n", qPrintable(result.description), qPrintable(result.filename));
    } catch (const AnalysisError& error) {
        if (const auto* unavailable = error.as<AnalysisError::Unavailable>())
            std::printf("Unavailable: %s\n", reasonName(unavailable->reason));
        std::printf("%s\n", qPrintable(error.errorDescription()));
    }
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: describe_screenshot <png> [port]\n");
        return 2;
    }
    const QString path = QFileInfo(arguments[1]).absoluteFilePath();
    // The port argument goes through toUInt and a cast to 16 bits. Without a second argument the
    // default port is used.
    const auto port = arguments.size() > 2 ? static_cast<quint16>(arguments[2].toUInt()) : kDefaultModelServerPort;

    LiveMainLoop& loop = LiveMainLoop::shared();
    LiveBackgroundRunner& runner = LiveBackgroundRunner::shared();
    LiveClock clock;
    LocalModelServerClient model(loop, clock, runner, port);
    // The coroutine's own exit call is what makes app.exec() return, and with which code.
    spawn(loop, run(runner, model, path));
    return app.exec();
}

