/*
 * Sets a widget's font to one of four crop editor styles, scaled from the font it already has.
 * Secondary text is dimmed through the palette's placeholder role.
 */
#include "inbox/CropEditorText.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

namespace quillfern {

void applyTextStyle(QWidget* widget, CropEditorTextStyle style)
{
    QFont font = widget->font();
    // Fonts sized in pixels report a point size of -1, so 10 points is used then. A body of 10
    // points gives a 13-point title and an 8-point caption.
    const double body = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    switch (style) {
    case CropEditorTextStyle::title:
        font.setPointSizeF(body * 1.3);
        font.setBold(true);
        break;
    case CropEditorTextStyle::headline:
        font.setBold(true);
        break;
    case CropEditorTextStyle::callout:
        font.setPointSizeF(body * 0.92);
        break;
    case CropEditorTextStyle::caption:
        font.setPointSizeF(body * 0.8);
        break;
    }
    widget->setFont(font);
}

void applySecondaryStyle(QWidget* widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

} // namespace quillfern
