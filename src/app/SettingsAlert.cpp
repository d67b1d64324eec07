#include "app/SettingsAlert.h"

#include <QLabel>

namespace quillfern::SettingsAlert {

QMessageBox* make(QWidget* window, const QString& objectName, QMessageBox::Icon icon, const QString& title,
                  const QString& message)
{
    auto* box = new QMessageBox(window ? window->window() : nullptr);
    box->setObjectName(objectName);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    setTexts(box, title, message);
    return box;
}

void setTexts(QMessageBox* box, const QString& title, const QString& message)
{
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    // The box reads its informative text as markup whenever it looks like markup; its text format
    // reaches only the main text.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

} // namespace quillfern::SettingsAlert
