#include "platform/LiveApplicationActivation.h"

#include "platform/ApplicationWindowRegistry.h"
#include "platform/MainThread.h"
#include "platform/WindowSystem.h"

#include <QWidget>
#include <QWindow>

namespace quillfern {

LiveApplicationActivation::LiveApplicationActivation(WindowSystem* windows)
    : windows_(windows)
{
}

void LiveApplicationActivation::set(ActivationPolicy policy)
{
    assertMainThread();
    policy_ = policy;
}

void LiveApplicationActivation::activate(QWidget* window)
{
    assertMainThread();
    QWidget* target = window ? window : applicationWindowRegistry().frontWindow();
    if (!target)
        return;
    if (target->isMinimized())
        target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->show();
    target->raise();
    target->activateWindow();
    if (windows_ && target->windowHandle())
        windows_->activate(target->winId());
}

} // namespace quillfern
