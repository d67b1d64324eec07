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

#include <algorithm>
#include <set>
#include <utility>

namespace quillfern {

namespace {

constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
// What a search reads in one turn of the event loop: a few milliseconds of records and of their
// texts (a few kilobytes each, at most 64 KB). A list no longer is searched over several turns.
constexpr std::size_t kPlacesPerTurn = 5000;
constexpr std::size_t kTextBytesPerTurn = std::size_t(16) << 20;
// The spacing of the rows' numbers after a whole pass: room for many rows inserted between two.
constexpr qint64 kKeyGap = qint64(1) << 20;
// More arrivals or removals than this before an update are cheaper to follow with one whole pass:
// each moves the places of every row.
constexpr std::size_t kFewEdits = 8;
// Records that went whose folded texts the search index lets go of in one turn.
constexpr std::size_t kForgottenPerTurn = 1000;
// A record changed in place costs its own row alone, so many are followed one by one (a slice of
// a start's reconciliation): a whole pass filters every record again. Past a quarter of the list,
// the whole pass is as cheap.
std::size_t manyChangedInPlace(std::size_t records)
{
    return kFewEdits + records / 4;
}

// Whether a row reads the same of two versions of its record: its name, state, capture and expiry
// times (whether it is reachable is told apart from the records).
bool rowReadsTheSame(const ScreenshotItem& a, const ScreenshotItem& b)
{
    return a.id == b.id && a.url == b.url && a.state == b.state && a.createdAt == b.createdAt
        && a.expiresAt == b.expiresAt;
}

} // namespace

InboxListModel::InboxListModel(const AppModel& model, const InboxPresentation& presentation, const Clock& clock,
                               QObject* parent)
    : QAbstractListModel(parent)
    , model_(&model)
    , presentation_(presentation)
    , clock_(clock)
    , search_(new InboxSearchIndex(model.runtime().runner, this))
{
    // Laying the list out for search waits for the runner's folds, and goes on once they are back.
    connect(search_, &InboxSearchIndex::workReady, this, &InboxListModel::continueIndexingLater);
    connect(&model, &AppModel::itemsInserted, this, &InboxListModel::noteInserted);
    connect(&model, &AppModel::itemRemoved, this, &InboxListModel::noteRemoved);
    connect(&model, &AppModel::itemsRemoved, this, &InboxListModel::noteRemovedMany);
    connect(&model, &AppModel::itemReplaced, this, &InboxListModel::noteReplaced);
    connect(&model, &AppModel::itemsChanged, this, [this] {
        if (!std::exchange(editNoted_, false)) {
            wholesale_ = true;
            movedOrUnknown_ = true;
        }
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
    // Records changed since the rows were listed: now, or before a search under way began (whose
    // rows are not listed yet, so that the rows listed are not the records').
    const bool recordsChangedNow = std::exchange(recordsChanged_, false);
    const bool rowsOutdated = searching_ && searching_->recordsChanged;
    const bool recordsChanged = recordsChangedNow || rowsOutdated;
    const bool followsEdits = recordsChangedNow && !rowsOutdated && !wholesale_;
    const std::optional<ChangedSpan> changedInPlace = std::exchange(changedInPlace_, std::nullopt);
    const bool movedOrUnknown = std::exchange(movedOrUnknown_, false);
    // A change of anything else (the selection, a setting, a window shown) lists the same rows: the
    // filter pass, a search through every record's texts while one is typed, runs only when what
    // it reads changed.
    FilterInputs inputs{presentation_.filter(), model_ ? model_->unavailableItemIDs() : QSet<QUuid>(), QLocale().name(),
                        model_ != nullptr};
    // Records that went leave the unreachable ones: no row reads otherwise.
    followGoneUnavailable(inputs);
    // A record arrived, left or changed under the same filter: its row alone moves.
    if (followsEdits && filtered_ == inputs && applyEdits(items, inputs.filter, inputs.unavailable)) {
        // The rows listed are the answer: a search under way for another filter is over.
        searching_.reset();
        forgetEdits();
        // A pass over a long list goes on over the list as it now stands: a record it passes over
        // is folded when first searched.
        continueIndexingLater();
        return;
    }
    if (recordsChangedNow) {
        // New and changed texts are folded on the runner before anyone searches them; a long list
        // is taken note of over several turns.
        search_->beginUpdate(items);
        continueIndexingLater();
    }
    forgetEdits();
    wholesale_ = false;
    const bool sameInputs = filtered_ == inputs;
    const bool sameRows = !recordsChanged && sameInputs;
    // The pass finds where each listed record stands as it goes.
    std::vector<std::size_t> places;
    const bool passed = !sameRows && model_;
    if (!passed) {
        // The rows listed are the answer: a search under way for another filter is over.
        searching_.reset();
    } else {
        // A pass under way for the same filter over the same records goes on by itself.
        if (searching_ && !recordsChangedNow && searching_->inputs == inputs)
            return;
        searching_.reset();
        // Typing on only narrows the search: the records listed now are all it can find.
        auto pass = std::make_unique<InboxSearchPass>(
            inputs.filter, narrowsRows(inputs, recordsChanged) ? &positions_ : nullptr, items.size(), *search_);
        // A long list is searched a slice a turn, and its rows stay as they are until the search
        // ends: a keystroke never holds the window for a pass through every record's texts.
        if (!pass->advance(items, inputs.unavailable, *search_, kPlacesPerTurn, kTextBytesPerTurn)) {
            searching_ = Searching{std::move(pass), std::move(inputs), ++searchNumber_, recordsChanged};
            searchOnLater();
            return;
        }
        places = pass->finish(*search_);
    }
    showRows(std::move(inputs), std::move(places), passed, recordsChanged, sameInputs, movedOrUnknown, changedInPlace);
}

void InboxListModel::showRows(FilterInputs inputs, std::vector<std::size_t> places, bool passed, bool recordsChanged,
                              bool sameInputs, bool movedOrUnknown, std::optional<ChangedSpan> changedInPlace)
{
    const bool sameRows = !passed;
    static const std::vector<ScreenshotItem> none;
    const auto& items = model_ ? model_->items() : none;
    std::vector<QUuid> ids;
    ids.reserve(places.size());
    for (const std::size_t at : places)
        ids.push_back(items[at].id);
    const bool newFilter = !filtered_ || !(filtered_->filter == inputs.filter);
    filtered_ = std::move(inputs);

    if (sameRows || ids == ids_) {
        if (passed)
            keepPlaces(std::move(places));
        // The same rows, but records may have come or gone around them: their places are found
        // again when next needed.
        else if (recordsChanged && movedOrUnknown)
            positionsStale_ = true;
        // Records changed in place under the same rows: the rows of those whose shown data changed
        // alone are painted again, and none when no row reads otherwise.
        const bool inPlace = recordsChanged && sameInputs && !movedOrUnknown;
        const auto [first, last] = inPlace && changedInPlace ? rowsOf(*changedInPlace)
            : inPlace                                        ? std::pair<int, int>(0, -1)
                                                             : std::pair<int, int>(0, static_cast<int>(ids_.size()) - 1);
        if (first <= last)
            emit dataChanged(index(first), index(last));
        return;
    }

    refiltering_ = newFilter;
    emit layoutAboutToBeChanged();
    // Rows that stay listed keep their selection and the current row, at their new places.
    const QModelIndexList before = persistentIndexList();
    const std::vector<QUuid> listed = std::exchange(ids_, std::move(ids));
    numberRows();
    keepPlaces(std::move(places));
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(indexOf(listed[static_cast<std::size_t>(old.row())]));
    changePersistentIndexList(before, after);
    emit layoutChanged();
    refiltering_ = false;
    emit visibleIDsChanged();
}

void InboxListModel::searchOnLater()
{
    model_->runtime().loop->post([self = QPointer<InboxListModel>(this), number = searchNumber_] {
        if (self && self->searching_ && self->searching_->number == number)
            self->searchOn();
    });
}

void InboxListModel::searchOn()
{
    FilterInputs inputs{presentation_.filter(), model_ ? model_->unavailableItemIDs() : QSet<QUuid>(), QLocale().name(),
                        model_ != nullptr};
    // The records or the filter changed since the pass began: the newest ones are searched.
    if (!model_ || recordsChanged_ || searching_->inputs != inputs) {
        searching_.reset();
        update();
        return;
    }
    const auto& items = model_->items();
    if (!searching_->pass->advance(items, inputs.unavailable, *search_, kPlacesPerTurn, kTextBytesPerTurn)) {
        searchOnLater();
        return;
    }
    std::vector<std::size_t> places = searching_->pass->finish(*search_);
    searching_.reset();
    const bool sameInputs = filtered_ == inputs;
    showRows(std::move(inputs), std::move(places), true, true, sameInputs, true, std::nullopt);
}

void InboxListModel::keepPlaces(std::vector<std::size_t> places)
{
    positions_ = std::move(places);
    positionsStale_ = false;
    positionsFoundSinceChange_ = true;
}

bool InboxListModel::narrowsRows(const FilterInputs& inputs, bool recordsChanged) const
{
    if (recordsChanged || !filtered_ || filtered_->unavailable != inputs.unavailable || filtered_->locale != inputs.locale
        || !inputs.hasModel || !filtered_->hasModel || !inputs.filter.narrows(filtered_->filter))
        return false;
    // The rows are the last pass's records, unchanged since: each must be found where it stands.
    if (positionsStale_ || positions_.size() != ids_.size())
        findPositions();
    return positions_.size() == ids_.size() && positionsInListOrder();
}

void InboxListModel::continueIndexingLater()
{
    if (indexingPosted_ || !search_->hasWorkLeft() || !model_)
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

void InboxListModel::forgetLater()
{
    if (forgetPosted_ || forgetting_.empty() || !model_)
        return;
    forgetPosted_ = true;
    model_->runtime().loop->post([self = QPointer<InboxListModel>(this)] {
        if (!self)
            return;
        self->forgetPosted_ = false;
        // A record back under the same id meanwhile is only folded again when first searched.
        const std::size_t count = std::min(self->forgetting_.size(), kForgottenPerTurn);
        for (std::size_t i = self->forgetting_.size() - count; i < self->forgetting_.size(); ++i)
            self->search_->forget(self->forgetting_[i]);
        self->forgetting_.resize(self->forgetting_.size() - count);
        self->forgetLater();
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
    const int row = rowOf(id);
    return row < 0 ? QModelIndex() : index(row);
}

int InboxListModel::rowOf(const QUuid& id) const
{
    if (keysStale_)
        findKeys();
    const auto found = keyOf_.constFind(id);
    if (found == keyOf_.constEnd())
        return -1;
    return static_cast<int>(std::lower_bound(keys_.begin(), keys_.end(), *found) - keys_.begin());
}

void InboxListModel::numberRows()
{
    keys_.resize(ids_.size());
    for (std::size_t row = 0; row < ids_.size(); ++row)
        keys_[row] = qint64(row) * kKeyGap;
    keyOf_.clear();
    keysStale_ = true;
}

void InboxListModel::findKeys() const
{
    keysStale_ = false;
    keyOf_.reserve(static_cast<qsizetype>(ids_.size()));
    for (std::size_t row = 0; row < ids_.size(); ++row)
        keyOf_.insert(ids_[row], keys_[row]);
}

bool InboxListModel::positionsInListOrder() const
{
    return std::find(positions_.begin(), positions_.end(), kNoPosition) == positions_.end()
        && std::is_sorted(positions_.begin(), positions_.end());
}

std::pair<int, int> InboxListModel::rowsOf(ChangedSpan span) const
{
    const int all = static_cast<int>(ids_.size()) - 1;
    if (positionsStale_ || positions_.size() != ids_.size())
        findPositions();
    // Rows follow the model's order, so the records of a span of the list are a run of rows.
    if (!positionsInListOrder())
        return {0, all};
    const auto first = std::lower_bound(positions_.begin(), positions_.end(), span.first);
    const auto end = std::upper_bound(first, positions_.end(), span.last);
    return {static_cast<int>(first - positions_.begin()), static_cast<int>(end - positions_.begin()) - 1};
}

void InboxListModel::noteInserted(std::size_t position, std::size_t count)
{
    editNoted_ = true;
    movedOrUnknown_ = true;
    if (wholesale_ || !model_ || count == 0 || position + count > model_->items().size())
        return;
    if (positionsStale_) {
        findPositions();
    } else {
        for (std::size_t& at : positions_)
            if (at != kNoPosition && at >= position)
                at += count;
    }
    for (Edit& edit : edits_)
        if (edit.position >= position)
            edit.position += count;
    for (std::size_t at = position; at < position + count; ++at)
        edits_.push_back(Edit{model_->items()[at].id, at, true});
    insertedEdits_ += count;
    if (++insertions_ > kFewEdits)
        wholesale_ = true;
}

void InboxListModel::noteRemoved(std::size_t position)
{
    editNoted_ = true;
    movedOrUnknown_ = true;
    if (wholesale_ || !model_)
        return;
    if (positionsStale_) {
        findPositions();
        for (std::size_t row = 0; row < positions_.size(); ++row)
            if (positions_[row] == kNoPosition)
                removed_.push_back(ids_[row]);
    } else {
        for (std::size_t row = 0; row < positions_.size(); ++row) {
            std::size_t& at = positions_[row];
            if (at == position) {
                at = kNoPosition;
                removed_.push_back(ids_[row]);
            } else if (at != kNoPosition && at > position) {
                --at;
            }
        }
    }
    insertedEdits_ -= std::size_t(std::count_if(edits_.begin(), edits_.end(), [&](const Edit& edit) {
        return edit.position == position && edit.inserted;
    }));
    std::erase_if(edits_, [&](const Edit& edit) { return edit.position == position; });
    for (Edit& edit : edits_)
        if (edit.position > position)
            --edit.position;
    if (++removedOneByOne_ > kFewEdits)
        wholesale_ = true;
}

void InboxListModel::noteRemovedMany(const std::vector<QUuid>& ids, const std::vector<std::size_t>& positions)
{
    editNoted_ = true;
    movedOrUnknown_ = true;
    if (wholesale_ || !model_)
        return;
    // How many of the places that went lie before `at`, and whether `at` is one of them.
    const auto wentBefore = [&](std::size_t at) {
        return static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), at) - positions.begin());
    };
    const auto went = [&](std::size_t at, std::size_t before) { return before < positions.size() && positions[before] == at; };
    if (positionsStale_) {
        // Found in the list as it now stands: those that went are found nowhere.
        findPositions();
    } else {
        for (std::size_t& at : positions_) {
            if (at == kNoPosition)
                continue;
            const std::size_t before = wentBefore(at);
            at = went(at, before) ? kNoPosition : at - before;
        }
    }
    removed_.insert(removed_.end(), ids.begin(), ids.end());
    std::erase_if(edits_, [&](const Edit& edit) {
        if (!went(edit.position, wentBefore(edit.position)))
            return false;
        if (edit.inserted)
            --insertedEdits_;
        return true;
    });
    for (Edit& edit : edits_)
        edit.position -= wentBefore(edit.position);
}

void InboxListModel::noteReplaced(std::size_t position, const ScreenshotItem& before)
{
    editNoted_ = true;
    const bool known = model_ && position < model_->items().size();
    const bool shownChanged = !known || !rowReadsTheSame(before, model_->items()[position]);
    if (shownChanged)
        changedInPlace_ = changedInPlace_ ? ChangedSpan{std::min(changedInPlace_->first, position),
                                                        std::max(changedInPlace_->last, position)}
                                          : ChangedSpan{position, position};
    if (wholesale_ || !known)
        return;
    const QUuid& id = model_->items()[position].id;
    // A record is often written several times in a row; any other repeat costs one more look.
    if (edits_.empty() || edits_.back().id != id || edits_.back().position != position)
        edits_.push_back(Edit{id, position, false, shownChanged});
    else
        edits_.back().shownChanged = edits_.back().shownChanged || shownChanged;
    if (edits_.size() - insertedEdits_ > manyChangedInPlace(model_->items().size()))
        wholesale_ = true;
}

void InboxListModel::forgetEdits()
{
    edits_.clear();
    removed_.clear();
    removedOneByOne_ = 0;
    insertedEdits_ = 0;
    insertions_ = 0;
}

void InboxListModel::insertListedRows(int row, const std::vector<QUuid>& ids, const std::vector<std::size_t>& positions)
{
    const auto at = static_cast<std::size_t>(row);
    const auto count = static_cast<qint64>(ids.size());
    // Room for the new numbers between the two neighbours, spread evenly.
    const auto bounds = [&] {
        const qint64 before = at > 0 ? keys_[at - 1] : (keys_.empty() ? 0 : keys_.front() - (count + 1) * kKeyGap);
        const qint64 after = at < keys_.size() ? keys_[at] : before + (count + 1) * kKeyGap;
        return std::pair(before, after);
    };
    auto [before, after] = bounds();
    if (after - before < count + 1) {
        // No numbers left between the two: number every row afresh, rarely.
        numberRows();
        std::tie(before, after) = bounds();
    }
    if (keysStale_)
        findKeys();
    std::vector<qint64> keys(ids.size());
    for (qint64 i = 0; i < count; ++i)
        keys[std::size_t(i)] = before + (after - before) * (i + 1) / (count + 1);
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(count) - 1);
    ids_.insert(ids_.begin() + row, ids.begin(), ids.end());
    keys_.insert(keys_.begin() + row, keys.begin(), keys.end());
    positions_.insert(positions_.begin() + row, positions.begin(), positions.end());
    for (std::size_t i = 0; i < ids.size(); ++i)
        keyOf_.insert(ids[i], keys[i]);
    endInsertRows();
}

void InboxListModel::removeRow(int row)
{
    dropRows(row, row);
}

void InboxListModel::dropRows(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
    // A stale lookup is made afresh from the rows left, on first need.
    if (!keysStale_) {
        for (int row = first; row <= last; ++row)
            keyOf_.remove(ids_[static_cast<std::size_t>(row)]);
    }
    ids_.erase(ids_.begin() + first, ids_.begin() + last + 1);
    keys_.erase(keys_.begin() + first, keys_.begin() + last + 1);
    positions_.erase(positions_.begin() + first, positions_.begin() + last + 1);
    endRemoveRows();
}

bool InboxListModel::removeGoneRows()
{
    std::vector<std::pair<int, int>> runs;
    for (std::size_t row = 0; row < positions_.size(); ++row) {
        if (positions_[row] != kNoPosition)
            continue;
        if (!runs.empty() && runs.back().second + 1 == static_cast<int>(row))
            runs.back().second = static_cast<int>(row);
        else
            runs.emplace_back(static_cast<int>(row), static_cast<int>(row));
    }
    if (runs.empty())
        return false;
    // A few runs of neighbours are told as removals, from the last up, so that the views move only
    // what follows them.
    if (runs.size() <= kFewEdits) {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            dropRows(run->first, run->second);
        return true;
    }
    // Thousands of rows spread over the list (every tenth selected and trashed) are one change of
    // the layout: each removal told alone would have the views and the selection walk every
    // persistent index and every selected range once per run, thousands of times. Here the rows
    // left close up in one pass, and the selection and the current row follow them at once.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowNow(ids_.size(), -1);
    std::size_t kept = 0;
    for (std::size_t row = 0; row < ids_.size(); ++row) {
        if (positions_[row] == kNoPosition) {
            if (!keysStale_)
                keyOf_.remove(ids_[row]);
            continue;
        }
        rowNow[row] = static_cast<int>(kept);
        ids_[kept] = ids_[row];
        keys_[kept] = keys_[row];
        positions_[kept] = positions_[row];
        ++kept;
    }
    ids_.resize(kept);
    keys_.resize(kept);
    positions_.resize(kept);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        const int row = old.row() >= 0 && static_cast<std::size_t>(old.row()) < rowNow.size()
                            ? rowNow[static_cast<std::size_t>(old.row())]
                            : -1;
        after.append(row < 0 ? QModelIndex() : index(row));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
    return true;
}

bool InboxListModel::followGoneUnavailable(const FilterInputs& inputs)
{
    if (!filtered_ || !model_ || filtered_->unavailable == inputs.unavailable || !(filtered_->filter == inputs.filter)
        || filtered_->locale != inputs.locale || filtered_->hasModel != inputs.hasModel)
        return false;
    QSet<QUuid> differ;
    for (const QUuid& id : filtered_->unavailable)
        if (!inputs.unavailable.contains(id))
            differ.insert(id);
    for (const QUuid& id : inputs.unavailable)
        if (!filtered_->unavailable.contains(id))
            differ.insert(id);
    // One walk of the list: any record still there that changed whether it is reachable needs a pass.
    for (const ScreenshotItem& item : model_->items())
        if (differ.contains(item.id))
            return false;
    filtered_->unavailable = inputs.unavailable;
    return true;
}

bool InboxListModel::applyEdits(const std::vector<ScreenshotItem>& items, const InboxFilter& filter,
                                const QSet<QUuid>& unavailable)
{
    // Records only changed in place since the rows were listed anew: the places are found once,
    // and stay right while records change in place.
    if (positionsStale_)
        findPositions();
    const auto stands = [&](const Edit& edit) { return edit.position < items.size() && items[edit.position].id == edit.id; };
    if (positions_.size() != ids_.size() || !std::all_of(edits_.begin(), edits_.end(), stands))
        return false;
    // The search index lets go of thousands of records that went a slice per turn: each holds
    // texts of a few kilobytes, and letting go of them all at once cost the turn as much as the
    // rest of the removal.
    if (removed_.size() <= kFewEdits) {
        for (const QUuid& id : removed_)
            search_->forget(id);
    } else {
        forgetting_.insert(forgetting_.end(), removed_.begin(), removed_.end());
        forgetLater();
    }
    // The rows of the records that went are those whose places are no more.
    bool rowsMoved = removeGoneRows();
    // Every row left must know its record's place, in list order; anything else is followed by a
    // whole pass, which starts from the rows as they now are.
    if (!positionsInListOrder())
        return false;
    std::sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.position < b.position; });
    // Their new texts go to the runner together, not a job each.
    std::vector<const ScreenshotItem*> written;
    written.reserve(edits_.size());
    for (const Edit& edit : edits_)
        written.push_back(&items[edit.position]);
    search_->updateRecords(written);
    // Rows changed in place are told in runs of neighbours: a slice of a reconciliation tells its
    // rows once.
    std::optional<std::pair<int, int>> changed;
    const auto tellChanged = [&] {
        if (changed)
            emit dataChanged(index(changed->first), index(changed->second));
        changed.reset();
    };
    // New neighbours, such as a batch of arrivals, come as one insertion of rows: they are not in
    // `positions_` until then, so each next one falls on the same row as the first.
    int newRow = 0;
    std::vector<QUuid> newIDs;
    std::vector<std::size_t> newPositions;
    const auto insertNewRows = [&] {
        if (!newIDs.empty())
            insertListedRows(newRow, newIDs, newPositions);
        newIDs.clear();
        newPositions.clear();
    };
    for (const Edit& edit : edits_) {
        const ScreenshotItem& item = items[edit.position];
        const bool passes = filter.passes(item, unavailable.contains(item.id), *search_);
        // The rows follow the records' places: a record is listed when its place is a row's.
        auto place = std::lower_bound(positions_.begin(), positions_.end(), edit.position);
        bool listed = place != positions_.end() && *place == edit.position;
        // A record neither listed nor found leaves the rows as they are.
        if (!newIDs.empty() && (listed || (passes && place - positions_.begin() != newRow))) {
            insertNewRows();
            place = std::lower_bound(positions_.begin(), positions_.end(), edit.position);
            listed = place != positions_.end() && *place == edit.position;
        }
        const int row = static_cast<int>(place - positions_.begin());
        if (listed && passes) {
            if (!edit.shownChanged)
                continue;
            if (changed && row <= changed->second + 1)
                changed->second = std::max(changed->second, row);
            else {
                tellChanged();
                changed = std::pair(row, row);
            }
            continue;
        }
        if (!listed && !passes)
            continue;
        tellChanged();
        rowsMoved = true;
        if (listed) {
            removeRow(row);
            continue;
        }
        if (newIDs.empty())
            newRow = row;
        newIDs.push_back(item.id);
        newPositions.push_back(edit.position);
    }
    insertNewRows();
    tellChanged();
    positionsStale_ = false;
    positionsFoundSinceChange_ = true;
    if (rowsMoved)
        emit visibleIDsChanged();
    return true;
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
    // A row whose record was removed since the last update is known to be empty: no search.
    if (!positionsStale_ && at() == kNoPosition)
        return nullptr;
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

QModelIndex InboxListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || parent.isValid() || row >= static_cast<int>(ids_.size()))
        return {};
    return createIndex(row, column);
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
