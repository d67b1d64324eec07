/*
 * Renders the bundled SVG symbols into pixmaps coloured at paint time, and wraps them as a QIcon
 * engine and a small widget. symbolFile reads each resource once and remembers its bytes and
 * multicolour flag. The colour overload of SymbolIcon::pixmap renders through QSvgRenderer,
 * recolours single-colour symbols with tinted(), and keeps the result in QPixmapCache under
 * drawnKey. The palette overload resolves a SymbolTint for the icon mode and may add a
 * half-opacity copy under its own key. SymbolIconEngine and SymbolIconView call that overload on
 * each paint with the current palette, and everything runs on the main thread.
 */
#include "platform/SymbolIcon.h"

#include "platform/MainThread.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>

#include <cmath>
#include <optional>

namespace quillfern {

namespace {

// One resource's contents and its colouring mode, copied out of the table by value on each lookup.
struct SymbolFile {
    QByteArray svg; // empty: no such symbol
    bool multicolour = false;
};

// Each file is read once. Pixmaps are made on the main thread only, and so are these reads.
SymbolFile symbolFile(const QString& name)
{
    assertMainThread();
    // Misses are stored too: an unknown name is remembered with an empty svg, so later isNull()
    // calls do not open the file again.
    static QHash<QString, SymbolFile> files;
    if (const auto known = files.constFind(name); known != files.constEnd())
        return *known;
    SymbolFile file;
    QFile resource(QStringLiteral(":/icons/%1.svg").arg(name));
    // An empty name is never opened and stays null.
    if (!name.isEmpty() && resource.open(QIODevice::ReadOnly)) {
        file.svg = resource.readAll();
        // A plain byte search over the whole file, not a parse of the root element: the attribute
        // text anywhere marks the symbol multicolour.
        file.multicolour = file.svg.contains("data-symbol-rendering=\"multicolour\"");
    }
    files.insert(name, file);
    return file;
}

// The cache's name for a symbol drawn at `pixels` for `devicePixelRatio` in `tint` (none for a
// multicolour symbol, which ignores it), faded or not.
QString drawnKey(const QString& name, QSize pixels, qreal devicePixelRatio, const std::optional<QColor>& tint, bool faded)
{
    // For example, "clock" at 32x32 physical pixels and ratio 2 gives
    // quillfern.symbol/clock/32x32@2/ followed by the colour's rgba64 as 16 hex digits; a
    // multicolour symbol gets sixteen zeros, so every tint shares one entry, and a faded copy
    // appends /faded. Printing the ratio with 17 significant digits keeps nearby ratios in
    // separate entries.
    return QStringLiteral("quillfern.symbol/%1/%2x%3@%4/%5%6")
        .arg(name)
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(devicePixelRatio, 0, 'g', 17)
        .arg(tint ? tint->rgba64().operator quint64() : 0, 16, 16, QLatin1Char('0'))
        .arg(faded ? QStringLiteral("/faded") : QString());
}

// Draws a symbol in a role of its owner's palette, read each time it is painted.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(SymbolIcon symbol, const QWidget* owner, SymbolTint tint)
        : symbol_(std::move(symbol))
        , owner_(owner)
        , tint_(tint)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Drawn at the target device's ratio so the symbol stays sharp on dense screens; a painter
        // without a device uses 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Not stretched to rect: the pixmap's own ratio makes its logical size match rect.size()
        // up to rounding.
        painter->drawPixmap(rect.topLeft(), scaledPixmap(rect.size(), mode, state, ratio));
    }

    // No ratio is known on this path, so the pixmap is drawn at 1.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The icon state is ignored: on and off draw the same symbol.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return symbol_.pixmap(size, scale, owner_ ? owner_->palette() : QGuiApplication::palette(), tint_, mode);
    }

    // The symbol scales freely, so every requested size is drawn as asked.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, owner_, tint_); }
    QString key() const override { return QStringLiteral("quillfern.symbol"); }
    QString iconName() override { return symbol_.name(); }
    bool isNull() override { return symbol_.isNull(); }

private:
    SymbolIcon symbol_;
    // A QPointer, so a deleted owner reads as null and scaledPixmap falls back to the application
    // palette.
    QPointer<const QWidget> owner_;
    SymbolTint tint_;
};

} // namespace

QColor resolvedTint(const SymbolTint& tint, const QPalette& palette)
{
    // A palette role reads the Active group here; the mode-aware pixmap overload picks the
    // Disabled group itself.
    if (const auto* role = std::get_if<QPalette::ColorRole>(&tint))
        return palette.color(QPalette::Active, *role);
    return resolvedColor(std::get<SystemColor>(tint), palette);
}

SymbolIcon::SymbolIcon(QString name)
    : name_(std::move(name))
{
}

bool SymbolIcon::isNull() const
{
    return symbolFile(name_).svg.isEmpty();
}

bool SymbolIcon::isMulticolour() const
{
    return symbolFile(name_).multicolour;
}

QPixmap SymbolIcon::pixmap(QSize size, qreal devicePixelRatio, const QColor& tint) const
{
    // Physical size, rounded up: 15 logical pixels at ratio 1.5 is 22.5, drawn as 23.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    const SymbolFile file = symbolFile(name_);
    // A zero or negative size or an unknown symbol returns a null pixmap before any cache lookup.
    if (pixels.isEmpty() || file.svg.isEmpty())
        return {};
    // Drawn once per name, size, ratio and colour, and shared: a window paints the same few
    // symbols as the one before it, and its toolbar, sidebar and panes paint theirs again on
    // every repaint, while drawing an SVG costs far more than finding the picture.
    const QString key = drawnKey(name_, pixels, devicePixelRatio,
                                 file.multicolour ? std::nullopt : std::optional<QColor>(tint), false);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;
    QSvgRenderer renderer(file.svg);
    if (!renderer.isValid())
        return {};
    // Premultiplied and cleared to transparent so that uncovered pixels stay empty and tinted()
    // keeps only the drawn coverage.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Scoped so the painter ends before the image is turned into a pixmap.
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    result = QPixmap::fromImage(std::move(image));
    if (!file.multicolour)
        result = tinted(result, tint);
    // Set after tinting so the cached pixmap reports its logical size, not its physical one.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

void SymbolIcon::paint(QPainter& painter, const QRectF& rect, const QColor& tint) const
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // toSize() rounds a fractional rect, and the pixmap is placed at its top-left corner, not
    // centred.
    const QPixmap drawn = pixmap(rect.size().toSize(), ratio, tint);
    if (!drawn.isNull())
        painter.drawPixmap(rect.topLeft(), drawn);
}

QPixmap SymbolIcon::pixmap(QSize size, qreal devicePixelRatio, const QPalette& palette, const SymbolTint& tint,
                           QIcon::Mode mode) const
{
    const bool disabled = mode == QIcon::Disabled;
    const auto* role = std::get_if<QPalette::ColorRole>(&tint);
    // A role in Disabled mode takes the palette's own disabled colour; a system colour resolves in
    // the Active group.
    const QColor color = role ? palette.color(disabled ? QPalette::Disabled : QPalette::Active, *role)
                              : resolvedTint(tint, palette);
    QPixmap drawn = pixmap(size, devicePixelRatio, color);
    // Fading is only for cases the palette cannot dim: a system colour, or a multicolour symbol
    // that ignores colour. A role on a single-colour symbol already got its disabled colour above.
    if (disabled && (!role || isMulticolour()) && !drawn.isNull()) {
        // No colour of its own for a disabled control: the symbol fades instead.
        const QString key = drawnKey(name_, drawn.size(), devicePixelRatio,
                                     isMulticolour() ? std::nullopt : std::optional<QColor>(color), true);
        // On a hit, drawn is replaced by the cached faded copy.
        if (QPixmapCache::find(key, &drawn))
            return drawn;
        QPixmap faded(drawn.size());
        faded.setDevicePixelRatio(drawn.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, drawn);
        // Ended before the copy so the painting is complete when it is cached.
        painter.end();
        drawn = faded;
        QPixmapCache::insert(key, drawn);
    }
    return drawn;
}

QIcon SymbolIcon::icon(const QWidget* owner, SymbolTint tint) const
{
    // QIcon takes ownership of the engine and calls clone() when the icon is detached.
    return QIcon(new SymbolIconEngine(*this, owner, tint));
}

QPixmap SymbolIcon::tinted(const QPixmap& pixmap, const QColor& color)
{
    if (pixmap.isNull())
        return pixmap;
    // Converted first so the SourceIn fill below works on premultiplied alpha whatever format the
    // pixmap had.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        // Keep the drawn shape, its partly covered edges included, and give all of it one colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // Kept from the input so a high-density pixmap keeps its logical size.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

SymbolIconView::SymbolIconView(const QString& name, int size, SymbolTint tint, QWidget* parent)
    : QWidget(parent)
    , symbol_(name)
    , tint_(tint)
{
    // Square and fixed: the symbol is drawn at exactly this size.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolIconView::setSymbol(const QString& name)
{
    // The same name changes nothing and skips the repaint.
    if (name == symbol_.name())
        return;
    symbol_ = SymbolIcon(name);
    update();
}

void SymbolIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Disabled widgets ask for Disabled mode, so they dim the same way icons do.
    painter.drawPixmap(0, 0, symbol_.pixmap(size(), devicePixelRatioF(), palette(), tint_,
                                            isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

} // namespace quillfern
