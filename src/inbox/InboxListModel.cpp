#include "inbox/InboxListModel.h"
#include "inbox/LiteralText.h"

#include "inbox/InboxPresentation.h"
#include "inbox/InboxSearchIndex.h"
#include "inbox/ScreenshotRow.h"
#include "model/AppModel.h"
#include "platform/Clock.h"

#include <QLocale>
#include <QMimeData>
#include <QTextDocument>

#include <set>
#include <utility>

namespace quillfern {

namespace {

constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

} // namespace

InboxListModel::InboxListModel(const AppModel& model, const InboxPresentation& presentation, const Clock& clock,
                               QObject* parent)
    : QAbstractListModel(parent)
    , model_(&model)
    , presentation_(presentation)
    , clock_(clock)
    , search_(new InboxSearchIndex(model.runtime().runner, this))
{
    connect(&model, &AppModel::itemsChanged, this, [this] {
        positionsFoundSinceChange_ = false;
        recordsChanged_ = true;
    });
    update();
}

void InboxListModel::update()
{
    assertMainThread();
    static const std::vector<ScreenshotItem> none;
    const auto& items = model_ ? model_->items() : none;
    const bool recordsChanged = std::exchange(recordsChanged_, false);
    if (recordsChanged) {
        // New and changed texts are folded on the runner before anyone searches them; a long list
        // is taken note of over several turns.
        search_->beginUpdate(items);
        continueIndexingLater();
    }
    // A change of anything else (the selection, a setting, a window shown) lists the same rows: the
    // filter pass, a search through every record's texts while one is typed, runs only when what
    // it reads changed.
    FilterInputs inputs{presentation_.filter(), model_ ? model_->unavailableItemIDs() : QSet<QUuid>(), QLocale().name(),
                        model_ != nullptr};
    const bool sameRows = !recordsChanged && filtered_ == inputs;
    std::vector<QUuid> ids;
    if (!sameRows && model_)
        ids = inputs.filter.applyIDs(items, inputs.unavailable, *search_);
    filtered_ = std::move(inputs);

    if (sameRows || ids == ids_) {
        if (!ids_.empty())
            emit dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1));
        return;
    }

    emit layoutAboutToBeChanged();
    // Rows that stay listed keep their selection and the current row, at their new places.
    const QModelIndexList before = persistentIndexList();
    const std::vector<QUuid> listed = std::exchange(ids_, std::move(ids));
    rowsStale_ = true;
    positionsStale_ = true;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(indexOf(listed[static_cast<std::size_t>(old.row())]));
    changePersistentIndexList(before, after);
    emit layoutChanged();
    emit visibleIDsChanged();
}

void InboxListModel::continueIndexingLater()
{
    if (indexingPosted_ || !search_->isUpdating() || !model_)
        return;
    indexingPosted_ = true;
    model_->runtime().loop->post([self = QPointer<InboxListModel>(this)] {
        if (!self)
            return;
        self->indexingPosted_ = false;
        // Records changed since: the update on its way takes note of them from the start.
        if (!self->model_ || self->recordsChanged_)
            return;
        self->search_->continueUpdate(self->model_->items());
        self->continueIndexingLater();
    });
}

void InboxListModel::findPositions() const
{
    positionsStale_ = false;
    positionsFoundSinceChange_ = true;
    const auto& items = model_->items();
    positions_.resize(ids_.size());
    // The rows follow the model's order, so one walk along both finds them all, unless records
    // moved or went since the rows were listed.
    std::size_t at = 0;
    std::size_t row = 0;
    for (; row < ids_.size(); ++row, ++at) {
        while (at < items.size() && items[at].id != ids_[row])
            ++at;
        if (at == items.size())
            break;
        positions_[row] = at;
    }
    if (row == ids_.size())
        return;
    QHash<QUuid, std::size_t> positionOf;
    positionOf.reserve(static_cast<qsizetype>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        positionOf.insert(items[i].id, i);
    for (row = 0; row < ids_.size(); ++row)
        positions_[row] = positionOf.value(ids_[row], kNoPosition);
}

QModelIndex InboxListModel::indexOf(const QUuid& id) const
{
    // Made on first need: a first list of many thousands, with nothing selected yet, is shown
    // without it.
    if (rowsStale_) {
        rowsStale_ = false;
        rows_.clear();
        rows_.reserve(static_cast<qsizetype>(ids_.size()));
        for (int row = 0; row < static_cast<int>(ids_.size()); ++row)
            rows_.insert(ids_[static_cast<std::size_t>(row)], row);
    }
    const auto found = rows_.constFind(id);
    return found == rows_.constEnd() ? QModelIndex() : index(*found);
}

const ScreenshotItem* InboxListModel::recordAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(ids_.size()) || !model_)
        return nullptr;
    if (positionsStale_)
        findPositions();
    const auto& items = model_->items();
    const auto at = [&] { return positions_[static_cast<std::size_t>(row)]; };
    const auto isThere = [&] { return at() < items.size() && items[at()].id == ids_[static_cast<std::size_t>(row)]; };
    if (!isThere() && !positionsFoundSinceChange_)
        findPositions();
    // Gone from the model since the last update, which is on its way.
    if (!isThere())
        return nullptr;
    return &items[at()];
}

bool InboxListModel::isTransferable(const ScreenshotItem& item) const
{
    return !model_->unavailableItemIDs().contains(item.id);
}

std::optional<ScreenshotItem> InboxListModel::record(int row) const
{
    const ScreenshotItem* item = recordAt(row);
    return item ? std::optional<ScreenshotItem>(*item) : std::nullopt;
}

std::optional<ScreenshotFileTransfer> InboxListModel::transfer(int row) const
{
    const ScreenshotItem* item = recordAt(row);
    if (!item || !isTransferable(*item))
        return std::nullopt;
    return ScreenshotFileTransfer{item->url};
}

int InboxListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant InboxListModel::data(const QModelIndex& index, int role) const
{
    const ScreenshotItem* item = recordAt(index.row());
    if (!item || index.parent().isValid())
        return {};
    const bool unavailable = model_->unavailableItemIDs().contains(item->id);
    switch (role) {
    case IDRole:
        return QVariant::fromValue(item->id);
    case StateRole:
        return static_cast<int>(item->state);
    case UnavailableRole:
        return unavailable;
    case URLRole:
        return item->url;
    case Qt::DisplayRole:
        return literalText(withoutLastExtension(item->url.fileName()));
    case Qt::ToolTipRole:
        // Shown whole, as plain text: a name may hold anything a tooltip would read as markup.
        return Qt::convertFromPlainText(literalText(withoutLastExtension(item->url.fileName())));
    default:
        break;
    }
    if (role != SecondLineRole && role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole)
        return {};
    const bool hasFile = role == Qt::AccessibleDescriptionRole && isTransferable(*item);
    const ScreenshotRowTexts texts = ScreenshotRowTexts::of(*item, unavailable, hasFile, clock_.now());
    if (role == SecondLineRole)
        return texts.secondLine;
    if (role == Qt::AccessibleTextRole)
        return texts.name;
    return texts.accessibilityHint.isEmpty() ? texts.accessibilityValue
                                              : texts.accessibilityValue + QLatin1String(". ") + texts.accessibilityHint;
}

Qt::ItemFlags InboxListModel::flags(const QModelIndex& index) const
{
    const ScreenshotItem* item = index.isValid() ? recordAt(index.row()) : nullptr;
    if (!item)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (isTransferable(*item))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList InboxListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* InboxListModel::mimeData(const QModelIndexList& indexes) const
{
    // In list order, each row once, however often the view names it.
    std::set<int> rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid())
            rows.insert(index.row());
    }
    QList<QUrl> urls;
    for (const int row : rows) {
        if (const auto file = transfer(row))
            urls.append(file->url);
    }
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions InboxListModel::supportedDragActions() const
{
    return ScreenshotFileTransfer::kDragActions;
}

} // namespace quillfern
