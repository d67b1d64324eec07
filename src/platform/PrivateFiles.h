#pragma once

#include <QString>

namespace quillfern {

// The program's own data and configuration hold what a person's screenshots say (recognized text,
// descriptions) and where they are: the folders it makes for them are owner-only (0700) and every
// file it writes there new is owner-only (0600). A file or folder that exists keeps its mode.

inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Makes the folder at `path` with any missing parents, each new one owner-only. True when it is a
// folder now; false with errno set when it cannot be made.
bool makePrivateFolder(const QString& path);

} // namespace quillfern
