#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillfern {

// What the fields of the program's own file dialog name, and whether it may be taken. Paths are
// their bytes as the file system has them, so a name that is not UTF-8 text is never turned into
// another. `resolve*` look at nothing (the window's thread); `check` looks at the disk (a worker).
namespace FileDialogChoice {

// A path or why there is none; neither when nothing is typed yet.
struct Resolved {
    std::optional<QByteArray> path;
    QString refusal;
};

// `path` with "." and empty parts taken out and ".." taken back, as the file system reads them
// when nothing in between is a link.
QByteArray cleanPath(const QByteArray& path);

// The folder a folder field names: an absolute path; "~" or "~/…" in `home`; anything else in
// the folder shown. Empty text names the folder shown.
QByteArray typedFolder(const QString& typed, const QByteArray& shown, const QByteArray& home);

// The file a name typed for a save names in `folder`: a name with slashes leads into a folder
// below it, never out of it ("..", "../x", "x/.." are refused with a reason). `keptExtension`,
// when not empty, is the extension the file keeps whatever is typed (keepingExtension).
Resolved fileIn(const QByteArray& folder, const QString& typed, const QString& keptExtension);

// Whether a folder may be chosen: it exists, is a folder this process may list and search, and
// its path is text. The refusal, or empty. Any thread.
QString checkFolder(const QByteArray& folder);

// Whether a file may be put at `file`: its folder may be chosen, and nothing is there yet but
// `movedFile` (the file being moved, which may keep its place). The refusal, or empty. Any thread.
QString checkNewFile(const QByteArray& file, const QByteArray& movedFile);

// Makes the folder `name` in `folder`; the refusal, or empty. Any thread.
QString makeFolder(const QByteArray& folder, const QString& name);

// The folder that holds `path` ("/" for a folder at the top).
QByteArray parentOf(const QByteArray& path);

// The path shown to the person.
QString shown(const QByteArray& path);

} // namespace FileDialogChoice

} // namespace quillfern
