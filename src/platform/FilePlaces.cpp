/*
 * Builds the dialog's places. Home comes first, then Desktop, Documents and Pictures when each
 * exists and is not home itself, then mount points under /media/, /run/media/ or /mnt/ that are
 * not already listed. live() supplies this session's home and mount table.
 */
#include "platform/FilePlaces.h"

#include "platform/FileDialogChoice.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace quillfern::FilePlaces {
namespace {

bool isFolderAt(const QByteArray& path)
{
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::vector<FilePlace> list(const QByteArray& home, const MountPoints& mounts)
{
    std::vector<FilePlace> places;
    // Home is always listed first without checking whether it exists.
    places.push_back({QStandardPaths::displayName(QStandardPaths::HomeLocation), home, false});
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::PicturesLocation}) {
        // Both sides are cleaned so that a trailing slash or "." part does not make home look like
        // a different folder.
        const QByteArray path = FileDialogChoice::cleanPath(QFile::encodeName(QStandardPaths::writableLocation(location)));
        // Where the desktop names none, the home folder stands in for it: it is listed once.
        if (path == FileDialogChoice::cleanPath(home) || !isFolderAt(path))
            continue;
        places.push_back({QStandardPaths::displayName(location), path, false});
    }
    for (const QString& mountPoint : mounts.mountPoints()) {
        // The prefixes end in a slash, so the folders /media, /run/media and /mnt themselves are
        // never listed.
        const bool forThePerson = mountPoint.startsWith(QLatin1String("/media/"))
            || mountPoint.startsWith(QLatin1String("/run/media/")) || mountPoint.startsWith(QLatin1String("/mnt/"));
        if (!forThePerson)
            continue;
        const QByteArray path = QFile::encodeName(mountPoint);
        // A mount point whose path is already listed, such as a Pictures folder mounted from
        // another volume, is not added twice.
        bool listed = false;
        for (const FilePlace& place : places)
            listed = listed || place.path == path;
        if (!listed)
            places.push_back({mountPoint.section(u'/', -1), path, true});
    }
    return places;
}

std::vector<FilePlace> live()
{
    return list(QFile::encodeName(QDir::homePath()), MountPoints::read());
}

} // namespace quillfern::FilePlaces
