#pragma once

#include "app/ApplicationWindow.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

namespace quillfern {

class MainLoop;

// Opens the program's windows by name: the Inbox, About and Welcome windows and the Settings window.
// Each window is made by its factory when it opens and deleted when it closes (the Inbox with a new
// presentation each time), and held weakly meanwhile; opening one that is open shows it and brings it
// forward. Every window registers itself as an application window when first shown. The Inbox opens
// at 920×620; nothing of a window's place or size is kept between openings. Main thread.
class WindowOpener final : public QObject {
    Q_OBJECT
public:
    // A factory makes a new top-level window, not yet shown; null when it cannot.
    using Factory = std::function<QWidget*()>;
    struct Factories {
        Factory inbox;
        Factory about;
        Factory welcome;
        Factory settings;
    };

    static constexpr QSize kInboxSize{920, 620};

    // `loop` outlives the opener.
    WindowOpener(Factories factories, MainLoop& loop, QObject* parent = nullptr);

    // Opens the window or brings it forward; the window, or null when its factory made none. The
    // activation policy is left alone.
    QWidget* open(ApplicationWindow window);
    QWidget* openSettings();
    // Makes the window, hidden, unless it is open: a later opening only shows it. The window, or
    // null when its factory made none.
    QWidget* prepare(ApplicationWindow window);

    // Who wants the window open: the person now (a command, a relaunch), or the program by itself
    // (at launch), whose activation the window manager may hold back for a person who moved on.
    enum class Request { person, program };

    // Makes the program regular, opens the window and activates it. Nothing at all when the window
    // cannot be made.
    void openApplicationWindow(ApplicationWindow window, Request request = Request::person);
    // The same for the Settings window.
    void openSettingsWindow();

    // The window while it is open (also hidden or minimised); null once it has closed.
    QWidget* window(ApplicationWindow window) const;
    QWidget* settingsWindow() const { return settings_; }

private:
    QWidget* openWith(QPointer<QWidget>& slot, const Factory& factory, QSize initialSize);
    QWidget* ensureMade(QPointer<QWidget>& slot, const Factory& factory, QSize initialSize);
    QPointer<QWidget>& slot(ApplicationWindow window);
    const Factory& factory(ApplicationWindow window) const;
    void activate(QWidget* window, Request request = Request::person);

    Factories factories_;
    MainLoop& loop_;
    // The open windows by ApplicationWindow.
    std::array<QPointer<QWidget>, 3> windows_;
    QPointer<QWidget> settings_;
};

} // namespace quillfern
