#pragma once

#include <QList>
#include <QPointer>

#include <vector>

class QWidget;

namespace quillfern {

// The program's application windows (Inbox, About, Welcome, Settings): the windows whose presence
// decides whether the program counts as a regular application with windows of its own or runs
// from its tray icon alone. Floating panels, alerts and menus are not among them. Windows are held
// weakly: a window that is destroyed leaves by itself. Main thread.
class ApplicationWindowRegistry {
public:
    // Adds `window` when it is a top-level window with a title bar that can take keyboard focus;
    // answers whether it is registered now.
    bool add(QWidget* window);

    // The registered windows that still exist, in the order they came.
    QList<QWidget*> windows() const;

private:
    std::vector<QPointer<QWidget>> windows_;
};

// The one registry of the process, made on first use.
ApplicationWindowRegistry& applicationWindowRegistry();

// Whether one of the registered windows is visible or minimised; false when none is registered.
bool hasVisibleApplicationWindow();

} // namespace quillfern
