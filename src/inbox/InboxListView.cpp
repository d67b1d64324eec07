#include "inbox/InboxListView.h"

#include "inbox/InboxListModel.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QCursor>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quillfern {

InboxListView::InboxListView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("inboxList"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformItemSizes(true);
    // A list of tens of thousands is laid out over several turns of the loop, not in one: a batch
    // costs well under a repaint of the rows in sight, so the turn that lists the records, which
    // lays out the first batch and paints too, stays short.
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void InboxListView::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* previous = this->model())
        disconnect(previous, nullptr, this, nullptr);
    QListView::setModel(model);
    anchors_.clear();
    held_ = 0;
    if (!model)
        return;
    // Before the view hears of the change: it still shows the rows as they were.
    // Removals are noted in rowsAboutToBeRemoved, before the list view drops its layout.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { noteRowsInSight(); });
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { noteRowsInSight(); });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { noteRowsInSight(); });
}

void InboxListView::noteRowsInSight()
{
    // Several changes in one turn: what the person saw is what the first of them found.
    if (!anchors_.empty() || !model() || !isVisible())
        return;
    const QRect sight = viewport()->rect();
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    const bool pointerInside = sight.contains(pointer) && underMouse();
    // A new search lists other rows: they start where the list can show them.
    const auto* list = qobject_cast<const InboxListModel*>(model());
    holdsPastRange_ = pointerInside && !(list && list->isRefiltering());
    if (!holdsPastRange_)
        releaseHeldRows();
    // At the top, with the pointer elsewhere, new rows push the others down and come into sight.
    if (!pointerInside && verticalScrollBar()->value() == 0)
        return;
    const QModelIndex first = indexAt(QPoint(sight.left() + 1, sight.top()));
    if (!first.isValid())
        return;
    const QModelIndex under = pointerInside ? indexAt(QPoint(sight.left() + 1, pointer.y())) : QModelIndex();
    std::vector<std::pair<int, Anchor>> found;
    for (int row = first.row(); row < model()->rowCount(rootIndex()); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect rect = visualRect(index);
        if (!rect.isValid() || rect.top() > sight.bottom())
            break;
        // The row under the pointer first, then the others nearest to it.
        const int distance = under.isValid() ? std::abs(row - under.row()) : row - first.row();
        found.push_back({distance, Anchor{index.data(InboxListModel::IDRole).toUuid(), rect.top()}});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, anchor] : found)
        anchors_.push_back(anchor);
}

void InboxListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // QListView forgets where its rows lie as soon as it hears of a removal: what the person sees
    // is read first.
    noteRowsInSight();
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void InboxListView::updateGeometries()
{
    QListView::updateGeometries();
    putRowsBack();
}

void InboxListView::putRowsBack()
{
    const auto* list = qobject_cast<const InboxListModel*>(model());
    if (anchors_.empty() || !list)
        return;
    for (const Anchor& anchor : anchors_) {
        const QModelIndex index = list->indexOf(anchor.id);
        if (!index.isValid())
            continue;
        const QRect rect = visualRect(index);
        // Laid out in a later batch: it is put back then.
        if (!rect.isValid())
            return;
        anchors_.clear();
        // The rows stand as far down as the scroll bar and the hold put them, and the anchor moved
        // by the difference; what the bar cannot take the hold takes while the pointer rests.
        QScrollBar* bar = verticalScrollBar();
        const int offset = bar->value() + held_ + rect.top() - anchor.top;
        const int value = std::clamp(offset, bar->minimum(), bar->maximum());
        const int held = holdsPastRange_ ? offset - value : 0;
        if (held != held_) {
            held_ = held;
            viewport()->update();
        }
        bar->setValue(value);
        return;
    }
    // None of the rows in sight is listed any more.
    anchors_.clear();
}

void InboxListView::releaseHeldRows()
{
    if (held_ == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int offset = bar->value() + held_;
    held_ = 0;
    viewport()->update();
    bar->setValue(std::clamp(offset, bar->minimum(), bar->maximum()));
}

int InboxListView::verticalOffset() const
{
    return QListView::verticalOffset() + held_;
}

bool InboxListView::viewportEvent(QEvent* event)
{
    // The pointer went away: nothing is under it to hold. A menu or a question that opens over the
    // list takes the pointer from it too, but the rows stay under it meanwhile.
    if (event->type() == QEvent::Leave && !viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos())))
        releaseHeldRows();
    return QListView::viewportEvent(event);
}

void InboxListView::wheelEvent(QWheelEvent* event)
{
    // The person moves the rows: from where they stand, within the list's range.
    releaseHeldRows();
    QListView::wheelEvent(event);
}

void InboxListView::hideEvent(QHideEvent* event)
{
    releaseHeldRows();
    QListView::hideEvent(event);
}

void InboxListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // A row asked for out of sight (an arrow key, a selection made elsewhere) is shown where the
    // list can show it; one in sight leaves the held rows as they are, as a click does.
    if (held_ != 0 && index.isValid() && (hint != EnsureVisible || !viewport()->rect().contains(visualRect(index))))
        releaseHeldRows();
    QListView::scrollTo(index, hint);
}

void InboxListView::keyboardSearch(const QString& search)
{
    // Not a jump to the next row starting with the letter: the list's selection is what Return
    // decides, and a word meant as a search would move it row by row.
    const bool printable = std::all_of(search.begin(), search.end(), [](QChar c) { return c.isPrint(); });
    if (printable && !search.trimmed().isEmpty() && handlers_.typed)
        handlers_.typed(search);
}

void InboxListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Rows of one height: new data moves no row. The list view's own handlers lay out, or measure,
    // every row of a changed range, which for thousands of rows outlasts a frame; the rows in sight
    // are painted again instead.
    if (topLeft == bottomRight) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // One column of rows from top to bottom: the range's first and last rows bound it. A range out
    // of sight paints nothing; one not laid out yet paints all in sight.
    const QRect first = visualRect(topLeft);
    const QRect last = visualRect(bottomRight);
    if (first.isValid() && last.isValid()) {
        const QRect changed = first.united(last).intersected(viewport()->rect());
        if (!changed.isEmpty())
            viewport()->update(changed);
    } else {
        viewport()->update();
    }
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
}

std::vector<QUuid> InboxListView::selectedIDs() const
{
    if (!selectionModel() || !model())
        return {};
    // Read from the selection's ranges, not index by index: all of a long list selected is one
    // range. Each row once, in list order, however the ranges overlap.
    const int rows = model()->rowCount();
    std::vector<char> selected(static_cast<std::size_t>(rows), 0);
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (range.parent().isValid())
            continue;
        for (int row = std::max(range.top(), 0); row <= std::min(range.bottom(), rows - 1); ++row)
            selected[static_cast<std::size_t>(row)] = 1;
    }
    const auto* list = qobject_cast<const InboxListModel*>(model());
    std::vector<QUuid> ids;
    for (int row = 0; row < rows; ++row) {
        if (selected[static_cast<std::size_t>(row)])
            ids.push_back(list ? list->visibleIDs()[static_cast<std::size_t>(row)]
                               : model()->index(row, 0).data(InboxListModel::IDRole).toUuid());
    }
    return ids;
}

void InboxListView::keyPressEvent(QKeyEvent* event)
{
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        if (modifiers == Qt::NoModifier) {
            if (handlers_.quickLook && handlers_.quickLook()) {
                event->accept();
                return;
            }
            // Passed on, not used to select.
            event->ignore();
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (modifiers == Qt::NoModifier) {
            if (handlers_.requestDeletion)
                handlers_.requestDeletion();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A row has no primary action of its own: the window's default button takes the key.
        event->ignore();
        return;
    case Qt::Key_F10:
        if (modifiers == Qt::ShiftModifier) {
            openMenu(selectedIDs(), viewport()->mapToGlobal(visualRect(currentIndex()).center()));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void InboxListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    forgetCurrentRowWithoutSelection();
}

void InboxListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The view repaints the region of every range that changed, a rectangle per row added to a
    // region one at a time: thousands of scattered rows (every tenth selected, then trashed) cost
    // a square of their number. Past a few ranges the rows in sight are painted again instead;
    // the view's own notice of the change still hears of the first range of each side.
    if (selected.size() + deselected.size() <= kFewRanges) {
        QListView::selectionChanged(selected, deselected);
    } else {
        const auto first = [](const QItemSelection& ranges) {
            QItemSelection head;
            if (!ranges.isEmpty())
                head.append(ranges.first());
            return head;
        };
        QListView::selectionChanged(first(selected), first(deselected));
        viewport()->update();
    }
    forgetCurrentRowWithoutSelection();
}

void InboxListView::forgetCurrentRowWithoutSelection()
{
    QItemSelectionModel* selection = selectionModel();
    if (selection && !selection->hasSelection() && selection->currentIndex().isValid())
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void InboxListView::mousePressEvent(QMouseEvent* event)
{
    // A right press opens the menu on release without touching the selection; the menu decides
    // whether it is for the row or for the selection.
    if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void InboxListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() != QContextMenuEvent::Mouse) {
        const QModelIndex current = currentIndex();
        const QPoint at = current.isValid() ? visualRect(current).center() : QPoint(0, 0);
        openMenu(selectedIDs(), viewport()->mapToGlobal(at));
        event->accept();
        return;
    }
    const QModelIndex clicked = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!clicked.isValid()) {
        event->accept();
        return;
    }
    const QUuid id = clicked.data(InboxListModel::IDRole).toUuid();
    const bool inSelection = selectionModel() && selectionModel()->isRowSelected(clicked.row(), clicked.parent());
    openMenu(inSelection ? selectedIDs() : std::vector<QUuid>{id}, event->globalPos());
    event->accept();
}

void InboxListView::openMenu(const std::vector<QUuid>& ids, const QPoint& globalPosition)
{
    if (ids.empty() || !handlers_.contextMenu)
        return;
    handlers_.contextMenu(ids, globalPosition);
}

} // namespace quillfern
