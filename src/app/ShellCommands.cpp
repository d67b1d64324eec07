/*
 * Builds the actions behind the keys every window shares. A command action looks its function up
 * in a ShellCommands only when triggered, so a function filled in after the action was made still
 * runs. Close acts on whichever window is active, not on the action's parent, and addWindowActions
 * gives one window all three actions.
 */
#include "app/ShellCommands.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace quillfern {

QAction* makeCommandAction(const QString& title, const ShellCommands& commands,
                           std::function<void()> ShellCommands::*command, QObject* parent, const QKeySequence& key)
{
    auto* action = new QAction(title, parent);
    action->setShortcut(key);
    // The struct is captured by reference, so it must outlive the action. A function still empty
    // at trigger time makes the item do nothing.
    QObject::connect(action, &QAction::triggered, action, [&commands, command] {
        assertMainThread();
        if (commands.*command)
            (commands.*command)();
    });
    return action;
}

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
    return makeCommandAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Settings…")), commands,
                             &ShellCommands::openSettings, parent, QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

QAction* makeQuitAction(const ShellCommands& commands, QObject* parent)
{
    return makeCommandAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Quit Quillfern")), commands,
                             &ShellCommands::quit, parent, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void addWindowActions(QWidget& window, const ShellCommands& commands)
{
    for (QAction* action : {makeCloseAction(&window), makeSettingsAction(commands, &window), makeQuitAction(commands, &window)}) {
        // With a window context, each window's copy of a key fires only while that window is
        // active.
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
    }
}

} // namespace quillfern
