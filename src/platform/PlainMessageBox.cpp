#include "platform/PlainMessageBox.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>

namespace quillfern {

void setPlainTexts(QMessageBox& box, const QString& text, const QString& informativeText)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

int wholeTitleWidth(const QMessageBox& box)
{
    // Window managers draw titles in a bold face, beside the window's icon and three buttons.
    constexpr int kTitleBarFurniture = 128;
    QFont bold = box.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarFurniture;
}

void keepWholeTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // The box sizes itself to its layout's least width; a row of that width makes room for the title.
    grid->addItem(new QSpacerItem(wholeTitleWidth(box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace quillfern
