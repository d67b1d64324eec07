// Pictures of the Inbox window for a person to look at: 300 real PNG screenshots in a temporary
// folder, records in mixed states on the tests' model harness (fixed clock, en_US, DejaVu fonts),
// and each window state and dialog saved as PNG.
//
//   inbox_snapshots [out-folder]     (default: build/artifacts/inbox/)
//
// Offscreen. The test command runs it once, so every run leaves its pictures.
#include "inbox/ContentView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/RecognizedTextSheet.h"
#include "platform/Localization.h"
#include "support/ModelHarness.h"
#include "support/RecordingPasteboard.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

using namespace quillfern;

namespace {

// Number of PNG files and records made. The fixed indices used later (7, 42, 99) need it above 99.
constexpr int kScreenshots = 300;

// Paints a fake screenshot that is the same for every run. The hue steps 29 degrees per index,
// modulo 360: index 2 gives 58. Each index gets a darker title bar, eight grey bars and its title.
QImage screenshot(int index)
{
    QImage image(480, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 29) % 360, 40, 245));
    QPainter painter(&image);
    painter.fillRect(0, 0, 480, 28, QColor::fromHsv((index * 29) % 360, 90, 200));
    for (int line = 0; line < 8; ++line)
        painter.fillRect(24, 48 + line * 28, 120 + (index * 17 + line * 43) % 300, 12, QColor(90, 90, 90));
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 480, 28), Qt::AlignCenter, QStringLiteral("Screenshot %1").arg(index));
    return image;
}

// Drives one ContentView through thirteen states and grabs each one. Every step in run undoes what
// it changed before the next shot, so the order of steps matters.
class Snapshots {
public:
    explicit Snapshots(QString out)
        : out_(std::move(out))
    {
        QDir().mkpath(out_);
        AppModel& model = harness_.make();
        // The watched folder is the temporary folder that holds the painted PNGs.
        model.setWatchFolderURL(QUrl::fromLocalFile(folder_.path()));
        model.setWatcherStatus(WatcherStatus::watching);
        model.setItems(makeRecords());
        // Shot 12 selects items[7] to show one of these unavailable records.
        model.setUnavailableItemIDs({model.items()[7].id, model.items()[42].id, model.items()[99].id});
        InboxServices services;
        services.pasteboard = pasteboard_;
        // Reveal and share do nothing here; only the pasteboard records what it is given.
        services.reveal = [](const QList<QUrl>&) {};
        services.share = [](const QList<QUrl>&, std::function<void()>) {};
        window_ = std::make_unique<ContentView>(model, presentation_, services);
        window_->resize(920, 620);
        window_->show();
        settle();
    }

    int run()
    {
        AppModel& model = *harness_.model;
        const auto& items = model.items();
        shoot(*window_, "01-nothing-selected");

        presentation_->setFilter({QStringLiteral("012"), InboxFilter::Scope::all});
        settle();
        model.setSelectedItemID(items[12].id);
        shoot(*window_, "02-search-one-detail");

        model.setSelectedItemIDs({});
        presentation_->setFilter({QString(), InboxFilter::Scope::temporary});
        shoot(*window_, "03-temporary-filter");

        presentation_->setFilter({});
        model.setSelectedItemIDs({items[3].id, items[4].id, items[42].id});
        // The batch is cleared right after the shot so later pictures show no batch progress.
        presentation_->setTextExtraction(InboxPresentation::TextExtractionBatch{3, 1});
        shoot(*window_, "04-three-selected-batch-reading");
        presentation_->setTextExtraction(std::nullopt);

        model.setSelectedItemIDs({});
        presentation_->setFilter({QStringLiteral("no such words"), InboxFilter::Scope::all});
        shoot(*window_, "05-no-results");
        presentation_->setFilter({});

        // The folder is kept and put back so that only shot 06 shows the setup state.
        const auto folder = model.watchFolderURL();
        model.setWatchFolderURL(std::nullopt);
        shoot(*window_, "06-folder-setup");
        model.setWatchFolderURL(folder);

        model.setWatcherStatus(WatcherStatus::notFound);
        model.setBackgroundIssue(BackgroundIssue::expiredScreenshotsNotTrashed(3));
        model.setSelectedItemID(items[10].id);
        shoot(*window_, "07-banners-and-cropped-detail");
        model.setWatcherStatus(WatcherStatus::watching);
        model.setBackgroundIssue(std::nullopt);

        model.setSelectedItemID(items[0].id);
        settle();
        window_->openContextMenu({items[1].id}, window_->mapToGlobal(QPoint(120, 160)));
        settle();
        // A missing menu skips its shot, leaves count_ short and makes run return 1.
        if (QMenu* menu = window_->contextMenu()) {
            shoot(*menu, "08-row-actions-menu");
            menu->close();
        }

        model.setSelectedItemID(items[5].id);
        settle();
        presentation_->beginRename(items[5]);
        shoot(*window_, "09-rename-field");
        presentation_->setRenameSession(std::nullopt);

        // Asks for confirmation for three records. Rejecting the box cancels the deletion.
        presentation_->requestDeletion({items[1], items[2], items[3]}, DisposalReason::chosen);
        settle();
        if (QMessageBox* box = window_->batchDialog()) {
            shoot(*box, "10-batch-confirmation");
            box->reject();
        }
        settle();

        presentation_->showRecognizedText(items[0], model);
        settle();
        if (RecognizedTextSheet* sheet = window_->textSheet()) {
            shoot(*sheet, "11-text-sheet");
            sheet->reject();
        }
        settle();

        model.setSelectedItemID(items[7].id);
        shoot(*window_, "12-unavailable-detail");

        model.setSelectedItemID(items[2].id);
        // The window is shrunk only for the last shot, so no earlier picture depends on this size.
        window_->resize(720, 460);
        shoot(*window_, "13-window-720x460");

        QTextStream(stdout) << "Inbox pictures: " << QDir(out_).absolutePath() << " (" << count_ << " files)\n";
        // 13 is the number of shoot calls. A missing dialog or a failed save gives exit code 1.
        return count_ == 13 ? 0 : 1;
    }

private:
    // State cycles by i % 3. For example i = 10 is temporary, created 3300 s before now and
    // expiring 1200 s after it, and gets recognized text (i % 5 == 0) and capture kind 1.
    std::vector<ScreenshotItem> makeRecords()
    {
        std::vector<ScreenshotItem> items;
        const Date now = harness_.clock.now();
        for (int i = 0; i < kScreenshots; ++i) {
            const QString path = folder_.filePath(QStringLiteral("Screenshot %1.png").arg(i, 3, 10, QLatin1Char('0')));
            screenshot(i).save(path);
            ScreenshotItem item;
            item.id = QUuid::createUuid();
            item.url = QUrl::fromLocalFile(path);
            // Newest first, a few minutes apart, reaching back over several days.
            item.createdAt = now.addingSeconds(-300.0 * (i + 1));
            item.state = i % 3 == 0 ? ScreenshotItem::State::pending
                                    : (i % 3 == 1 ? ScreenshotItem::State::temporary : ScreenshotItem::State::permanent);
            if (item.state == ScreenshotItem::State::temporary)
                item.expiresAt = now.addingSeconds(600.0 + 60.0 * i);
            if (i % 4 == 0) {
                item.imageDescription = QStringLiteral("A window with a title bar and %1 lines of grey text.").arg(8);
                item.suggestedName = QStringLiteral("Grey text window %1").arg(i);
            }
            if (i % 5 == 0)
                item.recognizedText = QStringLiteral("Screenshot %1\nLine one of the text\nLine two of the text").arg(i);
            item.captureKind = static_cast<CaptureKind>(i % 3);
            if (i % 11 == 0)
                item.arrivedFromElsewhere = true;
            items.push_back(std::move(item));
        }
        // One crop of the screenshot before it.
        items[10].sourceItemID = items[9].id;
        items[10].arrivedFromElsewhere.reset();
        return items;
    }

    // Each round handles pending events, deletes widgets queued with deleteLater (closed menus and
    // dialogs), and runs the harness's own loop. Ten rounds let chains of posted work finish
    // before a grab.
    void settle()
    {
        for (int round = 0; round < 10; ++round) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            harness_.settle();
        }
    }

    // Only a successful save counts toward the thirteen that run checks.
    void shoot(QWidget& widget, const char* name)
    {
        settle();
        if (widget.grab().toImage().save(out_ + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")))
            ++count_;
    }

    QString out_;
    QTemporaryDir folder_;
    testing::ModelHarness harness_;
    // Shared with the services handed to the window.
    std::shared_ptr<testing::RecordingPasteboard> pasteboard_ = std::make_shared<testing::RecordingPasteboard>();
    // The presentation posts on the harness's loop, which settle drives.
    std::shared_ptr<InboxPresentation> presentation_ = std::make_shared<InboxPresentation>(harness_.loop);
    // Declared after harness_ and presentation_, so it is destroyed before the model and
    // presentation it uses.
    std::unique_ptr<ContentView> window_;
    int count_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Always offscreen, so the grabs need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // One fixed font family and size keep the text in the pictures the same from run to run.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    QApplication::setFont(font);
    installTranslations();
    // The folder argument is decoded with the local 8-bit encoding.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUILLFERN_ARTIFACTS_DIR "/inbox");
    Snapshots snapshots(out);
    return snapshots.run();
}
