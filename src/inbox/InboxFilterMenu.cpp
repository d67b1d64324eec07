/*
 * A tool button that opens a menu of every scope in kAllInboxFilterScopes as checkable actions in
 * one exclusive group. Choosing an action hands its scope to the callback, and setScope checks the
 * matching action and swaps the icon. Each action stores its scope's raw value as data, and
 * setScope compares against that value.
 */
#include "inbox/InboxFilterMenu.h"

#include "platform/Localization.h"
#include "platform/SymbolIcon.h"

#include <QActionGroup>
#include <QMenu>

namespace quillfern {

InboxFilterMenu::InboxFilterMenu(std::function<void(InboxFilter::Scope)> onChoose, QWidget* parent)
    : QToolButton(parent)
    , onChoose_(std::move(onChoose))
{
    setObjectName(QStringLiteral("inboxFilterMenu"));
    // InstantPopup opens the menu on any press of the button.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    //: Label of the Inbox’s status filter menu and heading of its items.
    const QString label = localized(QT_TRANSLATE_NOOP("Quillfern", "Filter"));
    setAccessibleName(label);
    //: Tooltip of the Inbox’s status filter menu.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Show only screenshots with one status")));

    auto* menu = new QMenu(this);
    menu->addSection(label);
    group_ = new QActionGroup(menu);
    group_->setExclusive(true);
    for (const auto scope : kAllInboxFilterScopes) {
        QAction* action = menu->addAction(title(scope));
        action->setCheckable(true);
        action->setData(rawValue(scope));
        group_->addAction(action);
        // Each lambda captures its own scope by value; with an empty callback, choosing does
        // nothing.
        connect(action, &QAction::triggered, this, [this, scope] {
            if (onChoose_)
                onChoose_(scope);
        });
    }
    setMenu(menu);
    // Starts with All checked and the unfilled symbol.
    setScope(InboxFilter::Scope::all);
}

QString InboxFilterMenu::symbolName(InboxFilter::Scope scope)
{
    return scope == InboxFilter::Scope::all ? QStringLiteral("line.3.horizontal.decrease.circle")
                                            : QStringLiteral("line.3.horizontal.decrease.circle.fill");
}

void InboxFilterMenu::setScope(InboxFilter::Scope scope)
{
    scope_ = scope;
    // The action whose stored raw value equals this scope's is checked, and every other action is
    // unchecked.
    for (QAction* action : group_->actions())
        action->setChecked(action->data().toString() == rawValue(scope));
    setIcon(SymbolIcon(symbolName(scope)).icon(this));
}

} // namespace quillfern
