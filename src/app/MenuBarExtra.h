#pragma once

#include <QObject>

#include <memory>

class QIcon;
class QSystemTrayIcon;

namespace quillfern {

class AppModel;
class MainLoop;
class MenuBarView;
class SoftwareUpdateModel;
struct ShellCommands;

// The program's tray icon (the program's colour icon, tooltip "Quillfern"): shown while the menu-bar preference is
// on, where the desktop has a tray (Qt puts the icon in a tray that turns up later). Its menu is
// MenuBarView; a left click opens the same menu at the pointer. Main thread.
class MenuBarExtra final : public QObject {
    Q_OBJECT
public:
    MenuBarExtra(AppModel& model, SoftwareUpdateModel& updates, const ShellCommands& commands, MainLoop& loop,
                 QObject* parent = nullptr);
    ~MenuBarExtra() override;

    QSystemTrayIcon& trayIcon() const { return *trayIcon_; }
    // What the tray shows: legible on a light panel and on a dark one.
    static QIcon panelIcon();
    MenuBarView& menu() const { return *menu_; }
    // Whether the icon is asked for (the preference); the desktop may still have no tray for it.
    bool isRequested() const;

private:
    void follow();

    AppModel& model_;
    std::unique_ptr<MenuBarView> menu_;
    QSystemTrayIcon* trayIcon_;
};

} // namespace quillfern
