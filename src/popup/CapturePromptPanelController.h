#pragma once

#include "platform/Appearance.h"
#include "platform/LooksInTurn.h"
#include "platform/MainLoop.h"
#include "popup/CapturePromptContent.h"
#include "popup/CapturePromptEnvironment.h"
#include "popup/MeasuredImage.h"
#include "popup/MostRecentlyUsedCache.h"
#include "services/CapturePromptPresenting.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillfern {

class AppModel;
class CaptureDecisionPanel;
class CapturePromptHostingView;
class RedrawCoalescer;

// Owns the popup's window and keeps it showing the model's current screenshot. The model hands it
// the record at the head of the popup queue (`show`), takes it away (`hide`), asks it to take
// keyboard focus for the review shortcut (`focus`) and asks whether the person is using it
// (`isUserEngaged`, also while a question it asked stands open). It builds a snapshot of what the popup shows from the model at most once per
// turn of the loop, measures the card for it (heights are kept for the last eight snapshots),
// places the window at the bottom right of the screen the screenshot was taken on, and redraws
// only when the snapshot changed. The window takes clicks on the card alone, and its margin is
// see-through or cut away as a compositing manager comes and goes. It never takes focus when it appears; when it leaves after
// having had focus, it gives focus back to the window that had it. What it needs of the
// screenshot's file (where it was taken, its pixel size) is read on a worker, one look at a time:
// a file on a server that stopped answering holds that worker, never the window. The window shows
// once the look answers, or without its answer once `kFileLookPatience` has passed.
//
// Made before the model, from the environment alone (the shell keeps it in the model's
// dependencies as `promptPresenter`); each `show` hands it the model, held weakly. One exists for
// the life of the process. Main thread: every operation and every deferred step checks it.
class CapturePromptPanelController final : public QObject, public CapturePromptPresenting {
    Q_OBJECT
public:
    static constexpr std::size_t kMeasuredHeightLimit = 8;
    // How long a popup waits for its file's look before it shows without it: a healthy disk
    // answers well within it.
    static constexpr Duration kFileLookPatience = std::chrono::milliseconds(250);

    explicit CapturePromptPanelController(CapturePromptEnvironment environment);
    ~CapturePromptPanelController() override;

    bool isUserEngaged() const override;
    void show(const ScreenshotItem& item, AppModel* model) override;
    void hide() override;
    void focus() override;

    // The steps of an update, called by it alone in the program; tests call them too.

    // The snapshot of the model's current screenshot; none without a model or a current screenshot.
    std::optional<CapturePromptContent> makeContent();
    // The height the popup needs for `content`, its margin included: from the cache, else from a
    // card that is built for it, measured and thrown away.
    double measuredHeight(const CapturePromptContent& content);
    // The screenshot's upright pixel size, read once per file and identity, on a worker: none until
    // it has been read, and an update follows once it has.
    std::optional<QSize> previewPixelSize(const ScreenshotItem& item);
    // Asks for one update on a later turn; more requests in the same turn join it.
    void scheduleUpdate();
    // Builds the snapshot, shows it when it changed and places the window.
    void applyUpdate();
    // The displays changed: the popup moves to the screen that overlaps its old one most.
    void screenParametersChanged();

    // What tests and benchmarks look at.
    CaptureDecisionPanel* panel() const { return panel_; }
    // A show waits for its file's look.
    bool isShowPending() const { return pendingShow_.has_value(); }
    CapturePromptHostingView* hostingView() const;
    const std::optional<CapturePromptContent>& content() const { return content_; }
    const std::optional<QRectF>& screenFrame() const { return screenFrame_; }
    const std::optional<WId>& previousApp() const { return previousApp_; }
    bool isUpdateScheduled() const;
    bool observesModel() const { return bool(modelChanges_); }
    std::size_t measuredHeightCount() const { return measuredHeights_.size(); }
    std::size_t pixelSizeCount() const { return thumbnailPixelSizes_.size(); }
    // How many cards were built to measure a height, and how often the shown snapshot changed.
    int measurementCount() const { return measurementCount_; }
    int contentChangeCount() const { return contentChangeCount_; }
    Appearance appearance() const { return appearance_; }
    // The window's frame in panel coordinates (origin bottom left of the first screen, y up).
    QRectF panelFrame() const;
    const CapturePromptEnvironment& environment() const { return environment_; }

private:
    // What the popup reads of a screenshot's file, on a worker.
    struct FileFacts {
        std::optional<QRectF> captureRect;
        std::optional<QSize> pixelSize;
    };
    struct PendingShow {
        std::uint64_t generation = 0;
        bool focuses = false;
    };
    void createPanel();
    // Looks at the file on a worker; `then` gets what it found, unless this controller has gone.
    void lookAtFile(const MeasuredImage& image, bool withCaptureRect, std::function<void(const FileFacts&)> then);
    void notePixelSize(const MeasuredImage& image, const std::optional<QSize>& size);
    void finishShow(const std::optional<QRectF>& captureRect);
    void runScheduledUpdate();
    void resetHiddenPanel();
    void restorePreviousApp(WId window);
    void takeKeyboardFocus();
    bool hasKeyboardFocus() const;
    // A question of the popup's (its window's dialog) stands open.
    bool hasOpenQuestion() const;
    void panelDeactivated();
    void setPanelFrame(const QRectF& frame);
    void refreshAppearance();
    void refreshMask();
    void refreshInputRegion(const QRegion& card);
    void watchScreens();
    static void settleLayouts();

    CapturePromptEnvironment environment_;
    CaptureDecisionPanel* panel_ = nullptr;
    // Never shown: builds cards only to ask their height.
    std::unique_ptr<CapturePromptHostingView> measuringHost_;
    QPointer<AppModel> appModel_;
    std::optional<CapturePromptContent> content_;
    MostRecentlyUsedCache<CapturePromptContent, double> measuredHeights_{kMeasuredHeightLimit};
    QMetaObject::Connection modelChanges_;
    RedrawCoalescer* updates_;
    std::optional<QRectF> screenFrame_;
    bool isApplyingUpdate_ = false;
    PixelSizeCache thumbnailPixelSizes_{kPixelSizeCacheLimit};
    std::unique_ptr<LooksInTurn> fileLooks_;
    // Files whose size is being read.
    QSet<MeasuredImage> measuring_;
    std::optional<PendingShow> pendingShow_;
    std::uint64_t showGeneration_ = 0;
    TimerHandle showLimit_;
    std::optional<WId> previousApp_;
    Appearance appearance_;
    bool compositing_ = true;
    // The input region last given to the native window, which that window keeps.
    std::optional<std::pair<WId, QRegion>> inputRegion_;
    int measurementCount_ = 0;
    int contentChangeCount_ = 0;
};

} // namespace quillfern
