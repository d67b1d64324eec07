#include "app/MainMenu.h"

#include "app/AboutView.h"
#include "app/HelpCommands.h"
#include "app/MenuBarView.h"
#include "app/PendingConnections.h"
#include "app/ShellCommands.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace quillfern {

namespace {

QString sidebarTitle(bool visible)
{
    if (visible) {
        //: View menu item that hides the Inbox’s sidebar (the list of screenshots). Title case.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Hide Sidebar"));
    }
    //: View menu item that shows the Inbox’s sidebar (the list of screenshots) again. Title case.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Show Sidebar"));
}

QMenu* addApplicationMenu(QMenuBar& bar, SoftwareUpdateModel& updates, const ShellCommands& commands)
{
    QMenu* menu = bar.addMenu(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern")));
    menu->setObjectName(QStringLiteral("applicationMenu"));
    menu->addAction(makeAboutQuillfernButton(commands, menu));
    menu->addAction(makeCheckForUpdatesButton(updates, menu));
    menu->addSeparator();
    menu->addAction(makeSettingsAction(commands, menu));
    menu->addSeparator();
    menu->addAction(makeQuitAction(commands, menu));
    return menu;
}

void addViewMenu(QMenuBar& bar, QMainWindow& inbox)
{
    //: Title of the menu in the Inbox’s menu bar that shows or hides parts of the window. Title case.
    QMenu* menu = bar.addMenu(localized(QT_TRANSLATE_NOOP("Quillfern", "View")));
    menu->setObjectName(QStringLiteral("viewMenu"));
    QAction* sidebar = menu->addAction(sidebarTitle(PendingConnections::isSidebarVisible(inbox)));
    sidebar->setObjectName(QStringLiteral("toggleSidebar"));
    // The desktop's Super key stands where Control stands beside Command on the other platform.
    sidebar->setShortcut(QKeySequence(Qt::META | Qt::CTRL | Qt::Key_S));
    const QPointer<QMainWindow> window(&inbox);
    const auto refresh = [window, sidebar] {
        if (window)
            sidebar->setText(sidebarTitle(PendingConnections::isSidebarVisible(*window)));
    };
    QObject::connect(menu, &QMenu::aboutToShow, sidebar, refresh);
    QObject::connect(sidebar, &QAction::triggered, sidebar, [window, refresh] {
        assertMainThread();
        if (!window)
            return;
        PendingConnections::setSidebarVisible(*window, !PendingConnections::isSidebarVisible(*window));
        refresh();
    });
}

} // namespace

void installMainMenu(QMainWindow& inbox, AppModel& model, SoftwareUpdateModel& updates, const ShellCommands& commands)
{
    assertMainThread();
    QMenuBar* bar = inbox.menuBar();
    bar->clear();
    addApplicationMenu(*bar, updates, commands);

    //: Title of the File menu in the Inbox’s menu bar. Title case.
    QMenu* file = bar->addMenu(localized(QT_TRANSLATE_NOOP("Quillfern", "File")));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(makeCloseAction(file));

    const PendingConnections::InboxMenus inboxMenus = PendingConnections::makeScreenshotCommands(inbox, model);
    if (inboxMenus.edit)
        bar->addMenu(inboxMenus.edit);
    addViewMenu(*bar, inbox);
    if (inboxMenus.screenshot)
        bar->addMenu(inboxMenus.screenshot);

    //: Title of the Help menu in the Inbox’s menu bar. Title case.
    QMenu* help = bar->addMenu(localized(QT_TRANSLATE_NOOP("Quillfern", "Help")));
    help->setObjectName(QStringLiteral("helpMenu"));
    help->addAction(makeQuillfernHelpAction(help));
    HelpCommands::addTo(*help, commands);
}

} // namespace quillfern
