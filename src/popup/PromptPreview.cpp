#include "popup/PromptPreview.h"

#include "imaging/ScreenshotThumbnail.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/Task.h"
#include "popup/PromptPreviewActions.h"
#include "popup/PromptPreviewNoticeView.h"

#include <QApplication>
#include <QLayout>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>

namespace quillfern {

namespace {

constexpr double kCornerRadius = 10;
constexpr int kNoticeSideMargin = 8;

} // namespace

std::optional<PromptPreviewTransfer::Payload> handOverPayload(const PromptPreviewTransfer& transfer)
{
    std::optional<PromptPreviewTransfer::Payload> payload = transfer.makePayload();
    // The file form hands over the file where it lies without reading it: it must still be there.
    if (payload && !QFileInfo(payload->fileUrl.toLocalFile()).isFile())
        return std::nullopt;
    return payload;
}

Task<std::optional<PromptPreviewTransfer::Payload>> handOverInLine(BackgroundRunner& runner,
                                                                   PromptPreviewTransfer transfer)
{
    // Taken before the first wait, while the caller's runner is certain to be there.
    BackgroundRunner& line = runner.forVolumeOf(transfer.url.isLocalFile() ? transfer.url.toLocalFile() : QString());
    auto job = [transfer](std::stop_token) { return handOverPayload(transfer); };
    // A named awaitable: g++ 12 may destroy a non-trivial temporary awaited in place twice.
    auto making = inBackground(line, std::move(job));
    std::optional<PromptPreviewTransfer::Payload> payload = co_await making;
    co_return payload;
}

namespace {

// Makes the payload off the main thread and, while the button is still held, drags it.
Task<void> dragWhenReady(QPointer<PromptPreview> preview, BackgroundRunner* runner, PromptPreviewTransfer transfer,
                         bool* pending)
{
    auto making = handOverInLine(*runner, std::move(transfer));
    const std::optional<PromptPreviewTransfer::Payload> payload = co_await making;
    if (!preview)
        co_return;
    *pending = false;
    // A payload that cannot be made gives no drag; nor does a button let go meanwhile.
    if (!payload || !(QApplication::mouseButtons() & Qt::LeftButton))
        co_return;
    PromptPreviewTransfer::drag(*payload, preview.data());
}

} // namespace

PromptPreview::PromptPreview(BackgroundRunner& runner, MainLoop& loop, ThumbnailLoader::DatalessProbe isDataless,
                             QWidget* parent)
    : QWidget(parent)
    , runner_(runner)
    , loop_(loop)
    , isDataless_(std::move(isDataless))
    , actions_(new PromptPreviewActions(this))
    , notice_(new PromptPreviewNoticeView(this))
{
    assertMainThread();
    setObjectName(QStringLiteral("preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    notice_->hide();
    connect(actions_, &PromptPreviewActions::copyTextPressed, this, &PromptPreview::copyTextPressed);
    connect(actions_, &PromptPreviewActions::sharePressed, this, &PromptPreview::sharePressed);
    connect(actions_, &PromptPreviewActions::extractWindowRequested, this, &PromptPreview::extractWindowRequested);
}

void PromptPreview::setInputs(const Inputs& inputs)
{
    if (inputs == inputs_ && thumbnail_)
        return;
    const bool heightChanged = inputs.height != inputs_.height;
    inputs_ = inputs;
    if (heightChanged)
        updateGeometry();
    refresh();
}

void PromptPreview::setAppearance(Appearance appearance)
{
    actions_->setAppearance(appearance);
    notice_->setAppearance(appearance);
}

PromptPreviewTransfer PromptPreview::transfer() const
{
    std::optional<QRectF> crop;
    if (inputs_.extraction)
        crop = inputs_.extraction->crop();
    const QUrl& url = inputs_.item.url;
    return {url, crop, previewExportFileName(inputs_.shownName, url, crop.has_value())};
}

PromptPreviewLayout PromptPreview::previewLayout() const
{
    // With a window extracted the picture is the window: the controls go by its shape.
    std::optional<QSize> shown = inputs_.pixelSize;
    if (inputs_.extraction && inputs_.extraction->crop())
        shown = inputs_.extraction->crop()->toAlignedRect().size();
    return layoutMetrics(shown, width() > 0 ? width() : kPreviewWidth, inputs_.height);
}

QSize PromptPreview::sizeHint() const
{
    return QSize(int(kPreviewWidth), int(std::lround(inputs_.height)));
}

QString PromptPreview::pictureLabel() const
{
    if (inputs_.extraction && inputs_.extraction->crop()) {
        //: What a screen reader calls the popup's preview while it shows only the extracted window.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Extracted window preview"));
    }
    if (inputs_.item.imageDescription)
        return *inputs_.item.imageDescription;
    //: What a screen reader calls the popup's preview of a screenshot without a description.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot preview"));
}

QString PromptPreview::pictureHint() const
{
    if (inputs_.extraction && inputs_.extraction->crop()) {
        //: Screen-reader hint of the popup's preview while it shows only the extracted window.
        return localized(QT_TRANSLATE_NOOP(
            "Quillfern", "Drag this preview into another app to put the extracted window there as an image."));
    }
    //: Screen-reader hint of the popup's preview.
    return localized(
        QT_TRANSLATE_NOOP("Quillfern", "Drag this preview into another app to put the screenshot’s file there."));
}

void PromptPreview::refresh()
{
    setFixedHeight(int(std::lround(inputs_.height)));
    if (thumbnail_) {
        ScreenshotThumbnail::Inputs picture;
        picture.url = inputs_.item.url;
        picture.maxPointSize = kPreviewWidth;
        picture.accessibilityLabel = pictureLabel();
        picture.identity = inputs_.item.fileIdentity;
        picture.hasImageData = inputs_.hasImageData;
        picture.cornerRadius = kCornerRadius;
        picture.alignment = Qt::AlignCenter;
        if (inputs_.extraction)
            picture.crop = inputs_.extraction->crop();
        thumbnail_->setInputs(picture);
        thumbnail_->setAccessibleDescription(pictureHint());
    }
    actions_->setVisible(inputs_.showsActions);
    actions_->setState({.extractsWindow = inputs_.extraction.has_value(),
                        .isDetectingWindow = inputs_.extraction && !inputs_.extraction->crop(),
                        .isCopyingText = inputs_.isCopyingText});
    notice_->setVisible(inputs_.notice.has_value());
    if (inputs_.notice)
        notice_->setText(*inputs_.notice);
    placeOverlays();
}

void PromptPreview::placeOverlays()
{
    const PromptPreviewLayout metrics = previewLayout();
    if (thumbnail_)
        thumbnail_->setGeometry(rect());
    // The row's margins hold its buttons' focus rings: the buttons themselves go where the layout says.
    const QSize actions = actions_->sizeHint();
    const QMargins rings = actions_->contentsMargins() + actions_->layout()->contentsMargins();
    actions_->setGeometry(int(std::lround(width() - metrics.actionsTrailing - actions.width())) + rings.right(),
                          int(std::lround(metrics.actionsTop)) - rings.top(), actions.width(), actions.height());
    const int noticeWidth = std::min(notice_->sizeHint().width(), std::max(0, width() - 2 * kNoticeSideMargin));
    const int noticeHeight = notice_->sizeHint().height();
    notice_->setGeometry((width() - noticeWidth) / 2, int(std::lround(height() - metrics.noticeBottom)) - noticeHeight,
                         noticeWidth, noticeHeight);
    actions_->raise();
    notice_->raise();
}

void PromptPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!thumbnail_ && loadsPicture_) {
        // Made once the preview shows.
        thumbnail_ = new ScreenshotThumbnail(runner_, isDataless_, this);
        thumbnail_->setObjectName(QStringLiteral("picture"));
        // Presses on the picture are the preview's: they start drags.
        thumbnail_->setAttribute(Qt::WA_TransparentForMouseEvents);
        thumbnail_->show();
        refresh();
    }
}

void PromptPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void PromptPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void PromptPreview::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedAt_ && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressedAt_.reset();
        startDrag();
    }
    QWidget::mouseMoveEvent(event);
}

void PromptPreview::mouseReleaseEvent(QMouseEvent* event)
{
    pressedAt_.reset();
    QWidget::mouseReleaseEvent(event);
}

void PromptPreview::startDrag()
{
    if (dragPending_ || !inputs_.hasImageData)
        return;
    dragPending_ = true;
    spawn(loop_, dragWhenReady(QPointer<PromptPreview>(this), &runner_, transfer(), &dragPending_));
}

} // namespace quillfern
