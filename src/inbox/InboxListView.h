#pragma once

#include <QListView>
#include <QPoint>
#include <QUuid>

#include <functional>
#include <vector>

namespace quillfern {

// The Inbox list as a keyboard and mouse see it: extended selection, rows of one height, drag out
// only. Space asks for Quick Look first (the view's own Space comes second, and only when Quick
// Look declined). Delete and Backspace ask for deletion; Return and a double click do nothing. A
// right click opens the actions menu for the row, or for the selection when the row is part of
// it, without changing the selection; the Menu key and Shift+F10 open it for the selection. Main
// thread.
class InboxListView final : public QListView {
    Q_OBJECT
public:
    struct Handlers {
        // True when Quick Look took the key.
        std::function<bool()> quickLook;
        std::function<void()> requestDeletion;
        // The ids the menu is for (never empty) and where it opens.
        std::function<void(const std::vector<QUuid>& ids, const QPoint& globalPosition)> contextMenu;
    };

    explicit InboxListView(QWidget* parent = nullptr);

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // The ids of the selected rows, in list order.
    std::vector<QUuid> selectedIDs() const;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    // With nothing selected no row is current either: the style would paint it as a pale row
    // beside "No Screenshot Selected", and the arrow keys start from the first row anyway.
    void forgetCurrentRowWithoutSelection();
    void openMenu(const std::vector<QUuid>& ids, const QPoint& globalPosition);

    Handlers handlers_;
};

} // namespace quillfern
