#pragma once

#include "inbox/ScreenshotSelectionView.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <vector>

namespace quillfern {

class AppModel;

// The selection pane's summary of the model's selection, kept from one change to the next: a
// record written in place (its text read again, its state decided) moves the counts by that record
// alone, so with every one of ten thousand records selected a change does not read them all again
// (a walk through every record and the selection for each, which a busy machine's caches make
// several times slower). Anything else (a new list, a record added or removed, another selection,
// records going away or coming back) has the records counted anew on the next read.
// Follows the model's signals; main thread.
class SelectionSummaryTracker final : public QObject {
public:
    explicit SelectionSummaryTracker(const AppModel& model, QObject* parent = nullptr);

    // The summary of the records selected now.
    const ScreenshotSelectionView::Summary& summary();

private:
    void noteReplaced(std::size_t position);

    QPointer<const AppModel> model_;
    ScreenshotSelectionView::Summary summary_;
    // Each record's share in `summary_`, by its place in the model's list.
    std::vector<ScreenshotSelectionView::Summary::Share> shares_;
    bool counted_ = false;
    // A record written in place was followed: the list's change that comes with it changes nothing more.
    bool replaceNoted_ = false;
};

} // namespace quillfern
