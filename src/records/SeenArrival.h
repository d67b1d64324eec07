#pragma once

#include "platform/Date.h"
#include "platform/JsonCoding.h"

#include <QString>

#include <optional>

namespace quillfern {

// A file the watcher saw arrive in the watched folder that has no record yet: still being looked
// at, or ready and waiting for its turn. The record file keeps these, so that a quit before their
// turn does not make them part of the next start's baseline, where nothing would ever record them.
struct SeenArrival {
    QString path;
    // When the watcher first saw the file: what tells a screenshot made here from a copy.
    Date firstSeen;
    bool fromElsewhere = false;

    // The record file and its journal write an arrival alike, and read it back alike: an entry
    // that does not read is none, so one damaged entry costs only itself.
    json::Json encoded() const;
    static std::optional<SeenArrival> decoded(const json::Json& entry);

    friend bool operator==(const SeenArrival&, const SeenArrival&) = default;
};

} // namespace quillfern
