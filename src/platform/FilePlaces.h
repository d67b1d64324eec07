#pragma once

#include "platform/MountTable.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace quillfern {

// The places the program's own file dialog offers beside its list: the home folder, Desktop,
// Documents and Pictures where they exist, then the volumes mounted for the person (below /media,
// /run/media or /mnt). Read off the window's thread: a look at a folder may wait.
struct FilePlace {
    QString label;
    // The path's bytes.
    QByteArray path;
    bool isVolume = false;

    friend bool operator==(const FilePlace&, const FilePlace&) = default;
};

namespace FilePlaces {

// The places for the home folder `home` and the mount points `mounts`. Any thread.
std::vector<FilePlace> list(const QByteArray& home, const MountPoints& mounts);

// The places of this session. Any thread.
std::vector<FilePlace> live();

} // namespace FilePlaces

} // namespace quillfern
