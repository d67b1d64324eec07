#pragma once

class QAction;
class QMenu;
class QObject;
class QUrl;

namespace quillfern {

struct ShellCommands;

// The Help menu's items after "Quillfern Help": "Welcome to Quillfern", a separator, "Quillfern
// Support Website" and "Contact Support…". Main thread.
class HelpCommands {
public:
    static void addTo(QMenu& help, const ShellCommands& commands);

    // Hands a web or mail link to the desktop; a refusal is only logged.
    static void openLink(const QUrl& url);
};

// "Quillfern Help", F1: opens the help's start page.
QAction* makeQuillfernHelpAction(QObject* parent);

// "Welcome to Quillfern": opens the Welcome window (regular policy, open, activate). It changes no
// preference.
QAction* makeWelcomeToQuillfernButton(const ShellCommands& commands, QObject* parent);

} // namespace quillfern
