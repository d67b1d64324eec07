#pragma once

#include "inbox/InboxListView.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace quillfern {

class AppModel;
class ContentUnavailableView;
class InboxFilterMenu;
class InboxListModel;
class InboxPresentation;

// The left column of the Inbox: the search field and the status filter above the list of
// records. The list's selection and the model's selectedItemIDs follow each other both ways, and
// the selection is pruned to what the list shows. The Find command focuses the search field, and
// text typed in the list goes on in it. Main thread.
class InboxSidebar final : public QWidget {
    Q_OBJECT
public:
    // `listModel` lists the records and must outlive the sidebar; `contextMenu` opens the actions
    // menu for the ids given.
    InboxSidebar(AppModel& model, std::shared_ptr<InboxPresentation> presentation, InboxListModel& listModel,
                 std::function<void(const std::vector<QUuid>&, const QPoint&)> contextMenu, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    InboxFilterMenu* filterMenu() const { return filterMenu_; }
    InboxListView* list() const { return list_; }

    // Redraws what follows the model and the presentation: the filter controls and the overlay.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isEscape(const QEvent* event);
    void viewSelectionChanged();
    void applyModelSelection();
    void pruneSelection();
    bool quickLook();
    void typeIntoSearch(const QString& text);

    QPointer<AppModel> model_;
    std::shared_ptr<InboxPresentation> presentation_;
    InboxListModel& listModel_;
    QLineEdit* search_ = nullptr;
    InboxFilterMenu* filterMenu_ = nullptr;
    QLabel* header_ = nullptr;
    InboxListView* list_ = nullptr;
    ContentUnavailableView* noMatches_ = nullptr;
    bool applyingModelSelection_ = false;
};

} // namespace quillfern
