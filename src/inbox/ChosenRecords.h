#pragma once

#include "records/ScreenshotItem.h"

#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

class AppModel;

// The records a command was chosen for, kept as their ids and looked up in the model only when a
// question is asked: a selection of thousands is never copied record by record to decide whether
// an item is enabled, and a command acts on the records as they are when it runs. Records gone
// from the model are not among them. Holds the model weakly. Main thread.
class ChosenRecords {
public:
    using Test = std::function<bool(const AppModel&, const ScreenshotItem&)>;

    ChosenRecords() = default;
    ChosenRecords(const AppModel& model, QSet<QUuid> ids);

    // No ids chosen, or no model any more.
    bool isEmpty() const { return ids_.isEmpty() || !model_; }
    const QSet<QUuid>& ids() const { return ids_; }

    // The one record, when exactly one is chosen and it is still in the model.
    std::optional<ScreenshotItem> single() const;
    // Whether some chosen record passes `test`: stops at the first.
    bool any(const Test& test) const;
    // The chosen records that pass `test` (every one when none is given), in the model's order.
    std::vector<ScreenshotItem> matching(const Test& test = {}) const;
    // Their ids alone, for a command on thousands that needs no copy of each record.
    std::vector<QUuid> matchingIDs(const Test& test = {}) const;

private:
    template <class Collect>
    void forEachMatching(const Test& test, Collect collect) const;

    QPointer<const AppModel> model_;
    QSet<QUuid> ids_;
};

} // namespace quillfern
