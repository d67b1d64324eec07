#include "inbox/InboxSidebar.h"

#include "inbox/ContentUnavailableView.h"
#include "inbox/InboxFilterMenu.h"
#include "inbox/InboxListModel.h"
#include "inbox/InboxPresentation.h"
#include "inbox/NoMatchesView.h"
#include "inbox/ScreenshotRow.h"
#include "inbox/TextFieldShortcuts.h"
#include "model/AppModel.h"
#include "platform/Localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillfern {
namespace {

QSet<QUuid> toSet(const std::vector<QUuid>& ids)
{
    return QSet<QUuid>(ids.begin(), ids.end());
}

} // namespace

InboxSidebar::InboxSidebar(AppModel& model, std::shared_ptr<InboxPresentation> presentation, InboxListModel& listModel,
                           std::function<void(const std::vector<QUuid>&, const QPoint&)> contextMenu, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , presentation_(std::move(presentation))
    , listModel_(listModel)
{
    setObjectName(QStringLiteral("inboxSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 0, 0);
    column->setSpacing(6);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(4);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("inboxSearchField"));
    //: Placeholder of the Inbox’s search field.
    search_->setPlaceholderText(localized(QT_TRANSLATE_NOOP("Quillfern", "Search")));
    search_->setAccessibleName(search_->placeholderText());
    search_->setClearButtonEnabled(true);
    TextFieldShortcuts::install(search_);
    search_->installEventFilter(this);
    searchRow->addWidget(search_, 1);
    filterMenu_ = new InboxFilterMenu(
        [this](InboxFilter::Scope scope) {
            InboxFilter filter = presentation_->filter();
            filter.scope = scope;
            presentation_->setFilter(filter);
        },
        this);
    searchRow->addWidget(filterMenu_);
    column->addLayout(searchRow);

    //: Heading of the Inbox list’s one section.
    header_ = new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Inbox")), this);
    header_->setTextFormat(Qt::PlainText);
    header_->setForegroundRole(QPalette::PlaceholderText);
    QFont headerFont = header_->font();
    headerFont.setWeight(QFont::DemiBold);
    header_->setFont(headerFont);
    column->addWidget(header_);

    list_ = new InboxListView(this);
    list_->setModel(&listModel_);
    list_->setItemDelegate(new ScreenshotRow(list_));
    list_->setFrameShape(QFrame::NoFrame);
    //: Accessibility name of the Inbox list of screenshots.
    list_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshots")));
    column->addWidget(list_, 1);

    noMatches_ = new ContentUnavailableView(list_->viewport());
    noMatches_->setObjectName(QStringLiteral("noMatches"));
    noMatches_->setAttribute(Qt::WA_TransparentForMouseEvents);
    noMatches_->hide();
    list_->viewport()->installEventFilter(this);

    InboxListView::Handlers handlers;
    handlers.quickLook = [this] { return quickLook(); };
    handlers.requestDeletion = [this] {
        if (model_)
            presentation_->requestDeletion(*model_, model_->selectedItemIDs(), DisposalReason::chosen);
    };
    handlers.contextMenu = std::move(contextMenu);
    handlers.typed = [this](const QString& text) { typeIntoSearch(text); };
    list_->setHandlers(std::move(handlers));

    setTabOrder(search_, filterMenu_);
    setTabOrder(filterMenu_, list_);
    setFocusProxy(list_);

    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        InboxFilter filter = presentation_->filter();
        filter.text = text;
        presentation_->setFilter(filter);
    });
    connect(presentation_.get(), &InboxPresentation::findRequestChanged, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &InboxSidebar::viewSelectionChanged);
    connect(&model, &AppModel::selectedItemIDsChanged, this, &InboxSidebar::applyModelSelection);
    connect(&listModel_, &InboxListModel::visibleIDsChanged, this, [this] {
        pruneSelection();
        applyModelSelection();
        refresh();
    });
    applyModelSelection();
    refresh();
}

void InboxSidebar::refresh()
{
    const InboxFilter& filter = presentation_->filter();
    if (search_->text() != filter.text)
        search_->setText(filter.text);
    if (filterMenu_->scope() != filter.scope)
        filterMenu_->setScope(filter.scope);
    const bool isVisibleEmpty = listModel_.visibleIDs().empty();
    header_->setVisible(!isVisibleEmpty);
    const auto overlay = NoMatchesView::content(filter, isVisibleEmpty, model_ && !model_->items().empty());
    if (overlay) {
        noMatches_->setContent(*overlay);
        noMatches_->setGeometry(list_->viewport()->rect());
        noMatches_->show();
    } else {
        noMatches_->hide();
    }
}

void InboxSidebar::viewSelectionChanged()
{
    if (applyingModelSelection_ || !model_)
        return;
    const QSet<QUuid> selected = toSet(list_->selectedIDs());
    if (selected != model_->selectedItemIDs())
        model_->setSelectedItemIDs(selected);
}

void InboxSidebar::applyModelSelection()
{
    if (!model_)
        return;
    const QSet<QUuid>& wanted = model_->selectedItemIDs();
    QItemSelectionModel* selectionModel = list_->selectionModel();
    if (wanted.isEmpty()) {
        // As when every selected record went to the Trash: thousands of scattered rows are let go
        // at once, without reading them out of the view's ranges first.
        applyingModelSelection_ = true;
        selectionModel->clearSelection();
        applyingModelSelection_ = false;
        return;
    }
    if (toSet(list_->selectedIDs()) == wanted)
        return;
    applyingModelSelection_ = true;
    // One range per run of neighbouring rows: the selection model walks its ranges for every row
    // it is asked about, so all of a long list selected is one range, not one per row.
    QItemSelection selection;
    QModelIndex first;
    const std::vector<QUuid>& visible = listModel_.visibleIDs();
    const int count = static_cast<int>(visible.size());
    for (int row = 0; row < count;) {
        if (!wanted.contains(visible[static_cast<std::size_t>(row)])) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < count && wanted.contains(visible[static_cast<std::size_t>(last) + 1]))
            ++last;
        selection.select(listModel_.index(row), listModel_.index(last));
        if (!first.isValid())
            first = listModel_.index(row);
        row = last + 1;
    }
    // The selection model compares the ranges it had with the new ones, each against each, before
    // it tells the view: thousands of scattered rows on one side (a search emptied while the
    // tenth of the list it listed stays selected) held the window for a second. Let go first:
    // neither step then has anything to compare.
    if (selection.size() > InboxListView::kFewRanges || selectionModel->selection().size() > InboxListView::kFewRanges)
        selectionModel->clearSelection();
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    if (first.isValid() && !selectionModel->isSelected(selectionModel->currentIndex())) {
        selectionModel->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        list_->scrollTo(first);
    }
    applyingModelSelection_ = false;
}

void InboxSidebar::pruneSelection()
{
    if (!model_)
        return;
    // Only when some selected id is no longer listed does the selection become its visible part.
    QSet<QUuid> kept;
    for (const QUuid& id : model_->selectedItemIDs()) {
        if (listModel_.indexOf(id).isValid())
            kept.insert(id);
    }
    if (kept.size() != model_->selectedItemIDs().size())
        model_->setSelectedItemIDs(std::move(kept));
}

bool InboxSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        noMatches_->setGeometry(list_->viewport()->rect());
    if (watched == search_ && isEscape(event)) {
        // As in the desktop's own search fields: Escape clears the search, then a second Escape
        // leaves the field for the list. The field takes the key before any window shortcut.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (!search_->text().isEmpty()) {
            search_->clear();
            InboxFilter filter = presentation_->filter();
            filter.text.clear();
            presentation_->setFilter(filter);
        } else {
            list_->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool InboxSidebar::isEscape(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void InboxSidebar::typeIntoSearch(const QString& text)
{
    // As a file manager's search does: the field takes the keyboard and the text, after what it
    // already holds, and the list shows what it finds.
    search_->setFocus(Qt::OtherFocusReason);
    search_->end(false);
    search_->insert(text);
}

bool InboxSidebar::quickLook()
{
    if (!model_)
        return false;
    const auto item = model_->selectedItem();
    if (!item || model_->unavailableItemIDs().contains(item->id))
        return false;
    presentation_->setQuickLookURL(item->url);
    return true;
}

} // namespace quillfern
