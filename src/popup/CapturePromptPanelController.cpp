#include "popup/CapturePromptPanelController.h"

#include "model/AppModel.h"
#include "platform/MainThread.h"
#include "platform/Observable.h"
#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptHostingView.h"
#include "popup/CapturePromptView.h"
#include "popup/PanelPlacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include <algorithm>

#include <cmath>

namespace quillfern {

CapturePromptPanelController::CapturePromptPanelController(CapturePromptEnvironment environment)
    : environment_(std::move(environment))
    , measuringHost_(std::make_unique<CapturePromptHostingView>())
    , updates_(new RedrawCoalescer(*environment_.loop, [this] { runScheduledUpdate(); }, this))
    , fileLooks_(std::make_unique<LooksInTurn>(environment_.fileLooks ? *environment_.fileLooks : *environment_.runner))
{
    assertMainThread();
    // Shown, but never on a screen: the widgets of a window that was never shown count as hidden,
    // and their layouts would measure nothing. Its cards, which report no edits, load no pictures.
    measuringHost_->setAttribute(Qt::WA_DontShowOnScreen);
    measuringHost_->resize(int(kPanelWidth), 320);
    measuringHost_->show();
    watchScreens();
    if (environment_.windows) {
        // A compositing manager started or stopped: the margin around the card is see-through, or
        // cut away, from now on.
        const QPointer<CapturePromptPanelController> self(this);
        environment_.windows->onCompositingChanged([self] {
            if (self && self->panel_)
                self->refreshAppearance();
        });
    }
}

CapturePromptPanelController::~CapturePromptPanelController()
{
    assertMainThread();
    showLimit_.cancel();
    delete panel_;
}

void CapturePromptPanelController::watchScreens()
{
    auto* application = qGuiApp;
    if (!application)
        return;
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &CapturePromptPanelController::screenParametersChanged);
        connect(screen, &QScreen::availableGeometryChanged, this,
                &CapturePromptPanelController::screenParametersChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(application, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        screenParametersChanged();
    });
    connect(application, &QGuiApplication::screenRemoved, this,
            &CapturePromptPanelController::screenParametersChanged);
    connect(application, &QGuiApplication::primaryScreenChanged, this,
            &CapturePromptPanelController::screenParametersChanged);
}

CapturePromptHostingView* CapturePromptPanelController::hostingView() const
{
    return panel_ ? panel_->hostingView() : nullptr;
}

bool CapturePromptPanelController::isUpdateScheduled() const
{
    return updates_->isRedrawPending();
}

void CapturePromptPanelController::createPanel()
{
    panel_ = new CaptureDecisionPanel;
    refreshAppearance();
    connect(panel_, &CaptureDecisionPanel::deactivated, this, &CapturePromptPanelController::panelDeactivated);
    // A window manager puts the window in a frame of its own when it is mapped, and gives that
    // frame the window's input region only when it sees the region change afterwards: the region
    // set before the map would leave the frame taking clicks on the margin. Given again once the
    // window shows, the frame follows it.
    connect(panel_, &CaptureDecisionPanel::mapped, this, [this] {
        inputRegion_.reset();
        refreshMask();
    });
    CapturePromptHostingView* host = panel_->hostingView();
    // The card's own height changes (a notice) are placed like the model's.
    connect(host, &CapturePromptHostingView::cardHeightChanged, this, [this] {
        if (panel_->isVisible())
            scheduleUpdate();
    });
    connect(host, &CapturePromptHostingView::keyboardFocusWanted, this, [this] {
        // A press into the filename field: focus the popup, remembering nothing to return to.
        if (panel_->isVisible() && !panel_->isActiveWindow())
            takeKeyboardFocus();
    });
}

void CapturePromptPanelController::show(const ScreenshotItem& item, AppModel* model)
{
    assertMainThread();
    appModel_ = model;
    if (!panel_)
        createPanel();
    if (!modelChanges_ && model)
        modelChanges_ = connect(model, &AppModel::willChange, updates_, &RedrawCoalescer::noteChange);
    if (panel_->isVisible()) {
        // Already up: it stays on its screen and updates on a later turn.
        scheduleUpdate();
        return;
    }
    // The screen it goes on and the height of its picture come from the file: it shows once they
    // are read, or without them when the file does not answer in time. A later show replaces this.
    const std::uint64_t generation = ++showGeneration_;
    pendingShow_ = PendingShow{generation, pendingShow_ && pendingShow_->focuses};
    showLimit_.cancel();
    const QPointer<CapturePromptPanelController> self(this);
    const MeasuredImage image{item.url, item.fileIdentity};
    lookAtFile(image, true, [self, generation, image](const FileFacts& facts) {
        self->notePixelSize(image, facts.pixelSize);
        if (self->pendingShow_ && self->pendingShow_->generation == generation)
            self->finishShow(facts.captureRect);
    });
    // Answered in place (a look that never leaves this thread): shown already.
    if (!pendingShow_ || pendingShow_->generation != generation)
        return;
    showLimit_ = environment_.loop->after(kFileLookPatience, [self, generation] {
        if (self && self->pendingShow_ && self->pendingShow_->generation == generation)
            self->finishShow(std::nullopt);
    });
}

void CapturePromptPanelController::lookAtFile(const MeasuredImage& image, bool withCaptureRect,
                                              std::function<void(const FileFacts&)> then)
{
    const QPointer<CapturePromptPanelController> self(this);
    fileLooks_->ask<FileFacts>(
        [url = image.url, captureRect = withCaptureRect ? environment_.captureRect : decltype(environment_.captureRect){},
         isDataless = environment_.isDataless, readPixelSize = environment_.readPixelSize] {
            FileFacts facts;
            if (captureRect)
                facts.captureRect = captureRect(url);
            facts.pixelSize = measuredPixelSize(url, isDataless, readPixelSize);
            return facts;
        },
        this, [self, then = std::move(then)](FileFacts facts) {
            if (self)
                then(facts);
        });
}

void CapturePromptPanelController::notePixelSize(const MeasuredImage& image, const std::optional<QSize>& size)
{
    measuring_.remove(image);
    // An evicted or unreadable file keeps none, and is asked about again at the next update.
    if (!size)
        return;
    thumbnailPixelSizes_.insert(image, *size);
    if (panel_ && panel_->isVisible())
        scheduleUpdate();
}

void CapturePromptPanelController::finishShow(const std::optional<QRectF>& captureRect)
{
    const bool focuses = pendingShow_ && pendingShow_->focuses;
    pendingShow_.reset();
    showLimit_.cancel();
    if (!panel_ || panel_->isVisible())
        return;
    screenFrame_ = chooseScreenFrame(*environment_.screens, captureRect);
    refreshAppearance();
    applyUpdate();
    panel_->show();
    // A window manager forgets these when the window is unmapped: asked for after every map.
    if (environment_.windows)
        environment_.windows->applyFloatingPanelHints(panel_->winId());
    if (focuses)
        focus();
}

void CapturePromptPanelController::hide()
{
    assertMainThread();
    disconnect(modelChanges_);
    modelChanges_ = {};
    // A popup still waiting for its file's look never shows.
    pendingShow_.reset();
    showLimit_.cancel();
    if (!panel_ || !panel_->isVisible())
        return;
    const bool wasActive = hasKeyboardFocus();
    const std::optional<WId> returnTo = std::exchange(previousApp_, std::nullopt);
    panel_->hide();
    const QPointer<CapturePromptPanelController> self(this);
    environment_.loop->post([self] {
        if (self)
            self->resetHiddenPanel();
    });
    if (wasActive && returnTo) {
        environment_.loop->post([self, window = *returnTo] {
            if (self)
                self->restorePreviousApp(window);
        });
    }
}

void CapturePromptPanelController::resetHiddenPanel()
{
    assertMainThread();
    // Shown again before this turn came: it keeps what it shows.
    if (!panel_ || panel_->isVisible())
        return;
    content_.reset();
    measuredHeights_.clear();
    panel_->hostingView()->clear();
}

void CapturePromptPanelController::restorePreviousApp(WId window)
{
    assertMainThread();
    WindowSystem* windows = environment_.windows.get();
    // Focus already went back there, or the window has gone since.
    if (!windows || windows->activeWindow() == window || !windows->windowExists(window))
        return;
    windows->activate(window);
}

void CapturePromptPanelController::focus()
{
    assertMainThread();
    // Asked for while the popup waits for its file's look: it takes focus as it shows.
    if (pendingShow_) {
        pendingShow_->focuses = true;
        return;
    }
    if (!panel_ || !panel_->isVisible())
        return;
    const std::optional<WId> active = environment_.windows ? environment_.windows->activeWindow() : std::nullopt;
    previousApp_ = active && !isOwnWindow(*active) ? active : std::nullopt;
    takeKeyboardFocus();
}

void CapturePromptPanelController::takeKeyboardFocus()
{
    panel_->setAcceptsFocus(true);
    panel_->raise();
    panel_->activateWindow();
    // Qt keeps a panel hidden while it had focus as its focus window for a moment; shown and
    // focused again within it, the desktop's focus reads as no change and the panel's widgets stay
    // inactive. The focus asked for here is the panel's.
    if (QGuiApplication::focusWindow() == panel_->windowHandle() && !panel_->isActiveWindow())
        QApplication::setActiveWindow(panel_);
    if (environment_.windows)
        environment_.windows->activate(panel_->winId());
}

bool CapturePromptPanelController::hasKeyboardFocus() const
{
    if (!panel_->isActiveWindow())
        return false;
    // Qt may go on taking the panel for the active window after the desktop gave focus to another
    // application's window (a click there): the window system has the last word.
    const std::optional<WId> active = environment_.windows ? environment_.windows->activeWindow() : std::nullopt;
    return !environment_.windows || active == panel_->winId();
}

void CapturePromptPanelController::panelDeactivated()
{
    assertMainThread();
    // The person went elsewhere: hiding later must not pull focus back to where they came from.
    previousApp_.reset();
    panel_->setAcceptsFocus(false);
}

bool CapturePromptPanelController::isUserEngaged() const
{
    assertMainThread();
    if (!panel_ || !panel_->isVisible())
        return false;
    // A question the popup asked (is this file to be deleted?) holds everything until answered: the
    // countdown must not decide the screenshot underneath it.
    if (hasOpenQuestion() || hasKeyboardFocus())
        return true;
    const double margin = CapturePromptHostingView::kMargin;
    const QRectF card = panelFrame().adjusted(margin, margin, -margin, -margin);
    return card.contains(environment_.screens->mouseLocation());
}

bool CapturePromptPanelController::hasOpenQuestion() const
{
    const QList<QDialog*> questions = panel_->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    return std::any_of(questions.begin(), questions.end(), [](const QDialog* question) { return question->isVisible(); });
}

void CapturePromptPanelController::scheduleUpdate()
{
    assertMainThread();
    updates_->noteChange();
}

void CapturePromptPanelController::runScheduledUpdate()
{
    assertMainThread();
    if (panel_ && panel_->isVisible())
        applyUpdate();
}

void CapturePromptPanelController::screenParametersChanged()
{
    assertMainThread();
    if (!panel_ || !panel_->isVisible())
        return;
    screenFrame_ = reselectScreenFrame(screenFrame_, environment_.screens->screens(), environment_.screens->mainScreen());
    scheduleUpdate();
}

std::optional<CapturePromptContent> CapturePromptPanelController::makeContent()
{
    if (!appModel_)
        return std::nullopt;
    return quillfern::makeContent(*appModel_, [this](const ScreenshotItem& item) { return previewPixelSize(item); });
}

std::optional<QSize> CapturePromptPanelController::previewPixelSize(const ScreenshotItem& item)
{
    const MeasuredImage image{item.url, item.fileIdentity};
    if (const QSize* cached = thumbnailPixelSizes_.find(image))
        return *cached;
    if (measuring_.contains(image))
        return std::nullopt;
    measuring_.insert(image);
    const QPointer<CapturePromptPanelController> self(this);
    lookAtFile(image, false, [self, image](const FileFacts& facts) { self->notePixelSize(image, facts.pixelSize); });
    // A look answered in place has its size kept by now.
    if (const QSize* cached = thumbnailPixelSizes_.find(image))
        return *cached;
    return std::nullopt;
}

double CapturePromptPanelController::measuredHeight(const CapturePromptContent& content)
{
    CapturePromptContent key = content;
    key.reportsEdits = false;
    // The count of screenshots waiting changes with every one that arrives in a burst, and a
    // measurement builds a whole card: counts of as many digits (of one width) are one height.
    if (key.queuedCount > 0) {
        std::int64_t sameWidth = 9;
        while (sameWidth < key.queuedCount)
            sameWidth = sameWidth * 10 + 9;
        key.queuedCount = sameWidth;
    }
    if (const double* known = measuredHeights_.find(key))
        return *known;
    ++measurementCount_;
    // A card of its own, never shown and never telling the model about its filename field.
    measuringHost_->setContent(key, appModel_, environment_, appearance_);
    settleLayouts();
    const double measured = measuringHost_->heightForWidth(int(kPanelWidth));
    const double height = std::isfinite(measured) ? measured : 0.0;
    measuredHeights_.insertFront(key, height);
    measuringHost_->clear(true);
    return height;
}

void CapturePromptPanelController::applyUpdate()
{
    assertMainThread();
    if (isApplyingUpdate_ || !panel_ || !appModel_)
        return;
    std::optional<CapturePromptContent> next = makeContent();
    if (!next)
        return;
    isApplyingUpdate_ = true;
    CapturePromptHostingView* host = panel_->hostingView();

    const PlacementArea area = placementArea(screenFrame_, *environment_.screens, panelFrame());
    PanelPlacement placed = placement(measuredHeight(*next) - 2 * kPanelMargin, area.area);
    next->scrolls = placed.scrolls;

    if (!content_ || *content_ != *next) {
        content_ = std::move(next);
        ++contentChangeCount_;
        host->setContent(*content_, appModel_, environment_, appearance_);
    }
    // The card's own state (a notice under the buttons) can make it taller than its snapshot says.
    settleLayouts();
    const double natural = host->naturalHeight();
    if (natural > placed.panelFrame.height()) {
        placed = placement(natural - 2 * kPanelMargin, area.area);
        if (placed.scrolls != content_->scrolls) {
            content_->scrolls = placed.scrolls;
            host->setContent(*content_, appModel_, environment_, appearance_);
        }
    }
    if (area.movesPanel && !framesNearlyEqual(panelFrame(), placed.panelFrame))
        setPanelFrame(placed.panelFrame);
    refreshMask();
    isApplyingUpdate_ = false;
}

void CapturePromptPanelController::settleLayouts()
{
    // A change inside a card reaches the layouts around it only when they are asked to lay out
    // again, on a later turn of Qt's loop; heights are read now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

QRectF CapturePromptPanelController::panelFrame() const
{
    if (!panel_)
        return {};
    return environment_.coordinates().fromQt(QRectF(panel_->geometry()));
}

void CapturePromptPanelController::setPanelFrame(const QRectF& frame)
{
    panel_->setGeometry(environment_.coordinates().toQt(frame));
}

void CapturePromptPanelController::refreshAppearance()
{
    const Appearance appearance = environment_.appearance ? environment_.appearance() : Appearance{};
    compositing_ = environment_.windows && environment_.windows->hasCompositingManager();
    if (panel_) {
        panel_->hostingView()->setPaintsShadow(compositing_);
        refreshMask();
    }
    if (appearance == appearance_)
        return;
    appearance_ = appearance;
    if (panel_)
        panel_->hostingView()->setAppearance(appearance);
}

void CapturePromptPanelController::refreshMask()
{
    const double margin = CapturePromptHostingView::kMargin;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(panel_->rect()).adjusted(margin, margin, -margin, -margin),
                         CapturePromptView::kCornerRadius, CapturePromptView::kCornerRadius);
    const QRegion card(shape.toFillPolygon().toPolygon());
    // Clicks on the margin around the card reach the windows beneath, see-through or not: the
    // window takes input on its card alone.
    refreshInputRegion(card);
    // Without a compositing manager nothing of the window can be see-through: the margin around
    // the card is cut away instead.
    if (compositing_) {
        if (!panel_->mask().isEmpty())
            panel_->clearMask();
        return;
    }
    if (panel_->mask() != card)
        panel_->setMask(card);
}

void CapturePromptPanelController::refreshInputRegion(const QRegion& card)
{
    if (!environment_.windows)
        return;
    // The window system counts native pixels.
    const double ratio = panel_->devicePixelRatioF();
    QRegion native;
    for (const QRect& rect : card) {
        native += QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
                      .toAlignedRect();
    }
    const WId window = panel_->winId();
    if (inputRegion_ && inputRegion_->first == window && inputRegion_->second == native)
        return;
    inputRegion_ = std::make_pair(window, native);
    environment_.windows->setInputRegion(window, native);
}

} // namespace quillfern
