#include "platform/StandardIconStyle.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace quillfern {

namespace {

// More would mean palettes come and go (a theme switched back and forth): start over rather than grow.
constexpr qsizetype kMostStandardIcons = 256;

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
{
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
