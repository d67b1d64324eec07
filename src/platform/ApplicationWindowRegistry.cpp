#include "platform/ApplicationWindowRegistry.h"

#include "platform/MainThread.h"

#include <QWidget>

#include <algorithm>

namespace quillfern {

namespace {

// A window a person works in: framed, and able to take keyboard focus.
bool isApplicationWindow(const QWidget& window)
{
    const Qt::WindowType type = window.windowType();
    const Qt::WindowFlags flags = window.windowFlags();
    return window.isWindow() && (type == Qt::Window || type == Qt::Dialog)
        && !flags.testFlag(Qt::FramelessWindowHint) && !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
}

} // namespace

bool ApplicationWindowRegistry::add(QWidget* window)
{
    assertMainThread();
    if (!window || !isApplicationWindow(*window))
        return false;
    std::erase_if(windows_, [](const QPointer<QWidget>& known) { return known.isNull(); });
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end())
        windows_.emplace_back(window);
    return true;
}

QList<QWidget*> ApplicationWindowRegistry::windows() const
{
    assertMainThread();
    QList<QWidget*> result;
    for (const QPointer<QWidget>& window : windows_) {
        if (window)
            result.append(window.data());
    }
    return result;
}

ApplicationWindowRegistry& applicationWindowRegistry()
{
    static ApplicationWindowRegistry registry;
    return registry;
}

bool hasVisibleApplicationWindow()
{
    const QList<QWidget*> windows = applicationWindowRegistry().windows();
    // A minimised window stays visible to Qt; a hidden one keeps its minimised state, so that state
    // alone says nothing.
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) { return window->isVisible(); });
}

} // namespace quillfern
