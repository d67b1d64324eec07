/*
 * Matches a native window id against the program's top-level windows; zero never matches, and
 * windows without a platform window are skipped.
 */
#include "platform/WindowSystem.h"

#include <QGuiApplication>

#include <algorithm>

namespace quillfern {

bool isOwnWindow(WId window)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return window != 0
        && std::any_of(windows.begin(), windows.end(),
                       [window](const QWindow* own) { return own->handle() && own->winId() == window; });
}

} // namespace quillfern
