#include "app/FixedWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace quillfern {

void configureFixedWindow(QWidget& window, QSize size)
{
    // A custom title bar holding the close button alone; the fixed size keeps window managers from
    // offering to resize or maximise it.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(size);
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen->availableGeometry()));
}

QLabel* makeApplicationIconLabel(int side, QWidget* parent)
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return nullptr;
    auto* image = new QLabel(parent);
    image->setObjectName(QStringLiteral("icon"));
    image->setPixmap(icon.pixmap(QSize(side, side), parent ? parent->devicePixelRatioF() : 1.0));
    image->setFixedSize(side, side);
    image->setScaledContents(true);
    return image;
}

} // namespace quillfern
