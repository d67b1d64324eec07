#pragma once

// The popup on the real application model made from the fakes (ModelHarness), on virtual time:
// the panel controller is the model's presenter, screens and the window system are fakes set up
// by the test, the clipboard records what is written, and files open nowhere.

#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptPanelController.h"
#include "popup/ScreenshotDeletionAlert.h"
#include "support/FakePromptPresenter.h"
#include "support/FakeWindowSystem.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordingPasteboard.h"
#include "support/SynchronousRunner.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QMap>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillfern::testing {

class PopupHarness {
public:
    // One 1440 × 900 screen whose top 25 pixels hold a panel, as panel coordinates see it (y up).
    static PanelScreen laptopScreen() { return {QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}; }

    PopupHarness()
    {
        screens->screenList = {laptopScreen()};
        screens->main = laptopScreen();
        screens->mouse = QPointF(100, 100);
    }
    ~PopupHarness()
    {
        // The controller's environment reads this harness: both go before it does.
        model.model.reset();
        controller.reset();
        personWindow.reset();
    }
    PopupHarness(const PopupHarness&) = delete;
    PopupHarness& operator=(const PopupHarness&) = delete;

    // The popup's environment on the harness's loop, clock and runner, with the fakes below.
    CapturePromptEnvironment environment()
    {
        CapturePromptEnvironment e;
        e.clock = &model.clock;
        e.loop = &model.loop;
        e.runner = &model.runner;
        e.fileLooks = fileLooks;
        e.windows = windows;
        e.pasteboard = pasteboard;
        e.screens = screens;
        e.coordinates = [screens = screens] {
            const auto& list = screens->screenList;
            return PanelCoordinates{list.empty() ? QRectF() : list.front().frame};
        };
        e.appearance = [this] { return appearance; };
        e.isDataless = [this](const QUrl& url) { return model.datalessFiles.contains(url); };
        e.readPixelSize = [this](const QUrl& url) -> std::optional<QSize> {
            ++pixelSizeReads;
            if (const auto found = pixelSizes.find(url); found != pixelSizes.end())
                return *found;
            return std::nullopt;
        };
        e.captureRect = [this](const QUrl& url) -> std::optional<QRectF> {
            if (const auto found = captureRects.find(url); found != captureRects.end())
                return *found;
            return std::nullopt;
        };
        e.openFile = [this](const QUrl& url) {
            opened.push_back(url);
            return opens;
        };
        return e;
    }

    // Makes the controller on `withEnvironment` (this harness's by default) and the model on
    // `withDependencies` (the model harness's by default) with the controller as presenter.
    AppModel& make() { return make(environment()); }
    AppModel& make(CapturePromptEnvironment withEnvironment) { return make(std::move(withEnvironment), model.dependencies()); }
    AppModel& make(AppModelDependencies withDependencies) { return make(environment(), std::move(withDependencies)); }
    AppModel& make(CapturePromptEnvironment withEnvironment, AppModelDependencies withDependencies)
    {
        controller = std::make_shared<CapturePromptPanelController>(std::move(withEnvironment));
        withDependencies.promptPresenter = controller;
        return model.make(std::move(withDependencies));
    }

    // A pending record of a file in the record folder, added to the model (not queued).
    ScreenshotItem addRecord(const QString& fileName, QSize pixelSize = QSize(1920, 1080))
    {
        // It knows its file as the one that ModelHarness::anyRegularFile stands for.
        ScreenshotItem item = RecordBuilder().id(QUuid::createUuid()).url(model.file(fileName))
                                  .fileIdentity(*ModelHarness::anyRegularFile(QUrl())).build();
        if (!pixelSize.isEmpty())
            pixelSizes.insert(item.url, pixelSize);
        std::vector<ScreenshotItem> items = model.model->items();
        items.push_back(item);
        model.model->setItems(std::move(items));
        return item;
    }

    // Queues the record for the popup, as the arrival of a screenshot does (or presents the queue
    // when it holds the record already), and lets the popup settle.
    void present(const ScreenshotItem& item)
    {
        const std::vector<QUuid>& queue = model.model->promptQueue();
        if (std::find(queue.begin(), queue.end(), item.id) == queue.end())
            model.model->enqueuePrompt(item.id);
        else
            model.model->presentNextPrompt();
        settle();
        // The fake window system knows the panel, so that it can give it focus.
        if (controller && controller->panel())
            windows->existing.insert(controller->panel()->winId());
        keepFocusElsewhere();
    }

    // Qt's offscreen platform gives focus to every window it shows, whatever the window asks; on a
    // desktop the popup leaves it where it was. The person's window takes it back.
    void keepFocusElsewhere()
    {
        QApplication::processEvents();
        if (!personWindow) {
            personWindow = std::make_unique<QWidget>();
            personWindow->setWindowTitle(QStringLiteral("Editor"));
            personWindow->setGeometry(0, 0, 200, 100);
            personWindow->show();
        }
        personWindow->activateWindow();
        QApplication::processEvents();
    }

    // Runs the loop and the background work until nothing is left, on virtual time.
    void settle() { model.settle(); }

    // Moves virtual time on, running what comes due.
    void advance(Duration by)
    {
        model.loop.advance(by);
        settle();
    }

    ModelHarness model;
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<FakePanelScreens> screens = std::make_shared<FakePanelScreens>();
    std::shared_ptr<RecordingPasteboard> pasteboard = std::make_shared<RecordingPasteboard>();
    Appearance appearance;
    QMap<QUrl, QSize> pixelSizes;
    QMap<QUrl, QRectF> captureRects;
    // Where the popup looks at its screenshot's file: in place, unless a test points this at a
    // runner whose work waits (a file on a server that stopped answering).
    SynchronousRunner immediateLooks;
    BackgroundRunner* fileLooks = &immediateLooks;
    int pixelSizeReads = 0;
    std::vector<QUrl> opened;
    // What the desktop answers when asked to open a file.
    bool opens = true;
    std::shared_ptr<CapturePromptPanelController> controller;
    std::unique_ptr<QWidget> personWindow;
};

// The popup's question before deleting, while it stands open.
inline ScreenshotDeletionAlert* openDeletionAlert()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<ScreenshotDeletionAlert*>(window); alert && alert->isVisible())
            return alert;
    }
    return nullptr;
}

} // namespace quillfern::testing
