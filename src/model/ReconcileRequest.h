#pragma once

#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// What one reconciliation run examines and how it reports; requests made while a run is active
// merge into one queued request.
struct ReconcileRequest {
    // The records to examine; none means every record.
    std::optional<QSet<QUuid>> ids;
    // A popup brought up by the run is announced at low priority.
    bool polite = false;
    // Records found unavailable leave the popup queue.
    bool dropsUnavailableFromQueue = false;
    // Run on the main thread, in order, once the outcomes are applied.
    std::vector<std::function<void()>> completions;
    // Before the records are examined, interrupted replacements of images in the watched folder
    // are finished or undone (start-up asks for this).
    bool settlesReplacements = false;

    // Folds a later request into this queued one: every record when either asks for every
    // record, else both sets; a flag is on when either request turns it on (a requester that
    // leaves a flag off keeps the queued one as it is); the completions follow in order.
    void merge(ReconcileRequest later)
    {
        if (!ids || !later.ids)
            ids.reset();
        else
            ids->unite(*later.ids);
        polite = polite || later.polite;
        dropsUnavailableFromQueue = dropsUnavailableFromQueue || later.dropsUnavailableFromQueue;
        settlesReplacements = settlesReplacements || later.settlesReplacements;
        for (auto& completion : later.completions)
            completions.push_back(std::move(completion));
    }
};

} // namespace quillfern
