#include "platform/StandardIconStyle.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace quillfern {

namespace {

// More would mean palettes come and go (a theme switched back and forth): start over rather than grow.
constexpr qsizetype kMostStandardIcons = 256;
// Narrow enough that no line or span drawn across it is handed to Qt's thread pool.
constexpr int kToolBarStripWidth = 48;
// A scroll bar's groove is drawn on a short bar: its two ends, each well inside kGrooveEnd, and
// rows alike between them, copied in pieces of kGrooveMiddle rows, too few for the thread pool.
constexpr int kGrooveEnd = 32;
constexpr int kGrooveMiddle = 64;

// The device pixels a painter draws per pixel, when a picture drawn at that many lands on them one
// for one: a whole number, and no scaling but the screen's (a widget rendered into a picture of
// another density is scaled on top).
std::optional<qreal> wholePixelRatio(const QPainter* painter)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QTransform& transform = painter->deviceTransform();
    if (ratio != std::floor(ratio) || transform.type() > QTransform::TxScale || transform.m11() != ratio
        || transform.m22() != ratio)
        return std::nullopt;
    return ratio;
}

// The picture kept under `key`, else drawn by `draw` on a transparent one of `size` and kept.
QPixmap keptStrip(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter*)>& draw)
{
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    drawn = QPixmap((QSizeF(size) * ratio).toSize());
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    draw(&painter);
    painter.end();
    QPixmapCache::insert(key, drawn);
    return drawn;
}

} // namespace

void StandardIconStyle::install()
{
    assertMainThread();
    if (qobject_cast<StandardIconStyle*>(QApplication::style()))
        return;
    // A fresh style of the same kind: the one in place belongs to the application, which deletes
    // it when another takes its place.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new StandardIconStyle(base));
}

StandardIconStyle::StandardIconStyle(QStyle* base)
    : QProxyStyle(base)
    , fromStrips_(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
{
}

void StandardIconStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    // Fusion's bar is a gradient from top to bottom and lines along its edges: alike in every
    // column when it lies across the window.
    if (element == CE_ToolBar && fromStrips_ && option && painter && (option->state & State_Horizontal)
        && option->rect.width() > kToolBarStripWidth && qstyleoption_cast<const QStyleOptionToolBar*>(option)) {
        if (const std::optional<qreal> ratio = wholePixelRatio(painter)) {
            drawToolBarFromStrip(*option, painter, widget, *ratio);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void StandardIconStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                           QPainter* painter, const QWidget* widget) const
{
    // Fusion's groove runs the bar's length: a gradient across it and lines along it, every row
    // alike but near its ends. A vertical bar taller than a few dozen rows otherwise has its groove
    // filled and its lines drawn by Qt's thread pool, waited for on every repaint of the bar: each
    // scroll of a long list.
    const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    const std::optional<qreal> ratio = bar && painter ? wholePixelRatio(painter) : std::nullopt;
    if (bar && ratio && fromStrips_ && bar->orientation == Qt::Vertical && (bar->subControls & SC_ScrollBarGroove)
        && bar->rect.height() > 2 * kGrooveEnd + kGrooveMiddle
        && !proxy()->styleHint(SH_ScrollBar_Transient, option, widget)) {
        drawGrooveFromStrip(*bar, painter, widget, *ratio);
        QStyleOptionSlider rest = *bar;
        rest.subControls &= ~SC_ScrollBarGroove;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void StandardIconStyle::drawGrooveFromStrip(const QStyleOptionSlider& bar, QPainter* painter, const QWidget* widget,
                                            qreal ratio) const
{
    QStyleOptionSlider groove = bar;
    groove.subControls = SC_ScrollBarGroove;
    groove.rect = QRect(0, 0, bar.rect.width(), 2 * kGrooveEnd + kGrooveMiddle);
    const QString key = QStringLiteral("quillfern-groove|%1|%2|%3|%4|%5")
                            .arg(groove.rect.width())
                            .arg(ratio)
                            .arg(bar.palette.cacheKey())
                            .arg(int(bar.state))
                            .arg(int(bar.activeSubControls));
    const QPixmap drawn = keptStrip(key, groove.rect.size(), ratio, [&](QPainter* stripPainter) {
        QProxyStyle::drawComplexControl(CC_ScrollBar, &groove, stripPainter, widget);
    });
    const QRect& to = bar.rect;
    const int width = to.width();
    // Rows of the strip, from `from`, `rows` of them, onto the bar's rows from `at`.
    const auto copy = [&](int from, int rows, int at) {
        painter->drawPixmap(QRectF(to.left(), at, width, rows), drawn,
                            QRectF(0, from * ratio, width * ratio, rows * ratio));
    };
    copy(0, kGrooveEnd, to.top());
    const int middleEnd = to.bottom() + 1 - kGrooveEnd;
    for (int at = to.top() + kGrooveEnd; at < middleEnd; at += kGrooveMiddle)
        copy(kGrooveEnd, std::min(kGrooveMiddle, middleEnd - at), at);
    copy(kGrooveEnd + kGrooveMiddle, kGrooveEnd, middleEnd);
}

void StandardIconStyle::drawToolBarFromStrip(const QStyleOption& option, QPainter* painter, const QWidget* widget,
                                             qreal ratio) const
{
    QStyleOptionToolBar strip = *qstyleoption_cast<const QStyleOptionToolBar*>(&option);
    strip.rect = QRect(0, 0, kToolBarStripWidth, option.rect.height());
    const QString key = QStringLiteral("quillfern-toolbar|%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(strip.rect.height())
                            .arg(ratio)
                            .arg(option.palette.cacheKey())
                            .arg(int(option.state))
                            .arg(int(strip.toolBarArea))
                            .arg(int(strip.positionOfLine))
                            .arg(int(strip.positionWithinLine))
                            .arg(int(strip.features));
    const QPixmap drawn = keptStrip(key, strip.rect.size(), ratio, [&](QPainter* stripPainter) {
        QProxyStyle::drawControl(CE_ToolBar, &strip, stripPainter, widget);
    });
    painter->drawTiledPixmap(option.rect, drawn, QPointF(0, 0));
}

QIcon StandardIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const
{
    // An option can carry anything (a state, a rectangle, a palette of its own): asked afresh,
    // except for the icons that take no more from it than its direction and palette. A line
    // edit's clear button is one, asked for with an option by every search field made, and a
    // toolbar's overflow button another, by every toolbar made.
    if (option && standardIcon != SP_LineEditClearButton && standardIcon != SP_ToolBarHorizontalExtensionButton
        && standardIcon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const Key key{standardIcon,
                  option   ? option->direction
                  : widget ? widget->layoutDirection()
                           : QGuiApplication::layoutDirection(),
                  (option   ? option->palette
                   : widget ? widget->palette()
                            : QGuiApplication::palette())
                      .cacheKey()};
    if (const auto found = icons_.constFind(key); found != icons_.constEnd())
        return *found;
    if (icons_.size() >= kMostStandardIcons)
        icons_.clear();
    const QIcon icon = QProxyStyle::standardIcon(standardIcon, option, widget);
    icons_.insert(key, icon);
    return icon;
}

} // namespace quillfern
