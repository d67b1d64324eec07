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

namespace {

void bringForward(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
}

} // namespace

void LiveApplicationActivation::activateUnrequested(QWidget* window)
{
    assertMainThread();
    if (!window)
        return;
    bringForward(*window);
    // Not Qt's own activation, which names the time of our last event as the person's: the
    // launch's time lets the window manager tell a person who has moved on.
    if (windows_ && window->windowHandle())
        windows_->activateAsLaunched(window->winId());
    else
        window->activateWindow();
}

void LiveApplicationActivation::activate(QWidget* window)
{
    assertMainThread();
    QWidget* target = window ? window : applicationWindowRegistry().frontWindow();
    if (!target)
        return;
    bringForward(*target);
    target->activateWindow();
    if (windows_ && target->windowHandle())
        windows_->activate(target->winId());
}

} // namespace quillfern
