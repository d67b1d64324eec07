/*
 * Builds the About and Welcome fonts from the application font; the titles set size and weight
 * here, and headline and callout come from TextStyles.
 */
#include "app/WindowTextStyles.h"
#include "platform/TextStyles.h"

#include <QApplication>

namespace quillfern::WindowTextStyles {

namespace {

// Copies the application font, so only size and weight change.
QFont sized(qreal points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont title()
{
    return sized(22, QFont::DemiBold);
}

QFont largeTitle()
{
    return sized(26, QFont::DemiBold);
}

QFont headline()
{
    return TextStyles::font(TextStyles::Style::body, QApplication::font(), true);
}

QFont callout()
{
    return TextStyles::font(TextStyles::Style::callout, QApplication::font());
}

} // namespace quillfern::WindowTextStyles
