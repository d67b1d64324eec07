#include "app/MenuBarExtra.h"

#include "app/MenuBarView.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/SymbolIcon.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace quillfern {

MenuBarExtra::MenuBarExtra(AppModel& model, SoftwareUpdateModel& updates, const ShellCommands& commands, MainLoop& loop,
                           QObject* parent)
    : QObject(parent)
    , model_(model)
    , menu_(std::make_unique<MenuBarView>(model, updates, commands, loop))
    , trayIcon_(new QSystemTrayIcon(this))
{
    assertMainThread();
    trayIcon_->setIcon(panelIcon());
    trayIcon_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern")));
    trayIcon_->setContextMenu(menu_.get());
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the same menu as a right click does.
        if (reason == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
    connect(&model, &AppModel::menuBarEnabledChanged, this, &MenuBarExtra::follow);
    follow();
}

QIcon MenuBarExtra::panelIcon()
{
    // The panel's colours are the desktop's, not the window text's: a glyph drawn in the window text
    // colour vanishes on a dark panel. The program's own colour icon stands out on light and dark.
    QIcon icon(QStringLiteral(":/application/quillfern.svg"));
    if (icon.isNull())
        icon = SymbolIcon(QStringLiteral("viewfinder")).icon(nullptr, QPalette::WindowText);
    return icon;
}

MenuBarExtra::~MenuBarExtra()
{
    // The icon goes before the menu it shows.
    delete trayIcon_;
}

bool MenuBarExtra::isRequested() const
{
    return model_.menuBarEnabled();
}

void MenuBarExtra::follow()
{
    trayIcon_->setVisible(model_.menuBarEnabled());
}

} // namespace quillfern
