// qf-watch: watches a folder the way Quillfern does and prints every report of the watcher.
//
//   qf-watch [--all] <folder>
//
// --all also reports images that carry no screen-capture mark ("Also detect images from other
// apps"). Stop it with Ctrl-C.

#include "platform/ImageFileChecks.h"
#include "platform/Localization.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>


using namespace quillfern;

namespace {

// Pairs each watcher status with its enumerator's name, so a status line shows a fixed name beside
// the text that message() gives for it.
const char* statusName(WatcherStatus status)
{
    switch (status) {
    case WatcherStatus::notChosen:
        return "notChosen";
    case WatcherStatus::watching:
        return "watching";
    case WatcherStatus::notFound:
        return "notFound";
    case WatcherStatus::volumeNotConnected:
        return "volumeNotConnected";
    case WatcherStatus::notPermitted:
        return "notPermitted";
    }
    // Reached only for a value outside the five cases above, since each of them returns.
    return "?";
}

void print(const QString& kind, const QString& text)
{
    // Built on the first call and shared by every later one; Qt::endl flushes each line at once.
    static QTextStream out(stdout);
    out << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << kind.leftJustified(10)
        << ' ' << text << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    installTranslations();
    applyImageAllocationLimit();

    bool all = false;
    QString folder;
    const QStringList arguments = app.arguments().mid(1);
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--all")) {
            all = true;
        } else if (argument.startsWith(QLatin1Char('-')) || !folder.isEmpty()) {
            QTextStream(stderr) << "usage: qf-watch [--all] <folder>\n";
            return 2;
        } else {
            // A relative folder is resolved against the current directory once, here.
            folder = QFileInfo(argument).absoluteFilePath();
        }
    }
    // Only --all, or no argument at all, leaves the folder empty.
    if (folder.isEmpty()) {
        QTextStream(stderr) << "usage: qf-watch [--all] <folder>\n";
        return 2;
    }

    std::shared_ptr<ScreenshotInboxMonitor> monitor = ScreenshotInboxMonitor::live();
    monitor->setOnScreenshot([](const QUrl& url) { print(QStringLiteral("screenshot"), url.toLocalFile()); });
    monitor->setOnArrivedScreenshot([](const QUrl& url) { print(QStringLiteral("arrived"), url.toLocalFile()); });
    // Removals arrive as one batch of URLs and are printed one line per file.
    monitor->setOnRemoval([](const std::vector<QUrl>& urls) {
        for (const QUrl& url : urls)
            print(QStringLiteral("removed"), url.toLocalFile());
    });
    monitor->setOnStatusChange([](WatcherStatus status) {
        print(QStringLiteral("status"), QString::fromLatin1(statusName(status)) + QStringLiteral(": ") + message(status));
    });
    monitor->setIncludesNonCaptureImages(all);
    print(QStringLiteral("folder"), folder);
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    monitor->start();
    // Every report comes from this event loop, which runs until the process is stopped.
    return app.exec();
}
