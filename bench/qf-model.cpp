// qf-model: runs the application model on a folder, the way Quillfern does, and prints each record
// it adds, moves or removes, and each time it would show or hide the popup.
//
//   qf-model [--choose] <folder>
//
// The folder is stored as the watched folder when none is stored yet, or with --choose as the
// person's choice of another folder; a folder already stored is otherwise watched as it is, so
// that a start while its disk is away changes nothing. The records are kept in screenshots.json under
// the data folder (XDG_DATA_HOME): point XDG_DATA_HOME and XDG_CONFIG_HOME at a scratch folder to
// leave your own alone. Stop it with Ctrl-C.

#include "imaging/LiveDependencies.h"
#include "model/AppModel.h"
#include "platform/ImageFileChecks.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/Localization.h"
#include "platform/SystemEvents.h"
#include "platform/SystemWakeSource.h"
#include "records/ScreenshotRecordStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <map>

using namespace quillfern;

namespace {

void print(const QString& kind, const QString& text)
{
    static QTextStream out(stdout);
    out << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << kind.leftJustified(10)
        << ' ' << text << Qt::endl;
}

QString describe(const ScreenshotItem& item)
{
    return item.id.toString(QUuid::WithoutBraces).left(8) + QStringLiteral("  ") + item.statusLabel()
        + QStringLiteral("  ") + item.url.toLocalFile();
}

// The popup, as lines of text.
class PrintingPresenter final : public CapturePromptPresenting {
public:
    bool isUserEngaged() const override { return false; }
    void show(const ScreenshotItem& item, AppModel*) override { print(QStringLiteral("popup"), describe(item)); }
    void hide() override { print(QStringLiteral("popup"), QStringLiteral("hidden")); }
    void focus() override {}
};

// Prints the difference between the records as they were and as they are.
class RecordPrinter {
public:
    void update(const std::vector<ScreenshotItem>& items)
    {
        std::map<QUuid, ScreenshotItem> now;
        for (const ScreenshotItem& item : items)
            now.emplace(item.id, item);
        for (const auto& [id, item] : now) {
            const auto before = known_.find(id);
            if (before == known_.end())
                print(QStringLiteral("added"), describe(item));
            else if (before->second.url != item.url)
                print(QStringLiteral("moved"), describe(item));
            else if (before->second.state != item.state)
                print(QStringLiteral("decided"), describe(item));
        }
        for (const auto& [id, item] : known_) {
            if (!now.contains(id))
                print(QStringLiteral("removed"), describe(item));
        }
        known_ = std::move(now);
    }

private:
    std::map<QUuid, ScreenshotItem> known_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installTranslations();
    applyImageAllocationLimit();

    QStringList arguments = app.arguments().mid(1);
    const bool choose = !arguments.isEmpty() && arguments.front() == QLatin1String("--choose");
    if (choose)
        arguments.removeFirst();
    if (arguments.size() != 1 || arguments.front().startsWith(QLatin1Char('-'))) {
        QTextStream(stderr) << "usage: qf-model [--choose] <folder>\n";
        return 2;
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(arguments.front()).absoluteFilePath());

    static LiveClock clock;
    AppModelDependencies dependencies = liveDependencies();
    dependencies.now = [] { return clock.now(); };
    dependencies.promptPresenter = std::make_shared<PrintingPresenter>();
    const std::optional<QUrl> stored = dependencies.watchFolderStore->recordedFolder();
    // Storing another folder under a stored one's path would take it for the person's new choice.
    if (choose || !stored) {
        dependencies.watchFolderStore->saveFolder(folder);
        print(QStringLiteral("folder"), folder.toLocalFile());
    } else {
        print(QStringLiteral("folder"), stored->toLocalFile() + QStringLiteral("  (stored; --choose stores another)"));
    }
    print(QStringLiteral("records"), dependencies.recordStore->filePath());

    const AppModel::Runtime runtime{&clock, &LiveMainLoop::shared(), &LiveBackgroundRunner::shared(),
                                    &SystemWakeSource::shared(), &SystemEvents::shared()};
    AppModel model(std::move(dependencies), runtime);
    RecordPrinter printer;
    printer.update(model.items());
    QObject::connect(&model, &AppModel::itemsChanged, [&] { printer.update(model.items()); });
    QObject::connect(&model, &AppModel::watcherStatusChanged,
                     [&] { print(QStringLiteral("status"), message(model.watcherStatus())); });
    QObject::connect(&model, &AppModel::unavailableItemIDsChanged, [&] {
        print(QStringLiteral("unavailable"), QStringLiteral("%1 of %2 records").arg(model.unavailableItemIDs().size()).arg(model.items().size()));
    });
    model.start();
    return app.exec();
}
