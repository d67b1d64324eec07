#include "app/HelpCommands.h"

#include "app/ApplicationWindow.h"
#include "app/ShellCommands.h"
#include "app/WebLinks.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/QuillfernHelp.h"

#include <QAction>
#include <QMenu>

namespace quillfern {

void HelpCommands::addTo(QMenu& help, const ShellCommands& commands)
{
    help.addAction(makeWelcomeToQuillfernButton(commands, &help));
    help.addSeparator();
    //: Help menu item that opens the Quillfern support web page in the default browser. Quillfern is the app name: don’t translate it. Title case.
    QAction* website = help.addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern Support Website")));
    QObject::connect(website, &QAction::triggered, website, [] { openLink(WebLinks::supportPageURL()); });
    //: Help menu item that starts a new email to Quillfern support in the default mail app. The ellipsis character (…) means more input is needed. Title case.
    QAction* contact = help.addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Contact Support…")));
    QObject::connect(contact, &QAction::triggered, contact, [] { openLink(WebLinks::supportEmailURL()); });
}

void HelpCommands::openLink(const QUrl& url)
{
    assertMainThread();
    QuillfernHelp::openURL(url);
}

QAction* makeQuillfernHelpAction(QObject* parent)
{
    //: Help menu item that opens Quillfern’s help pages in the browser. Quillfern is the app name: don’t translate it. Title case.
    auto* action = new QAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern Help")), parent);
    action->setShortcut(QKeySequence(Qt::Key_F1));
    QObject::connect(action, &QAction::triggered, action, [] {
        assertMainThread();
        QuillfernHelp::showHelp();
    });
    return action;
}

QAction* makeWelcomeToQuillfernButton(const ShellCommands& commands, QObject* parent)
{
    return makeCommandAction(welcomeWindowTitle(), commands, &ShellCommands::openWelcome, parent);
}

} // namespace quillfern
