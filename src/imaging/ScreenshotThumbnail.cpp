#include "imaging/ScreenshotThumbnail.h"

#include "imaging/ImageOperations.h"
#include "platform/BackgroundRunner.h"
#include "platform/Localization.h"
#include "watcher/FileProbes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace quillfern {

using ThumbnailLoader::Outcome;

ScreenshotThumbnail::ScreenshotThumbnail(BackgroundRunner& runner, ThumbnailLoader::DatalessProbe isDataless,
                                         QWidget* parent)
    : QWidget(parent)
    , runner_(runner)
    , isDataless_(std::move(isDataless))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    placeholder_ = new QWidget(this);
    auto* row = new QHBoxLayout(placeholder_);
    row->setContentsMargins(0, 0, 0, 0);
    placeholderIcon_ = new QLabel(placeholder_);
    placeholderText_ = new QLabel(placeholder_);
    placeholderText_->setTextFormat(Qt::PlainText);
    placeholderText_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(placeholderIcon_);
    row->addWidget(placeholderText_);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0); // busy indicator
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(64);
    //: Accessibility label of the small progress indicator shown while a screenshot preview loads.
    progress_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Loading preview")));

    auto* stack = new QVBoxLayout(this);
    stack->addStretch();
    stack->addWidget(placeholder_, 0, Qt::AlignCenter);
    stack->addWidget(progress_, 0, Qt::AlignCenter);
    stack->addStretch();
    updatePlaceholders();
}

ScreenshotThumbnail::~ScreenshotThumbnail()
{
    stopSource_.request_stop();
}

void ScreenshotThumbnail::setInputs(const Inputs& inputs)
{
    if (inputs_ == inputs)
        return;
    inputs_ = inputs;
    setAccessibleName(inputs_.accessibilityLabel);
    restartLoadIfNeeded();
    update();
}

int ScreenshotThumbnail::requestedPixelSize(QSizeF viewSize, double maxPointSize, double displayScale)
{
    const double side = std::min(maxPointSize, std::max(viewSize.width(), viewSize.height()));
    if (!(side > 0) || !(displayScale > 0))
        return 0;
    const double bucket = std::ceil(displayScale * side / 128.0) * 128.0;
    const double cap = std::ceil(displayScale * maxPointSize);
    const double pixels = std::min(bucket, cap);
    return pixels >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(pixels);
}

int ScreenshotThumbnail::cropRequestPixels(QSize uprightSize, int requested, const QRectF& crop)
{
    const int full = std::max(uprightSize.width(), uprightSize.height());
    const double cropSide = std::max(crop.width(), crop.height());
    const double wanted = std::ceil(double(full) * double(requested) / cropSide);
    return wanted >= double(full) ? full : int(wanted);
}

Outcome ScreenshotThumbnail::loadOutcome(const LoadKey& key, const ThumbnailLoader::DatalessProbe& isDataless,
                                         std::stop_token stop)
{
    if (!key.crop)
        return ThumbnailLoader::load(key.url, key.pixels, stop, isDataless);
    if (isDataless ? isDataless(key.url) : isDatalessFile(key.url))
        return Outcome::notDownloaded();
    const std::optional<QSize> upright = ThumbnailLoader::pixelSize(key.url);
    if (!upright)
        return Outcome::unreadable();
    const QRectF crop = key.crop->normalized();
    if (!std::isfinite(crop.x()) || !std::isfinite(crop.y()) || !(crop.width() >= 1) || !(crop.height() >= 1)
        || !std::isfinite(crop.width()) || !std::isfinite(crop.height()))
        return Outcome::unreadable();
    const int request = cropRequestPixels(*upright, key.pixels, crop);
    Outcome whole = ThumbnailLoader::load(key.url, request, stop, isDataless);
    if (whole.kind != Outcome::Kind::image)
        return Outcome::unreadable();
    const double factor = double(whole.image.width()) / double(upright->width());
    const QRectF scaled(crop.x() * factor, crop.y() * factor, crop.width() * factor, crop.height() * factor);
    const QRectF inside = ImageOperations::roundedOutward(scaled).intersected(QRectF(whole.image.rect()));
    if (inside.isEmpty())
        return Outcome::unreadable();
    QImage cut = whole.image.copy(inside.toRect());
    if (cut.isNull())
        return Outcome::unreadable();
    return Outcome::decoded(std::move(cut));
}

void ScreenshotThumbnail::restartLoadIfNeeded()
{
    LoadKey key{inputs_.url, requestedPixelSize(QSizeF(size()), inputs_.maxPointSize, devicePixelRatioF()),
                inputs_.identity, inputs_.hasImageData, inputs_.crop};
    if (key.pixels < 1 || currentKey_ == key)
        return;
    currentKey_ = key;
    stopSource_.request_stop();
    stopSource_ = std::stop_source();
    const quint64 generation = ++generation_;
    // In the line of the file's volume: the previews of a share that stopped answering wait there,
    // holding a few workers at most, however many records the person clicks through.
    runner_.forVolumeOf(key.url.isLocalFile() ? key.url.toLocalFile() : QString()).run(
        [key, isDataless = isDataless_](std::stop_token stop) { return loadOutcome(key, isDataless, stop); }, this,
        [this, generation](Outcome outcome) { finishLoad(generation, std::move(outcome)); }, stopSource_.get_token());
}

void ScreenshotThumbnail::finishLoad(quint64 generation, Outcome outcome)
{
    // A newer load has started (or the view is going away): this result is stale.
    if (generation != generation_ || stopSource_.stop_requested())
        return;
    outcome_ = outcome.kind;
    image_ = outcome.kind == Outcome::Kind::image ? std::move(outcome.image) : QImage();
    updatePlaceholders();
    update();
}

void ScreenshotThumbnail::updatePlaceholders()
{
    const bool hasImage = !image_.isNull();
    progress_->setVisible(!hasImage && !outcome_);
    placeholder_->setVisible(!hasImage && outcome_.has_value());
    if (hasImage || !outcome_)
        return;
    if (*outcome_ == Outcome::Kind::notDownloaded) {
        placeholderIcon_->setPixmap(QIcon::fromTheme(QStringLiteral("cloud-download")).pixmap(16, 16));
        //: Placeholder shown in place of a screenshot preview when the image’s contents are not on this computer.
        placeholderText_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Not Downloaded")));
        //: Tooltip of the “Not Downloaded” placeholder shown in place of a screenshot preview when a file provider such as iCloud Drive has evicted the image. Download is the command of that name, which is offered for iCloud Drive. Quillfern downloads a screenshot only when the person chooses Download: don’t suggest it does so on its own.
        placeholder_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "The image isn’t on this Mac. Choose Download, or open the screenshot in Finder, to bring it back.")));
    } else {
        placeholderIcon_->setPixmap(QIcon::fromTheme(QStringLiteral("image-missing")).pixmap(16, 16));
        //: Placeholder shown in place of a screenshot preview when the image can’t be read.
        placeholderText_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Preview Unavailable")));
        placeholder_->setToolTip(QString());
    }
    placeholderIcon_->setVisible(!placeholderIcon_->pixmap().isNull());
}

void ScreenshotThumbnail::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    // Scaled to fit, keeping the aspect ratio, placed by the alignment.
    const QSizeF available = QSizeF(size());
    const QSizeF fitted = QSizeF(image_.size()).scaled(available, Qt::KeepAspectRatio);
    double x = (available.width() - fitted.width()) / 2;
    double y = (available.height() - fitted.height()) / 2;
    if (inputs_.alignment & Qt::AlignLeft)
        x = 0;
    else if (inputs_.alignment & Qt::AlignRight)
        x = available.width() - fitted.width();
    if (inputs_.alignment & Qt::AlignTop)
        y = 0;
    else if (inputs_.alignment & Qt::AlignBottom)
        y = available.height() - fitted.height();
    const QRectF target(QPointF(x, y), fitted);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath outline;
    outline.addRoundedRect(target, inputs_.cornerRadius, inputs_.cornerRadius);
    painter.setClipPath(outline);
    painter.drawImage(target, image_);
    painter.setClipping(false);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(target.adjusted(0.5, 0.5, -0.5, -0.5), inputs_.cornerRadius, inputs_.cornerRadius);
}

void ScreenshotThumbnail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    restartLoadIfNeeded();
}

void ScreenshotThumbnail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restartLoadIfNeeded();
}

bool ScreenshotThumbnail::event(QEvent* event)
{
    // Moving to a screen of another scale changes the pixels to ask for.
    if (event->type() == QEvent::ScreenChangeInternal)
        restartLoadIfNeeded();
    return QWidget::event(event);
}

} // namespace quillfern
