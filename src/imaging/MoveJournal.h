#pragma once

#include <QString>
#include <QUuid>

#include <vector>

namespace quillfern {

struct ReplacementOwner;

// Move and Rename to another file system copies the file, then removes the original, then saves
// the record with its new place: a kill between those leaves a copy that no saved record names.
// Before the move a journal, ".quillfern-moving-<record id>", names the source, the destination and
// the source's size and modification time; it stays until the record file holds the new place, so
// that the next start can tell how far the move came. It lives in `folder`, the program's data
// folder beside the record file, which every start looks in: beside the original, where earlier
// versions put it, a journal left once the record named the new place was in a folder no start
// looks at again when the original was in a subfolder or outside the watched folder.
QString moveJournalPath(const QString& folder, const QUuid& id);
// The journal of a rename of the record's file within its folder, ".quillfern-renamed-<record id>",
// written and settled as a move's: on a volume whose file numbers do not last, a renamed file is
// known from a copy of it only by this.
QString renameJournalPath(const QString& folder, const QUuid& id);
// Writes the journal for moving the regular file `source` to `destination` and syncs it, making its
// folder (owner-only) when it is missing. Throws FileSystemError (the journal's own path) and leaves
// no journal when it cannot.
void writeMoveJournal(const QString& journalPath, const QString& source, const QString& destination);
// Removes the journal; only a regular file under that name is one of ours. Blocks; off the main
// thread.
void removeMoveJournal(const QString& journalPath);

// A move whose original was gone and whose copy stood whole at its destination: the record
// follows the copy there. Its journal stays until the caller has saved the new place.
struct InterruptedMove {
    QUuid id;
    QString source;
    QString destination;
    QString journal;
    // A rename (renameJournalPath) rather than a move: the record keeps its decision.
    bool renamed = false;
};

// Settles the journals of moves that interruptions left in `folder` (the data folder, or beside an
// original where earlier versions wrote them):
// - the journal's record still names the source, the source is gone and the destination holds a
//   regular file of the source's size and modification time: the move got that far, and the
//   record is returned to follow it; the journal stays;
// - otherwise (the source still there, the copy missing or another file, no such record) the
//   move did not take effect for the record, or it was saved already: the journal goes, and
//   whatever is at the destination is left as it is, since nothing proves it a copy of ours
//   rather than a file of the person's.
// Blocks; off the main thread.
std::vector<InterruptedMove> finishInterruptedMoves(const QString& folder, const std::vector<ReplacementOwner>& records);

} // namespace quillfern
