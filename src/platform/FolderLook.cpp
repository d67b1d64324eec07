/*
 * Looks once at an absolute path and reports what is there. For a directory, it gives the
 * identity, whether it can be read and searched, whether the last name is a symbolic link, and, at
 * a mount root, the volume of the folder above. Otherwise it gives the error and, for ENOENT or
 * ENOTDIR, the volume of the nearest existing ancestor. LookProgress::note follows each lookup.
 */
#include "platform/FolderLook.h"

#include "platform/FileIdentityReader.h"
#include "platform/LookProgress.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

FolderLook FolderLook::at(const QString& path)
{
    FolderLook look;
    // A relative path counts as nothing there, without touching the file system.
    if (!path.startsWith(QLatin1Char('/'))) {
        look.error = ENOENT;
        return look;
    }
    const QString clean = QDir::cleanPath(path);
    // Cleared so that only this lookup's failure is read below; zero there becomes ENOENT.
    errno = 0;
    const auto found = readRawFileIdentity(clean, true);
    LookProgress::note();
    if (found && found->kind == RawFileIdentity::Kind::directory) {
        look.identity = FolderIdentity{found->volume, found->inode, found->birthTime};
        const QByteArray encoded = QFile::encodeName(clean);
        look.searchable = ::faccessat(AT_FDCWD, encoded.constData(), R_OK | X_OK, AT_EACCESS) == 0;
        LookProgress::note();
        struct stat own {};
        look.throughLink = ::lstat(encoded.constData(), &own) == 0 && S_ISLNK(own.st_mode);
        LookProgress::note();
        if (!look.throughLink && clean != QLatin1String("/")) {
            // E.g. "/mnt/disk" is compared with "/mnt", and "/home" with "/" because its slash is
            // at index 0.
            const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
            const auto above = readRawFileIdentity(slash <= 0 ? QStringLiteral("/") : clean.left(slash), true);
            if (above && !isSameVolume(above->volume, found->volume))
                look.coveredVolume = above->volume;
        }
        return look;
    }
    look.error = found ? ENOTDIR : (errno != 0 ? errno : ENOENT);
    if (look.error != ENOENT && look.error != ENOTDIR)
        return look;
    // Up to the nearest ancestor that exists; "/" always does.
    QString above = clean;
    while (above != QLatin1String("/")) {
        const qsizetype slash = above.lastIndexOf(QLatin1Char('/'));
        above = slash <= 0 ? QStringLiteral("/") : above.left(slash);
        const auto ancestor = readRawFileIdentity(above, true);
        LookProgress::note();
        if (ancestor) {
            look.volumeAbove = ancestor->volume;
            break;
        }
        // Any other error, such as EACCES, ends the climb with volumeAbove left empty.
        if (errno != ENOENT && errno != ENOTDIR)
            break;
    }
    return look;
}

} // namespace quillfern
