#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <span>
#include <stop_token>

namespace quillfern {

// Replaces the file at `path` with `bytes` as one step: the bytes go to a temporary file in the same
// folder, are flushed and synced, and the temporary is then renamed over the old file, so a reader
// sees the old contents or the new, never a mix. Throws FileSystemError naming `path` on any
// failure, with the previous file left whole. The folder must already exist. The new contents keep
// the old file's mode; a file made anew gets `newFileMode`'s access (owner-only for the program's
// private files), else the usual one under the process's umask.
enum class NewFileAccess { usual, ownerOnly };
void writeWholeFile(const QString& path, const QByteArray& bytes, NewFileAccess newFileMode = NewFileAccess::usual);
// The same for contents given as pieces in order, written one after another without joining them.
// A write that `stop` is asked of before the new contents are synced in full stops there, removes
// its temporary and throws FileSystemError ECANCELED, with the old file untouched; the bytes reach
// the disk in steps as they are written, so it stops within a few steps' time, not the whole
// file's. Once synced in full, it goes on to the rename.
void writeWholeFile(const QString& path, std::span<const QByteArrayView> pieces,
                    NewFileAccess newFileMode = NewFileAccess::usual, const std::stop_token& stop = {});

// Removes the temporaries that whole writes of `path` cut short left beside it. Their names are ours
// alone: ".quillfern-saving-", the file's name, "-", a UUID, ".tmp"; anything else beside the file,
// such as a person's "screenshots.json.bak001", is never touched, nor are the temporaries older
// versions of the program named after the file and six random letters, which cannot be told from a
// person's own copy. writeWholeFile does this once per path and process, before its first write
// there, when no write of that file can be under way. Blocks; off the main thread.
void sweepInterruptedWholeFileWrites(const QString& path);

} // namespace quillfern
