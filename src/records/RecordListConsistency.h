#pragma once

#include "records/ScreenshotItem.h"

#include <QUuid>

#include <vector>

namespace quillfern {

// A record list as a damaged or hand-written record file may hold it, made into one the model can
// act on: one record per path and one per id. Two records of one path would both act on the same
// file (the expiry of one throwing away what the other keeps); two records of one id would act on
// each other's files.
struct RecordListConsistency {
    // Records dropped because an earlier-kept one has their path; the kept one is the most decided
    // (Saved before Temporary before pending, then one that knows its file, then the first).
    std::vector<QUuid> dropped;
    // Records of another path that shared an id with a kept one: they stay, under the new id
    // given here (old id, new id), so that no file loses its record.
    std::vector<std::pair<QUuid, QUuid>> renumbered;

    bool changed() const { return !dropped.empty() || !renumbered.empty(); }

    // Makes `items` consistent in place, keeping the order of what stays; says what it did.
    static RecordListConsistency apply(std::vector<ScreenshotItem>& items);
};

} // namespace quillfern
