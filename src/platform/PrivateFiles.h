#pragma once

#include <QString>

#include <functional>

class QObject;

namespace quillfern {

// The program's own data and configuration hold what a person's screenshots say (recognized text,
// descriptions) and where they are: the folders it makes for them are owner-only (0700) and every
// file it writes there new is owner-only (0600). A file or folder that exists keeps its mode.

inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Makes the folder at `path` with any missing parents, each new one owner-only. True when it is a
// folder now; false with errno set when it cannot be made.
bool makePrivateFolder(const QString& path);

// Earlier versions made the data and configuration folders and files with the process's umask
// (often 0755 and 0644). Makes the folder at `folder` owner-only, and each regular file directly in
// it whose name `isOwnName` accepts; only what this user owns, never through a symbolic link.
// Anything else is left as it is. Any thread.
void tightenOwnFiles(const QString& folder, const std::function<bool(const QString& name)>& isOwnName);

// The program's own files from earlier versions, made owner-only: in `dataFolder` the record list,
// its copies and temporary files (screenshots.…json…) and the lock; in `configFolder` the
// preferences and their copies (preferences.…). Any thread.
void tightenProgramFiles(const QString& dataFolder, const QString& configFolder);

// Qt's file dialogs keep the folders they visited in <config>/QtProject.conf, with the umask's
// mode. Makes that file exist owner-only before a dialog runs, and tightens it again when
// `dialog` (which writes it as it goes) is destroyed. Main thread.
void keepDialogHistoryPrivate(QObject& dialog);
// The file keepDialogHistoryPrivate looks after.
QString dialogHistoryPath();

} // namespace quillfern
