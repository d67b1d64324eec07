// Developer tool: prints the window scan of each image file given as JSON (frames, flags, shadow
// margins, the window Extract Window would take, and the time the scan took).
//
//   window_scan_json screenshot.png [more.png ...]

#include "imaging/ImageOperations.h"
#include "imaging/ImageOperationsWindows.h"
#include "platform/ImageFileChecks.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <chrono>
#include <cstdio>

using namespace quillfern;

namespace {

// Maps the margin's source to the string written under "source"; the return after the switch
// covers a value that matches none of the three cases and reports it as "none".
const char* sourceName(WindowShadowMargin::Source source)
{
    switch (source) {
    case WindowShadowMargin::Source::measured:
        return "measured";
    case WindowShadowMargin::Source::estimated:
        return "estimated";
    case WindowShadowMargin::Source::none:
        return "none";
    }
    return "none";
}

// Writes one window as an object: its frame as x, y, width and height, its four shadow margins
// with their source, and its four flags, copied as they stand.
QJsonObject windowJson(const ImageOperations::DetectedWindow& w)
{
    return QJsonObject {
        { "frame", QJsonObject { { "x", w.frame.x() }, { "y", w.frame.y() }, { "width", w.frame.width() }, { "height", w.frame.height() } } },
        { "shadow", QJsonObject { { "left", w.shadow.left }, { "top", w.shadow.top }, { "right", w.shadow.right },
                                  { "bottom", w.shadow.bottom }, { "source", sourceName(w.shadow.source) } } },
        { "hasTitleBarButtons", w.hasTitleBarButtons },
        { "isFullyDrawn", w.isFullyDrawn },
        { "isCovered", w.isCovered },
        { "isEnclosed", w.isEnclosed },
    };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    applyImageAllocationLimit();
    // Drops the program name, so every remaining argument is taken as a path; there are no
    // options.
    const QStringList paths = app.arguments().mid(1);
    // Exit codes: 2 when no path is given, 1 when any file could not be read, 0 otherwise.
    if (paths.isEmpty()) {
        std::fprintf(stderr, "usage: window_scan_json image.png [more.png ...]\n");
        return 2;
    }
    int status = 0;
    for (const QString& path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        QJsonObject out { { "file", path } };
        // The clock starts just before the scan and is read right after it, so "milliseconds"
        // covers the scan alone, not the pixel scale, the best-window choice or the JSON.
        const auto start = std::chrono::steady_clock::now();
        try {
            const ImageOperations::WindowScan scan = ImageOperations::scan(url);
            const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const std::optional<double> scale = ImageOperations::pixelScale(url);
            QJsonArray windows;
            for (const auto& w : scan.windows)
                windows.append(windowJson(w));
            out["width"] = scan.image.width();
            out["height"] = scan.image.height();
            // A file with no pixel scale gets a JSON null rather than a missing key.
            out["scale"] = scale ? QJsonValue(*scale) : QJsonValue();
            out["milliseconds"] = milliseconds;
            out["windows"] = windows;
            const auto best = ImageOperations::bestWindow(scan.windows);
            out["best"] = best ? QJsonValue(windowJson(*best)) : QJsonValue();
        } catch (OperationError) {
            out["error"] = "unreadable";
            status = 1;
        }
        // Each file is printed as its own indented document, one after another, so the output is a
        // run of objects rather than one array.
        std::printf("%s", QJsonDocument(out).toJson(QJsonDocument::Indented).constData());
    }
    return status;
}
