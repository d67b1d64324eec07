#pragma once

#include <QByteArray>
#include <QString>

namespace quillfern {

// Writes bytes as a new file in a folder without ever replacing an existing file and without ever
// showing a partial file under the final name: the data is written and synced to an unnamed
// temporary file first (O_TMPFILE), which is then given its name with linkat. Where the file
// system has no unnamed temporaries (vfat, exfat, NFS) a hidden temporary is written instead and
// published with renameat2(RENAME_NOREPLACE), else with link and unlink, else by an exclusive
// copy that is removed again when it fails. Names are resolved against the folder's descriptor,
// so a name can never leave the folder.
//
// The data is written once, in the constructor; publish() may then try several names. Any
// failure throws FileSystemError with the errno; every failure and the destructor remove the
// temporary.
class NoReplaceWrite {
public:
    NoReplaceWrite(const QString& folder, const QByteArray& data);
    ~NoReplaceWrite();
    NoReplaceWrite(const NoReplaceWrite&) = delete;
    NoReplaceWrite& operator=(const NoReplaceWrite&) = delete;

    // Gives the written data the name `name` in the folder. Returns false when the name is taken
    // (nothing changes then), true once published; throws FileSystemError on any other failure.
    // A name with "/", or "." or "..", or an empty name throws EINVAL. Call it until it returns true.
    bool publish(const QString& name);

    // The folder's path joined with the published name (empty before publishing).
    QString publishedPath() const { return publishedPath_; }

private:
    void writeHiddenTemporary();
    void discardTemporary();

    QString folder_;
    QByteArray data_;
    int folderFd_ = -1;
    int fileFd_ = -1;
    bool anonymous_ = false;
    QByteArray hiddenName_;
    QString publishedPath_;
};

// Writes `data` as the new file `name` in `folder` (see NoReplaceWrite); throws FileSystemError,
// EEXIST when the name is taken.
void writeFileWithoutReplacing(const QString& folder, const QString& name, const QByteArray& data);

} // namespace quillfern
