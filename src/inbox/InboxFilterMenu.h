#pragma once

#include "inbox/InboxFilter.h"

#include <QToolButton>

#include <functional>

class QActionGroup;

namespace quillfern {

// The Inbox's status filter: a button whose menu lists the five scopes, the chosen one marked.
// The symbol is filled while a scope other than All narrows the list. It shows the scope it is
// given and reports the person's choice; it stores nothing. Main thread.
class InboxFilterMenu final : public QToolButton {
    Q_OBJECT
public:
    InboxFilterMenu(std::function<void(InboxFilter::Scope)> onChoose, QWidget* parent = nullptr);

    void setScope(InboxFilter::Scope scope);
    InboxFilter::Scope scope() const { return scope_; }
    // The symbol for a scope: filled for every scope but all.
    static QString symbolName(InboxFilter::Scope scope);

private:
    std::function<void(InboxFilter::Scope)> onChoose_;
    InboxFilter::Scope scope_ = InboxFilter::Scope::all;
    QActionGroup* group_ = nullptr;
};

} // namespace quillfern
