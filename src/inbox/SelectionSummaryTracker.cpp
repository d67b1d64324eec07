/*
 * Keeps the selection pane's summary between reads. summary() counts every record once and
 * remembers each record's share. noteReplaced moves the counts by one record's old and new share.
 * Every other model signal only clears counted_, so the next summary() counts anew. replaceNoted_
 * pairs an itemReplaced with the itemsChanged that follows it, so that change costs no recount.
 */
#include "inbox/SelectionSummaryTracker.h"

#include "model/AppModel.h"
#include "platform/MainThread.h"

#include <utility>

namespace quillfern {

SelectionSummaryTracker::SelectionSummaryTracker(const AppModel& model, QObject* parent)
    : QObject(parent)
    , model_(&model)
{
    const auto countAnew = [this] { counted_ = false; };
    connect(&model, &AppModel::itemReplaced, this, &SelectionSummaryTracker::noteReplaced);
    // Sent after every write of the list; one of a single record in place comes right after its
    // itemReplaced.
    connect(&model, &AppModel::itemsChanged, this, [this] {
        // std::exchange reads and clears the flag at once: the itemsChanged right after a noted
        // replace is passed over once, and any other forces a recount.
        if (!std::exchange(replaceNoted_, false))
            counted_ = false;
    });
    connect(&model, &AppModel::selectedItemIDsChanged, this, countAnew);
    connect(&model, &AppModel::unavailableItemIDsChanged, this, countAnew);
}

const ScreenshotSelectionView::Summary& SelectionSummaryTracker::summary()
{
    assertMainThread();
    using Summary = ScreenshotSelectionView::Summary;
    if (!model_) {
        summary_ = Summary{};
        shares_.clear();
        counted_ = false;
        return summary_;
    }
    // The size check catches a list that grew or shrank while no recount was asked for.
    if (counted_ && shares_.size() == model_->items().size())
        return summary_;
    const auto& items = model_->items();
    summary_ = Summary{};
    shares_.clear();
    shares_.reserve(items.size());
    for (const ScreenshotItem& item : items) {
        shares_.push_back(Summary::shareOf(item, model_->unavailableItemIDs(), &model_->selectedItemIDs()));
        summary_.add(shares_.back());
    }
    counted_ = true;
    return summary_;
}

void SelectionSummaryTracker::noteReplaced(std::size_t position)
{
    replaceNoted_ = true;
    if (!counted_ || !model_ || position >= shares_.size() || position >= model_->items().size()) {
        counted_ = false;
        return;
    }
    using Summary = ScreenshotSelectionView::Summary;
    const Summary::Share share =
        Summary::shareOf(model_->items()[position], model_->unavailableItemIDs(), &model_->selectedItemIDs());
    summary_.add(shares_[position], -1);
    summary_.add(share);
    shares_[position] = share;
}

} // namespace quillfern
