/*
 * Maps a record's state and reachability to a named symbol and a tint, and paints that symbol in a
 * fixed square widget. The constructor and setStatus both go through symbol(), and each paint
 * builds the pixmap afresh from the stored name, at the widget's pixel ratio and in its enabled or
 * disabled mode.
 */
#include "inbox/ScreenshotStatusIcon.h"

#include <QPainter>

namespace quillfern {

ScreenshotStatusIcon::Symbol ScreenshotStatusIcon::symbol(ScreenshotItem::State state, bool isUnavailable)
{
    // Reachability is tested before the state, so an unavailable record shows the warning whatever
    // its state.
    if (isUnavailable)
        return {QStringLiteral("exclamationmark.triangle.fill"), QPalette::WindowText};
    switch (state) {
    case ScreenshotItem::State::pending:
        return {QStringLiteral("circle.dashed"), QPalette::PlaceholderText};
    case ScreenshotItem::State::temporary:
        return {QStringLiteral("clock"), SystemColor::orange};
    case ScreenshotItem::State::permanent:
        return {QStringLiteral("checkmark.circle"), QPalette::PlaceholderText};
    }
    // Reached only for a value outside the three states, giving an empty symbol name.
    return {};
}

ScreenshotStatusIcon::ScreenshotStatusIcon(ScreenshotItem::State state, bool isUnavailable, int size, QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol(state, isUnavailable))
    , size_(size)
{
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
}

void ScreenshotStatusIcon::setStatus(ScreenshotItem::State state, bool isUnavailable)
{
    symbol_ = symbol(state, isUnavailable);
    update();
}

void ScreenshotStatusIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const SymbolIcon icon(symbol_.name);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    painter.drawPixmap(0, 0, icon.pixmap(QSize(size_, size_), devicePixelRatioF(), palette(), symbol_.tint, mode));
}

} // namespace quillfern
