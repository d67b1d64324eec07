#pragma once

#include "platform/NoReplaceMove.h"
#include "platform/NoReplaceWrite.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <map>
#include <vector>

namespace quillfern {

// The item's volume has no Trash this user may use: the volume is read-only, there is no place for
// a Trash folder of ours at its top, the Trash folder there belongs to someone else, or the Trash
// could take the item only by copying it to another volume. `code` is the errno that told so.
// Deleting the item for good is then the only way to dispose of it.
struct NoTrashError {
    int code = 0;
    QString path;

    friend bool operator==(const NoTrashError&, const NoTrashError&) = default;
};

// The freedesktop.org Trash, done so that a failure never loses the item nor leaves half a record
// of it behind.
// - Items on the volume of the home Trash ($XDG_DATA_HOME/Trash) go there. Items on another volume
//   go to $topdir/.Trash/$uid when $topdir/.Trash is a sticky folder (not a symbolic link) and that
//   folder of ours can be used, else to $topdir/.Trash-$uid, made 0700; one that exists with another
//   owner, or as a symbolic link, is refused with NoTrashError, and so is one with another mode on
//   a file system that keeps modes (on vfat or exFAT the mount fixes them all).
// - A folder reached through a bind mount, whose volume's Trash lies on another mount (EXDEV),
//   uses the Trash at the top of the bind mount itself.
// - The info file comes first: written whole, synced and published under the first free name
//   (exclusively, never over another), with the percent-encoded Path and the local DeletionDate.
//   Then the item is renamed into files/ without replacing anything. On any failure the info file
//   is removed again and the item stays where it was.
// - Every step is bounded: a fixed number of names is tried, then EEXIST is thrown.
// - Failures throw FileSystemError with their own errno and the item's path, or NoTrashError.
class FreedesktopTrash {
public:
    struct Environment {
        // The home Trash folder; made, with its parents, when an item on its volume is trashed.
        QByteArray homeTrash;
        uid_t uid = 0;
        // The DeletionDate, in local time.
        std::function<QDateTime()> now;
        FileSystemCalls calls = FileSystemCalls::live();
        NoReplaceWriteCalls writeCalls = NoReplaceWriteCalls::live();

        // $XDG_DATA_HOME/Trash as QStandardPaths knows it (its test mode included), this process's
        // user and the wall clock.
        static Environment live();
    };

    explicit FreedesktopTrash(Environment environment);

    // Moves the item at `path` (anything but a mount point; a symbolic link is trashed itself) into
    // the Trash and returns its path in the Trash's files/ folder.
    QByteArray trash(const QByteArray& path) const;
    // The same for an item that stands in its folder under a name of ours for a moment: the Trash
    // knows it by `recordedAs` (a path in the same folder), the name it takes in files/ (first
    // free variant) and the Path= of its info file, so that a file manager's Restore puts it back
    // there under that name.
    QByteArray trashAs(const QByteArray& path, const QByteArray& recordedAs) const;

    // Puts the item at `trashedPath` (as trash() returned it) back at `destination` without replacing
    // anything there, then removes the info file that trash() wrote for it. Throws FileSystemError,
    // EEXIST when `destination` is taken; the item then stays in the Trash with its info file.
    void restore(const QByteArray& trashedPath, const QByteArray& destination) const;

    // Sweeps what trash() calls cut short left in the Trashes that take the items of `folders`: info
    // files whose Path= names an item directly in one of them and whose item never reached files/,
    // and the hidden temporaries of our info writes. Each Trash is read once, however many of the
    // folders it takes. Nothing is made; other entries are kept.
    void sweepInterrupted(const std::vector<QByteArray>& folders) const;

    // What the Trashes that may hold the items of `paths` hold of them (those of their volume, and
    // the home Trash for any volume): for each path, the items in
    // files/ whose info file records them as trashed from it, so that a Restore would put them
    // back there (a relative Path from the volume's top, or the path itself, as it was given or
    // with its folder's links resolved). Each Trash's info folder is listed once, and only the info
    // files named like one of the items are read. Paths whose folder cannot be resolved, and
    // paths nothing was trashed from, have no entry. Nothing is made or changed.
    std::map<QByteArray, std::vector<QByteArray>> trashedFrom(const std::vector<QByteArray>& paths) const;

    // The info file that belongs to an item in a Trash's files/ folder.
    static QByteArray infoPathOf(const QByteArray& trashedPath);

private:
    // The Trashes that take the items of some folders: the top their relative Paths start from,
    // and the folders they take, each resolved, with the path it was asked for.
    struct Trashes {
        QByteArray top;
        std::multimap<QByteArray, QByteArray> folders;
    };
    // By the Trash folder: the home Trash for folders on its volume, else the volume's two, and
    // with `homeTrashToo` the home Trash as well (where a file manager that copies across volumes
    // puts an item it cannot trash on its own volume).
    std::map<QByteArray, Trashes> trashesOf(const std::vector<QByteArray>& folders, bool homeTrashToo = false) const;

    // A Trash folder and the Path its info file records for the item.
    struct Place {
        QByteArray root;
        QByteArray recordedPath;
    };
    // Moves `path` into the Trash at `place`: info file first, then the no-replace rename, under
    // the name `base` or its first free variant.
    QByteArray moveIntoTrash(const Place& place, const QByteArray& path, const QByteArray& base, const QString& shown) const;

    Environment environment_;
};

} // namespace quillfern
