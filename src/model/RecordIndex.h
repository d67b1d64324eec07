#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace quillfern {

// The records by where their files live and by file number, rebuilt from `items` whenever it is
// needed after a change and never patched in place.
struct RecordIndex {
    // Record path key -> id of the first record, in list order, whose file has that key.
    QHash<QString, QUuid> paths;
    // File number -> ids of every record whose identity (complete or not) has that number, in list order.
    QHash<std::uint64_t, std::vector<QUuid>> inodes;
};

} // namespace quillfern
