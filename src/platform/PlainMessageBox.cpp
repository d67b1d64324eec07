#include "platform/PlainMessageBox.h"

#include <QLabel>
#include <QMessageBox>

namespace quillfern {

void setPlainTexts(QMessageBox& box, const QString& text, const QString& informativeText)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

} // namespace quillfern
