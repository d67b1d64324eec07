#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace quillfern {

class MainLoop;

// The program's application windows (Inbox, About, Welcome, Settings): the windows whose presence
// decides whether the program counts as a regular application with windows of its own or runs
// from its tray icon alone. Floating panels, alerts and menus are not among them. Windows are held
// weakly: a window that is destroyed leaves by itself; one that is closed but still exists stays.
// Main thread.
class ApplicationWindowRegistry {
public:
    // Adds `window` when it is a top-level window with a title bar that can take keyboard focus;
    // answers whether it is registered now.
    bool add(QWidget* window);
    bool contains(const QWidget* window) const;

    // The registered windows that still exist, the one the person used last at the end.
    QList<QWidget*> windows() const;

    // The visible or minimised registered window the person used last; null when none is.
    QWidget* frontWindow() const;
    // A registered window became the active one.
    void noteActivated(QWidget* window);

private:
    std::vector<QPointer<QWidget>> windows_;
};

// The one registry of the process, made on first use.
ApplicationWindowRegistry& applicationWindowRegistry();

// Whether one of the registered windows is visible or minimised; false when none is registered.
bool hasVisibleApplicationWindow();

// Whether `window` can be one of the program's application windows: a top-level window with a title
// bar that takes keyboard focus (never a tool panel, popup, frameless window or one that refuses
// focus).
bool isApplicationWindowKind(const QWidget& window);

// A window property: true on a window the program opened by itself rather than for the person's
// request at that moment (the Inbox at launch); its activation then asks for focus as the launch did.
inline constexpr char kUnrequestedActivationProperty[] = "quillfernUnrequestedActivation";

// Makes one window of the program register itself when it is first shown, and on the loop turn
// after that switch the program to the regular policy and bring the window to the front, whoever
// opened it. It also tells the registry whenever the window becomes the active one. It lives as a
// child of the window. Main thread.
class ApplicationWindowRegistration final : public QObject {
    Q_OBJECT
public:
    // `loop` outlives the window.
    static ApplicationWindowRegistration* attach(QWidget* window, MainLoop& loop);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ApplicationWindowRegistration(QWidget* window, MainLoop& loop);

    void registerWindow();

    QWidget* window_;
    MainLoop& loop_;
    bool shownOnce_ = false;
};

} // namespace quillfern
