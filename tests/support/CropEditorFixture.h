#pragma once

// A crop editor over an Inbox-like parent window, on the model harness: real PNG files in a
// temporary folder, the window scan answering what the test sets, the decode and the scan waiting
// in the harness's deferred runner until the test lets them run, announcements recorded and the
// clipboard a recording one. For the crop editor's tests only (they link the Inbox library).

#include "inbox/ImageEditorView.h"
#include "records/OperationError.h"
#include "support/Artifacts.h"
#include "support/ModelHarness.h"
#include "support/RecordingPasteboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillfern::testing {

class CropEditorFixture {
public:
    CropEditorFixture()
    {
        AppModelDependencies d = harness.dependencies();
        d.scanWindows = [this](const QUrl&, std::stop_token) {
            ++scans;
            if (scanFailure)
                throw *scanFailure;
            ImageOperations::WindowScan scan;
            scan.windows = windows;
            return scan;
        };
        harness.make(std::move(d));
        inbox.resize(1100, 760);
        inbox.show();
    }
    ~CropEditorFixture()
    {
        delete editor.data();
    }
    CropEditorFixture(const CropEditorFixture&) = delete;
    CropEditorFixture& operator=(const CropEditorFixture&) = delete;

    AppModel& model() { return *harness.model; }

    // Writes `image` as a PNG file in the folder.
    QUrl writeScreenshot(const QString& name, const QImage& image)
    {
        const QString path = folder.filePath(name);
        image.save(path, "PNG");
        return QUrl::fromLocalFile(path);
    }

    // A record of the file, at the front of the model's records.
    ScreenshotItem addRecord(const QUrl& url, ScreenshotItem::State state = ScreenshotItem::State::pending)
    {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = url;
        item.createdAt = harness.clock.now();
        item.state = state;
        std::vector<ScreenshotItem> items = model().items();
        items.insert(items.begin(), item);
        model().setItems(std::move(items));
        return item;
    }

    // Opens an editor as the Inbox does, active, its load waiting in the runner.
    ImageEditorView* open(const ScreenshotItem& item, bool detectWindow)
    {
        editor = new ImageEditorView(model(), item, detectWindow, pasteboard, &inbox);
        editor->open();
        editor->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.data()));
        // The load task's first step.
        harness.loop.runUntilIdle();
        return editor.data();
    }

    // Lets the decode and the scan run to the end, with what they hand back.
    void finishLoading() { harness.settle(); }

    ImageEditorView* openLoaded(const ScreenshotItem& item, bool detectWindow)
    {
        open(item, detectWindow);
        finishLoading();
        return editor.data();
    }

    template <class Widget = QWidget>
    Widget* child(const char* name) const
    {
        return editor ? editor->findChild<Widget*>(QLatin1String(name)) : nullptr;
    }

    // The window as a person would see it once its layout has settled.
    void saveArtifact(const QString& name) const
    {
        if (!editor)
            return;
        // A changed text asks its parents for a new layout one level per pass.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        testing::saveArtifact(editor->grab().toImage(), QStringLiteral("crop-editor"), name);
    }

    ModelHarness harness;
    RecordingPasteboard pasteboard;
    QTemporaryDir folder;
    QWidget inbox;
    // What the window scan finds, largest first, or how it fails.
    std::vector<ImageOperations::DetectedWindow> windows;
    std::optional<OperationError> scanFailure;
    int scans = 0;
    QPointer<ImageEditorView> editor;
};

inline ImageOperations::DetectedWindow detectedWindow(const QRectF& frame, const WindowShadowMargin& shadow)
{
    ImageOperations::DetectedWindow window;
    window.frame = frame;
    window.shadow = shadow;
    return window;
}

} // namespace quillfern::testing
