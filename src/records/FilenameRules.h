#pragma once

// keepingExtension is shared with the file dialog, which names a file as the move will.
#include "platform/FileNameExtension.h"

#include <QLocale>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>

namespace quillfern {

// Which name a new screenshot's filename field starts with.
enum class ScreenshotNaming { original, suggested };

inline constexpr std::array kAllScreenshotNamings = {ScreenshotNaming::original, ScreenshotNaming::suggested};

QString rawValue(ScreenshotNaming naming);
std::optional<ScreenshotNaming> screenshotNamingFromRawValue(const QString& raw);
// "The macOS filename" / "The suggested filename", localized.
QString title(ScreenshotNaming naming);

// Turns any text into a file base name without "/", NUL or control characters, at most 160 bytes
// of UTF-8 and without a trailing image extension, or none when nothing usable is left.
std::optional<QString> sanitizedFilename(const QString& text);

// Gives a lower-case first letter its capital (in `locale`) unless the first word carries
// capitals of its own further in ("iPhone settings" stays).
QString capitalizingFirstWord(const QString& text, const QLocale& locale = QLocale());


// The move a rename goes through. Throws OperationError::destinationExists (or a FileSystemError
// with EEXIST) when something is at the destination; any other throw is passed on.
using MoveOperation = std::function<void(const QUrl& source, const QUrl& destination)>;

// Gives the file at `file` the base name `baseName` in its folder, adding " (n)" for n up to 999
// when a name is taken. None when the file already has the name. Throws the move's own errors
// and, when every candidate is taken, OperationError::destinationExists. Never overwrites.
// `baseName` is a sanitised name: an empty one, or one holding "/" or NUL, throws
// FileSystemError{EINVAL} and moves nothing.
// A case-only rename where the file system ignores case passes through a hidden name of its own,
// ".quillfern-renaming-" and `owner` (the record's id), so that a start after an interruption puts
// the file back with that record.
std::optional<QUrl> renameToUniqueName(const QUrl& file, const QString& baseName, const MoveOperation& move,
                                       const QUuid& owner = {});

// The name prefix of that hidden name.
inline constexpr char kRenamingPrefix[] = ".quillfern-renaming-";

// The start of every hidden name the program gives its own files for the length of a step (a
// replacement, a case-only rename, a write of ours). Such a file is never a record's own: no
// bookmark or search leads a record to it.
inline constexpr char kOwnHiddenPrefix[] = ".quillfern-";
inline bool isOwnHiddenName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String(kOwnHiddenPrefix));
}

} // namespace quillfern
