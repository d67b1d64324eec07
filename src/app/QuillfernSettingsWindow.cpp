#include "app/QuillfernSettingsWindow.h"

#include "platform/Localization.h"

#include <QLayout>
#include <QVBoxLayout>

namespace quillfern {

QuillfernSettingsWindow::QuillfernSettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("settings"));
    //: Title of the Settings window until it shows a tab's title. Title case.
    setWindowTitle(localized(QT_TRANSLATE_NOOP("Quillfern", "Settings")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Room for the panes until they are there.
    resize(540, 360);
}

void QuillfernSettingsWindow::setContent(QWidget* content)
{
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (!content_)
        return;
    layout()->addWidget(content_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace quillfern
