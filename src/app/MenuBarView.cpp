/*
 * Builds the tray menu's actions once, in the constructor, and leaves each one to keep its own
 * enabled state and title up to date. Open Quillfern calls the shared commands at once. Settings…
 * and Quit go through `deferred_`, whose commands act on a later loop turn. keyPressEvent runs the
 * items' shortcut keys itself while the menu is open. makeCheckForUpdatesButton ties its item's
 * enabled state to the update model.
 */
#include "app/MenuBarView.h"

#include "app/AboutView.h"
#include "app/PendingConnections.h"
#include "app/SoftwareUpdateModel.h"
#include "platform/ActivationPolicy.h"
#include "platform/Localization.h"
#include "platform/MainLoop.h"
#include "platform/MainThread.h"

#include <QAction>
#include <QKeyEvent>
#include <QPointer>

namespace quillfern {

MenuBarView::MenuBarView(AppModel& model, SoftwareUpdateModel& updates, const ShellCommands& commands, MainLoop& loop,
                         QWidget* parent)
    : QMenu(parent)
    , commands_(commands)
    , loop_(loop)
{
    setObjectName(QStringLiteral("menuBarView"));
    // The deferred commands can run after the menu is gone; each one checks this guard first and
    // does nothing if the menu has been destroyed.
    const QPointer<MenuBarView> self(this);
    deferred_.openSettings = [self] {
        if (!self)
            return;
        // The policy changes on this turn and the Settings window opens on the next; an unset
        // openSettings command is skipped.
        applicationActivation().set(ActivationPolicy::regular);
        self->loop_.post([self] {
            if (self && self->commands_.openSettings)
                self->commands_.openSettings();
        });
    };
    deferred_.quit = [self] {
        if (self)
            self->quit();
    };

    openInbox_ = addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Open Quillfern")));
    openInbox_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(openInbox_, &QAction::triggered, this, &MenuBarView::openInbox);
    review_ = PendingConnections::makeReviewScreenshotAction(model, this);
    // The review item can be null, so it is added only when it exists.
    if (review_)
        addAction(review_);
    addSeparator();
    about_ = makeAboutQuillfernButton(commands, this);
    addAction(about_);
    checkForUpdates_ = makeCheckForUpdatesButton(updates, this);
    addAction(checkForUpdates_);
    settings_ = makeSettingsAction(deferred_, this);
    addAction(settings_);
    addSeparator();
    quit_ = makeQuitAction(deferred_, this);
    addAction(quit_);
}

void MenuBarView::openInbox()
{
    assertMainThread();
    // An unset command makes the item do nothing.
    if (commands_.openInbox)
        commands_.openInbox();
}

void MenuBarView::quit()
{
    assertMainThread();
    // The menu closes first; the quit decision runs on the next turn.
    const QPointer<MenuBarView> self(this);
    loop_.post([self] {
        if (self && self->commands_.quit)
            self->commands_.quit();
    });
}

void MenuBarView::keyPressEvent(QKeyEvent* event)
{
    // The whole key combination, modifiers included, is compared with each enabled item's
    // shortcut, and the first match wins; for example, Ctrl+O matches Open Quillfern.
    const QKeySequence pressed(event->keyCombination());
    for (QAction* action : actions()) {
        if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
            event->accept();
            // The menu closes before the item runs, so the command acts with the menu already
            // gone.
            close();
            action->trigger();
            return;
        }
    }
    // Keys that match no item keep the menu's usual handling, such as arrow-key movement and
    // Escape.
    QMenu::keyPressEvent(event);
}

QAction* makeCheckForUpdatesButton(SoftwareUpdateModel& updates, QObject* parent)
{
    //: Item in the Quillfern menu and the menu bar that looks for a newer version of the app and offers to install it. The ellipsis character (…) means it opens a window rather than acting at once. Title case.
    auto* action = new QAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Check for Updates…")), parent);
    // The first state is set here; the connection then keeps it in step, and it ends when the
    // action is deleted.
    action->setEnabled(updates.canCheckForUpdates());
    QObject::connect(&updates, &SoftwareUpdateModel::canCheckForUpdatesChanged, action,
                     [action, &updates] { action->setEnabled(updates.canCheckForUpdates()); });
    QObject::connect(action, &QAction::triggered, action, [&updates] {
        assertMainThread();
        // The model's check action is empty until an updater sets one; until then, triggering does
        // nothing.
        if (const SoftwareUpdateModel::Action& check = updates.checkForUpdatesAction())
            check();
    });
    return action;
}

} // namespace quillfern
