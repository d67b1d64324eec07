#pragma once

#include "records/FileIdentity.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// A file the watched folder held as a record knows it: where it lies below the folder, and what
// the record recorded of it.
struct FolderWitness {
    QString relativePath;
    FileIdentity identity;
};

// Where the watched folder's records are, on a volume whose folders cannot be told from one made
// later at the same path (file numbers that do not last, no birth times).
struct FolderRecordsPlace {
    enum class Kind {
        // No record tells anything of the folder.
        nothingToTell,
        // The folder at the path holds files of its records: it is the folder chosen.
        here,
        // The folder at the path holds none of them, and one folder beside it holds them: maybe the
        // folder chosen, renamed in its parent, which only the person can say.
        movedTo,
        // Neither the folder at the path nor any one folder beside it holds them.
        nowhere,
    };
    Kind kind = Kind::nothingToTell;
    // For movedTo: the folder's path.
    QString folder;
};

// How many agreeing witnesses make a folder beside the path the folder renamed: several where the
// records give several, and more than half of them.
bool enoughWitnesses(std::size_t agreeing, std::size_t witnesses);

// Looks at the folder at `folder` and at the folders beside it in its parent, on the same volume,
// for the witnesses' files, by name below the folder and by all their records know of them (size
// and modification time where file numbers do not last). A folder beside it is named only when it
// alone holds any of them and holds enough. Bounded: a parent holding thousands of folders is
// looked at in part, and then none beside it is taken. Looks at the disk: on a worker.
FolderRecordsPlace findFolderRecords(const QString& folder, const std::vector<FolderWitness>& witnesses,
                                     const std::function<std::optional<FileIdentity>(const QString&)>& identityOf);

} // namespace quillfern
