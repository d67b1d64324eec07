#include "platform/FocusedButton.h"

#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QWidget>

namespace quillfern {

QAbstractButton* focusedButton(const QWidget* within)
{
    assertMainThread();
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !within || (focused != within && !within->isAncestorOf(focused)))
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(focused);
    return button && button->isEnabled() && button->isVisible() ? button : nullptr;
}

bool pressFocusedButton(const QWidget* within)
{
    QAbstractButton* button = focusedButton(within);
    if (!button)
        return false;
    button->click();
    return true;
}

void pressFocusedButtonOnReturn(QWidget* window, std::function<void()> fallback)
{
    assertMainThread();
    auto* action = new QAction(window);
    action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [window, fallback = std::move(fallback)] {
        if (!pressFocusedButton(window) && fallback)
            fallback();
    });
    window->addAction(action);
}

} // namespace quillfern
