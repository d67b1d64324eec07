#include "app/WindowTextStyles.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace quillfern::WindowTextStyles {

namespace {

QFont sized(qreal points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

qreal bodySize()
{
    const QFont font = QApplication::font();
    return font.pointSizeF() > 0 ? font.pointSizeF() : 10;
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
    return sized(bodySize(), QFont::DemiBold);
}

QFont callout()
{
    // The callout is to the body what 12 is to 13 points.
    return sized(bodySize() * 12 / 13, QFont::Normal);
}

void makeSecondary(QWidget& widget)
{
    QPalette palette = widget.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, palette.color(group, QPalette::PlaceholderText));
    widget.setPalette(palette);
}

} // namespace quillfern::WindowTextStyles
