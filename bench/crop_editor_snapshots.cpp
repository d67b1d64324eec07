// Pictures of the crop editor on a real screenshot, for a person to judge how it looks and what
// the live window scan finds:
//
//   crop_editor_snapshots [out-folder] [screenshot.png]
//
// Without a screenshot it paints a desktop of windows with shadows and saves it beside the pictures.
// It writes: Crop… with a dragged selection; Extract Window… with the live scan's candidates and
// the shadow included; the replace confirmation; an unreadable file; the editor at its minimum
// size. Offscreen, in English (en_US), on the tests' model harness; the out-folder defaults to
// build/artifacts/crop-editor-real.

#include "imaging/ImageOperations.h"
#include "inbox/CropCanvas.h"
#include "inbox/ImageEditorView.h"
#include "platform/ImageFileChecks.h"
#include "platform/Localization.h"
#include "support/ModelHarness.h"
#include "support/RecordingPasteboard.h"
#include "support/ScreenshotPainter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

using namespace quillfern;

class Snapshots {
public:
    Snapshots(QString outFolder, QString screenshotPath)
        : out_(std::move(outFolder))
        , screenshot_(std::move(screenshotPath))
    {
        AppModelDependencies d = harness_.dependencies();
        d.scanWindows = [](const QUrl& url, std::stop_token stop) { return ImageOperations::scan(url, stop); };
        harness_.make(std::move(d));
        inbox_.resize(1100, 760);
        inbox_.show();
    }

    int run()
    {
        if (!QDir().mkpath(out_) || !folder_.isValid())
            return fail("cannot make the folders");
        const QString copy = folder_.filePath(QStringLiteral("Screenshot.png"));
        if (screenshot_.isEmpty()) {
            screenshot_ = QDir(out_).filePath(QStringLiteral("painted-desktop.png"));
            if (!painting::paintedDesktop(QSize(1600, 1000), 11).save(screenshot_, "PNG"))
                return fail("cannot save the painted desktop");
        }
        if (!QFile::copy(screenshot_, copy))
            return fail("cannot copy the screenshot");
        const ScreenshotItem item = addRecord(copy);

        // Crop… with a dragged selection.
        ImageEditorView* editor = open(item, false);
        if (!editor->hasImage())
            return fail("the screenshot does not decode");
        drag(editor, {0.2, 0.2}, {0.7, 0.65});
        save(editor, QStringLiteral("crop-dragged"));

        // The same editor at its minimum size.
        editor->resize(editor->minimumSize());
        save(editor, QStringLiteral("minimum-size"));

        // The replace confirmation.
        editor->askToReplace();
        if (QMessageBox* box = editor->replaceConfirmation()) {
            settle();
            saveImage(box->grab().toImage(), QStringLiteral("replace-confirmation"));
            box->reject();
        }
        close(editor);

        // Extract Window… with the live scan and the shadow included.
        harness_.model->setRememberedIncludesShadow(true);
        editor = open(item, true);
        std::printf("Extract Window found %zu possible window(s)\n", editor->state().candidates.size());
        save(editor, QStringLiteral("extract-window-shadow-on"));
        close(editor);
        harness_.model->setRememberedIncludesShadow(false);

        // An unreadable file.
        const QString broken = folder_.filePath(QStringLiteral("Broken.png"));
        QFile::copy(copy, broken);
        QFile::resize(broken, QFileInfo(broken).size() / 3);
        editor = open(addRecord(broken), false);
        save(editor, QStringLiteral("unreadable-file"));
        close(editor);
        return status_;
    }

private:
    ScreenshotItem addRecord(const QString& path)
    {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(path);
        item.createdAt = harness_.clock.now();
        std::vector<ScreenshotItem> items = harness_.model->items();
        items.insert(items.begin(), item);
        harness_.model->setItems(std::move(items));
        return item;
    }

    ImageEditorView* open(const ScreenshotItem& item, bool detectWindow)
    {
        auto* editor = new ImageEditorView(*harness_.model, item, detectWindow, pasteboard_, &inbox_);
        editor->open();
        harness_.settle();
        return editor;
    }

    void close(ImageEditorView* editor)
    {
        editor->reject();
        delete editor;
        harness_.settle();
    }

    // A drag on the canvas between two points given as fractions of the drawn image.
    static void drag(ImageEditorView* editor, QPointF from, QPointF to)
    {
        auto* canvas = editor->findChild<CropCanvas*>();
        settle();
        const QRectF frame = canvas->mapping().imageFrame(canvas->imageSize());
        const auto at = [&](QPointF fraction) {
            return QPointF(frame.x() + frame.width() * fraction.x(), frame.y() + frame.height() * fraction.y());
        };
        const auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
            QMouseEvent event(type, point, canvas->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(canvas, &event);
        };
        send(QEvent::MouseButtonPress, at(from), Qt::LeftButton);
        send(QEvent::MouseMove, at(to), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at(to), Qt::NoButton);
    }

    // Layouts settle one level per pass of their requests.
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    void save(QWidget* window, const QString& name)
    {
        settle();
        saveImage(window->grab().toImage(), name);
    }

    void saveImage(const QImage& image, const QString& name)
    {
        const QString path = QDir(out_).filePath(name + QStringLiteral(".png"));
        if (image.save(path, "PNG"))
            std::printf("%s\n", qPrintable(path));
        else
            fail(qPrintable(QStringLiteral("cannot write %1").arg(path)));
    }

    int fail(const char* why)
    {
        std::fprintf(stderr, "crop_editor_snapshots: %s\n", why);
        status_ = 1;
        return status_;
    }

    QString out_;
    QString screenshot_;
    testing::ModelHarness harness_;
    testing::RecordingPasteboard pasteboard_;
    QTemporaryDir folder_;
    QWidget inbox_;
    int status_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installTranslations();
    applyImageAllocationLimit();
    const QStringList arguments = app.arguments();
    const QString out = arguments.size() > 1 ? arguments[1]
                                             : QStringLiteral(QUILLFERN_ARTIFACTS_DIR "/crop-editor-real");
    const QString screenshot = arguments.size() > 2 ? arguments[2] : QString();
    return Snapshots(out, screenshot).run();
}
