#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillfern {

// The records by where their files live and by file number. Built from `items` by its first reader
// and then patched in place by every write of one record (a record inserted, removed, or given
// another path or identity), so that a burst of arrivals costs each arrival one record, not the
// list. A wholesale replacement of the list or a change of the watched folder drops it.
struct RecordIndex {
    // Record path key -> id of the first record, in list order, whose file has that key.
    QHash<QString, QUuid> paths;
    // File number -> ids of every record whose identity (complete or not) has that number, in list order.
    QHash<std::uint64_t, std::vector<QUuid>> inodes;

    // What each record is indexed under, so that a change or a removal undoes it without forming
    // the key again (a key outside the watched folder asks the file system, which may answer
    // differently by then).
    struct Entry {
        QString key;
        std::optional<std::uint64_t> file;
    };
    QHash<QUuid, Entry> entries;
    // How many records share each key; more than one is rare (two ways of writing one path).
    QHash<QString, int> keyCounts;

    // Takes note of the record that follows every record noted so far in the list. Builds an index
    // from a list on any thread; the model's own index is patched by its writes instead.
    void append(const QUuid& id, const QString& key, std::optional<std::uint64_t> file)
    {
        // An earlier record wins over a later one with the same key.
        if (!paths.contains(key))
            paths.insert(key, id);
        ++keyCounts[key];
        if (file)
            inodes[*file].push_back(id);
        entries.insert(id, Entry{key, file});
    }
};

} // namespace quillfern
