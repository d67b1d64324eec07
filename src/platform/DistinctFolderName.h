#pragma once

#include <QString>

#include <optional>

namespace quillfern {

// The name a sentence gives `path`'s folder beside another folder it is set against: its own
// `name` while the two folders' names differ; when both end in the same name (two folders called
// "Screenshots"), its path from the home folder ("~/Pictures/Screenshots"), or its full path
// outside the home folder, so the person can tell which is which.
QString distinctFolderName(const QString& path, const QString& name, const std::optional<QString>& other,
                           const std::optional<QString>& home);

} // namespace quillfern
