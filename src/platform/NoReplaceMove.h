#pragma once

#include <QString>

#include <sys/types.h>

#include <functional>

namespace quillfern {

// The few system calls that the move and the exclusive copy go through. The live set calls the
// kernel; tests replace single entries to force the paths real file systems take rarely
// (EXDEV between file systems, EINVAL where RENAME_NOREPLACE is unsupported, a failing write).
// Each returns what the system call returns and leaves errno set on failure.
struct FileSystemCalls {
    // renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE)
    std::function<int(const char* from, const char* to)> renameNoReplace;
    // rename(2); used only onto a placeholder this process created itself, or onto a Trash name
    // that our own info file reserves.
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* from, const char* to)> link;
    std::function<ssize_t(int fd, const void* data, size_t size)> write;
    std::function<int(int fd)> fsync;

    static const FileSystemCalls& live();
};

// Moves `source` to `destination` without ever replacing anything there.
// - Both paths the same after cleaning: nothing happens.
// - Something at `destination` (a dangling symlink included): throws FileSystemError{EEXIST}.
// - Across file systems (regular files only): copies with copyFileExclusively, then unlinks the
//   source; a failure leaves the source in place and no partial copy behind.
// - Where it reserves the destination with a placeholder, a note beside the source names it (see
//   reservationNotePath), unless `noted` is `none`: a source that no record names, such as an item
//   in the Trash, would have its note where no start looks.
// Any other failure throws the system error with the path it concerns.
enum class ReservationNote { besideSource, none };
void moveWithoutReplacing(const QString& source, const QString& destination,
                          const FileSystemCalls& calls = FileSystemCalls::live(),
                          ReservationNote noted = ReservationNote::besideSource);

// Where a file system renames neither without replacing nor makes links, a move reserves its
// destination with an empty placeholder and renames over it; the note at this path (beside the
// source, named after it) holds the destination's path while the placeholder stands.
QString reservationNotePath(const QString& source);
// Settles the notes in `folder` that a move cut short left: the empty placeholder each names is
// removed when it lies inside `confinedTo` and `isTracked` says no record follows it; then the note
// goes. Blocks; off the main thread.
void settleInterruptedReservations(const QString& folder, const std::function<bool(const QString&)>& isTracked,
                                   const QString& confinedTo);

// Copies the regular file `source` into a new file `destination`, keeping its permission bits and
// modification time, and fsyncs the copy and its folder. Where the destination's file system has
// unnamed files (O_TMPFILE) the copy gets its name only once it is whole and synced, so not even a
// process killed halfway leaves part of a copy under that name; elsewhere it is created
// O_CREAT|O_EXCL. Throws FileSystemError{EEXIST} when `destination` exists; on any other failure
// the partial copy is removed before the error is thrown, so a truncated file never stands in for
// the original.
void copyFileExclusively(const QString& source, const QString& destination,
                         const FileSystemCalls& calls = FileSystemCalls::live());

} // namespace quillfern
