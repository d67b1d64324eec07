#include "platform/FileDialogChoice.h"

#include "platform/FileNameExtension.h"
#include "platform/FileSystemError.h"
#include "platform/Localization.h"

#include <QFile>
#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern::FileDialogChoice {
namespace {

bool isTextPath(const QByteArray& path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

QString unusable(const QByteArray& path, int error)
{
    //: Shown in the program's own file dialog when the folder typed or chosen cannot be looked at or written into. The first %@ is its path, the second the system's reason, such as "Permission denied" or "Read-only file system".
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%1$@” can’t be used: %2$@."), {shown(path), FileSystemError{error, {}}.reason()});
}

// Why `path` cannot be taken as a folder; empty when it can.
QString folderRefusal(const QByteArray& path)
{
    if (!isTextPath(path)) {
        //: Shown in the program's own file dialog when the folder or file chosen has a name that is not valid text in the system's encoding; it cannot be kept under another name. %@ is the path as well as it can be shown.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” can’t be used because its name isn’t readable text. Rename it in the file manager, then choose it again."),
                         {shown(path)});
    }
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            //: Shown in the program's own file dialog when the folder typed or chosen does not exist. %@ is its path.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "The folder “%@” doesn’t exist. Check the path, or make it with New Folder."),
                             {shown(path)});
        }
        return unusable(path, error);
    }
    if (!S_ISDIR(status.st_mode)) {
        //: Shown in the program's own file dialog when a file's path was typed where a folder is asked for. %@ is the path.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” is a file, not a folder. Choose a folder."), {shown(path)});
    }
    return {};
}

} // namespace

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QString shown(const QByteArray& path)
{
    return QFile::decodeName(path);
}

QByteArray cleanPath(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

QByteArray typedFolder(const QString& typed, const QByteArray& shownFolder, const QByteArray& home)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return shownFolder;
    const QByteArray bytes = QFile::encodeName(text);
    if (text == QLatin1String("~"))
        return cleanPath(home);
    if (text.startsWith(QLatin1String("~/")))
        return cleanPath(home + bytes.mid(1));
    if (bytes.startsWith('/'))
        return cleanPath(bytes);
    return cleanPath(shownFolder + '/' + bytes);
}

Resolved fileIn(const QByteArray& folder, const QString& typed, const QString& keptExtension)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QStringList parts = text.split(u'/');
    if (parts.contains(QStringLiteral(".."))) {
        //: Shown in the program's own save dialog when the name typed would lead out of the folder shown, such as "../Shot.png". %@ is the name typed.
        return {std::nullopt, localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” would put the file outside the folder shown. Type a name without “..”, or open the folder you want first."),
                                        {text})};
    }
    const QString last = parts.last();
    if (last.isEmpty() || last == QLatin1String(".")) {
        //: Shown in the program's own save dialog when what was typed has no file name at its end, such as "Receipts/". %@ is what was typed.
        return {std::nullopt, localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” isn’t a file name. Type a name for the file."), {text})};
    }
    QStringList kept = parts;
    kept.last() = keepingExtension(last, keptExtension);
    return {cleanPath(folder + '/' + QFile::encodeName(kept.join(u'/'))), {}};
}

QString checkFolder(const QByteArray& folder)
{
    if (QString refusal = folderRefusal(folder); !refusal.isEmpty())
        return refusal;
    // A folder chosen is watched: its files are listed and looked at, which needs it readable and
    // searchable by this process. One it can see but not list or search would be taken, and then
    // watched as a folder out of reach.
    if (::faccessat(AT_FDCWD, folder.constData(), R_OK | X_OK, AT_EACCESS) != 0)
        return unusable(folder, errno);
    return {};
}

QString checkNewFile(const QByteArray& file, const QByteArray& movedFile)
{
    if (!isTextPath(file))
        return folderRefusal(file);
    const QByteArray folder = parentOf(file);
    if (const QString refusal = folderRefusal(folder); !refusal.isEmpty())
        return refusal;
    struct stat there {};
    if (::lstat(file.constData(), &there) != 0) {
        const int error = errno;
        // Only a name that is not there is free: a folder this process may not search says
        // nothing of what it holds.
        if (error != ENOENT)
            return unusable(file, error);
        // The move puts a new name into the folder, which needs it writable and searchable by
        // this process (a read-only volume answers EROFS even to root): refused here, the dialog
        // keeps the name typed, where the move would have failed after it closed.
        if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
            return unusable(folder, errno);
        return {};
    }
    // The file being moved may stay where it is (under another case of its name, too, where the
    // file system ignores case): nothing is written then.
    struct stat moved {};
    if (!movedFile.isEmpty() && ::lstat(movedFile.constData(), &moved) == 0 && moved.st_dev == there.st_dev
        && moved.st_ino == there.st_ino)
        return {};
    //: Error message when moving or saving would replace an existing file.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "A file already exists with that name. Choose a different name to avoid replacing it."));
}

QString makeFolder(const QByteArray& folder, const QString& name)
{
    const QString text = name.trimmed();
    if (text.isEmpty() || text.contains(u'/') || text == QLatin1String(".") || text == QLatin1String("..")) {
        //: Shown in the program's own file dialog when the name typed for a new folder cannot be a folder's name (empty, ".", ".." or with a slash). %@ is the name typed.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” can’t be a folder’s name. Type a name without “/”."), {text});
    }
    const QByteArray path = folder + '/' + QFile::encodeName(text);
    if (::mkdir(path.constData(), 0777) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST) {
        //: Shown in the program's own file dialog when New Folder is given a name already taken in the folder shown. %@ is the name.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” already exists here. Choose a different name."), {text});
    }
    //: Shown in the program's own file dialog when a new folder could not be made. The first %@ is its name, the second the system's reason, such as "Permission denied".
    return localized(QT_TRANSLATE_NOOP("Quillfern", "The folder “%1$@” couldn’t be made: %2$@."), {text, FileSystemError{error, {}}.reason()});
}

} // namespace quillfern::FileDialogChoice
