#include "app/ShellCommands.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace quillfern {

namespace {

// An action that runs `command` as the commands hold it when the action is triggered.
QAction* commandAction(const QString& title, const QKeySequence& key, const ShellCommands& commands,
                       std::function<void()> ShellCommands::*command, QObject* parent)
{
    auto* action = new QAction(title, parent);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, action, [&commands, command] {
        assertMainThread();
        if (commands.*command)
            (commands.*command)();
    });
    return action;
}

} // namespace

void closeKeyWindow()
{
    assertMainThread();
    if (QWidget* window = QApplication::activeWindow())
        window->close();
}

QAction* makeCloseAction(QObject* parent)
{
    auto* action = new QAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Close")), parent);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(action, &QAction::triggered, action, [] { closeKeyWindow(); });
    return action;
}

QAction* makeSettingsAction(const ShellCommands& commands, QObject* parent)
{
    return commandAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Settings…")), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                         commands, &ShellCommands::openSettings, parent);
}

QAction* makeQuitAction(const ShellCommands& commands, QObject* parent)
{
    return commandAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Quit Quillfern")),
                         QKeySequence(Qt::CTRL | Qt::Key_Q), commands, &ShellCommands::quit, parent);
}

void addWindowActions(QWidget& window, const ShellCommands& commands)
{
    for (QAction* action : {makeCloseAction(&window), makeSettingsAction(commands, &window), makeQuitAction(commands, &window)}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
    }
}

} // namespace quillfern
