#include "platform/StandardIconStyle.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace quillfern {

namespace {

// More would mean palettes come and go (a theme switched back and forth): start over rather than grow.
constexpr qsizetype kMostStandardIcons = 256;
// Narrow enough that no line or span drawn across it is handed to Qt's thread pool.
constexpr int kToolBarStripWidth = 48;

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
    , toolBarsFromStrips_(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
{
}

void StandardIconStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    // Fusion's bar is a gradient from top to bottom and lines along its edges: alike in every
    // column when it lies across the window.
    if (element == CE_ToolBar && toolBarsFromStrips_ && option && painter && (option->state & State_Horizontal)
        && option->rect.width() > kToolBarStripWidth && qstyleoption_cast<const QStyleOptionToolBar*>(option)) {
        drawToolBarFromStrip(*option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void StandardIconStyle::drawToolBarFromStrip(const QStyleOption& option, QPainter* painter, const QWidget* widget) const
{
    QStyleOptionToolBar strip = *qstyleoption_cast<const QStyleOptionToolBar*>(&option);
    strip.rect = QRect(0, 0, kToolBarStripWidth, option.rect.height());
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("quillfern-toolbar|%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(strip.rect.height())
                            .arg(ratio)
                            .arg(option.palette.cacheKey())
                            .arg(int(option.state))
                            .arg(int(strip.toolBarArea))
                            .arg(int(strip.positionOfLine))
                            .arg(int(strip.positionWithinLine))
                            .arg(int(strip.features));
    QPixmap drawn;
    if (!QPixmapCache::find(key, &drawn)) {
        drawn = QPixmap((QSizeF(strip.rect.size()) * ratio).toSize());
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QPainter stripPainter(&drawn);
        QProxyStyle::drawControl(CE_ToolBar, &strip, &stripPainter, widget);
        stripPainter.end();
        QPixmapCache::insert(key, drawn);
    }
    painter->drawTiledPixmap(option.rect, drawn, QPointF(0, 0));
}

QIcon StandardIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const
{
    // An option can carry anything (a state, a rectangle, a palette of its own): asked afresh,
    // except for the icons that take no more from it than its direction and palette. A line
    // edit's clear button is one, asked for with an option by every search field made.
    if (option && standardIcon != SP_LineEditClearButton)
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
