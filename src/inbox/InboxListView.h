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
// it, without changing the selection; the Menu key and Shift+F10 open it for the selection.
// Text typed while the list has the keyboard is a search, as in a file manager: it goes to the
// `typed` handler, never to a jump to the next row starting with that letter, so the selection
// moves only under the pointer and the arrow keys.
//
// Nothing moves under the pointer: when records arrive or leave, the rows the person sees stay
// where they are, held by the row under the pointer, or else by the first row in sight. Only a
// list scrolled to its top with the pointer elsewhere lets new rows push the others down, so the
// newest screenshot comes into sight. While the pointer rests in the list, the rows are held
// where they are even where the list cannot scroll so far (a list that fits, its top, its end):
// the rows then stand below a gap, or the newest wait above the top edge, until the pointer
// leaves, the person scrolls or the keyboard asks for a row out of sight. A new search or status
// filter is not held beyond what the list can scroll. Main thread.
class InboxListView final : public QListView {
    Q_OBJECT
public:
    struct Handlers {
        // True when Quick Look took the key.
        std::function<bool()> quickLook;
        std::function<void()> requestDeletion;
        // The ids the menu is for (never empty) and where it opens.
        std::function<void(const std::vector<QUuid>& ids, const QPoint& globalPosition)> contextMenu;
        // Printable text typed while the list has the keyboard (a key, or an input method's text).
        std::function<void(const QString& text)> typed;
    };

    // Up to this many ranges of selected rows are handled range by range; past it, work that goes
    // over every range once per range (a region made up a row at a time, two selections compared
    // range against range) is done another way.
    static constexpr qsizetype kFewRanges = 64;

    explicit InboxListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // The ids of the selected rows, in list order.
    std::vector<QUuid> selectedIDs() const;
    void keyboardSearch(const QString& search) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    int verticalOffset() const override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void updateGeometries() override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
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
    // Rows that come or go keep the rows in sight where they are (see the class comment): before
    // the model changes, notes where the rows in sight stand; once they are laid out again, scrolls
    // so that the first of them still listed stands there again.
    void noteRowsInSight();
    void putRowsBack();
    // The rows go back to where the scroll bar puts them, as near to where they stand as it can.
    void releaseHeldRows();

    // A row's record and how far from the viewport's top it stood; the row under the pointer first.
    struct Anchor {
        QUuid id;
        int top = 0;
    };
    std::vector<Anchor> anchors_;
    // Whether the rows noted may be held past the scroll bar's range: the pointer rested in the
    // list, and the change was not a new search.
    bool holdsPastRange_ = false;
    // How far the rows stand from where the scroll bar puts them while the pointer holds them:
    // above zero the first rows wait above the top edge, below zero a gap stands over the first
    // row.
    int held_ = 0;
    Handlers handlers_;
};

} // namespace quillfern
