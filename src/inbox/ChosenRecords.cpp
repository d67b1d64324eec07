/*
 * Answers questions about a set of chosen ids by walking the model's current items each time. As a
 * result, only records still in the model count, and results come in the model's order. A single
 * private walk serves both `matching` and `matchingIDs`, which differ only in what they collect.
 */
#include "inbox/ChosenRecords.h"

#include "model/AppModel.h"

#include <algorithm>

namespace quillfern {

ChosenRecords::ChosenRecords(const AppModel& model, QSet<QUuid> ids)
    : model_(&model)
    , ids_(std::move(ids))
{
}

std::optional<ScreenshotItem> ChosenRecords::single() const
{
    // Gives nothing for zero or several ids, or once the model is gone. An id whose record has
    // left the model also gives nothing, at the return below.
    if (ids_.size() != 1 || !model_)
        return std::nullopt;
    const QUuid id = *ids_.cbegin();
    const auto& items = model_->items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const ScreenshotItem& item) { return item.id == id; });
    return found == items.end() ? std::nullopt : std::optional<ScreenshotItem>(*found);
}

bool ChosenRecords::any(const Test& test) const
{
    if (isEmpty())
        return false;
    // `isEmpty` has already ruled out a gone model, so the pointer can be dereferenced here.
    const AppModel& model = *model_;
    return std::any_of(model.items().begin(), model.items().end(),
                       [&](const ScreenshotItem& item) { return ids_.contains(item.id) && (!test || test(model, item)); });
}

template <class Collect>
void ChosenRecords::forEachMatching(const Test& test, Collect collect) const
{
    if (isEmpty())
        return;
    const AppModel& model = *model_;
    // Walking the items rather than the ids keeps the model's order and skips ids that are no
    // longer present. For example, ids {c, a, x} over items a, b, c collect a then c.
    for (const ScreenshotItem& item : model.items()) {
        if (ids_.contains(item.id) && (!test || test(model, item)))
            collect(item);
    }
}

std::vector<ScreenshotItem> ChosenRecords::matching(const Test& test) const
{
    std::vector<ScreenshotItem> result;
    forEachMatching(test, [&](const ScreenshotItem& item) { result.push_back(item); });
    return result;
}

std::vector<QUuid> ChosenRecords::matchingIDs(const Test& test) const
{
    std::vector<QUuid> result;
    forEachMatching(test, [&](const ScreenshotItem& item) { result.push_back(item.id); });
    return result;
}

} // namespace quillfern
