#pragma once

#include "platform/Date.h"

#include <QString>

namespace quillfern {

// A file the watcher saw arrive in the watched folder that has no record yet: still being looked
// at, or ready and waiting for its turn. The record file keeps these, so that a quit before their
// turn does not make them part of the next start's baseline, where nothing would ever record them.
struct SeenArrival {
    QString path;
    // When the watcher first saw the file: what tells a screenshot made here from a copy.
    Date firstSeen;
    bool fromElsewhere = false;

    friend bool operator==(const SeenArrival&, const SeenArrival&) = default;
};

} // namespace quillfern
