#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace quillfern {

bool makePrivateFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Each missing folder from the top down; one made meanwhile by another process is fine.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString folder = slash < 0 ? clean : clean.left(slash);
        const QByteArray encoded = QFile::encodeName(folder);
        struct stat status {};
        if (::stat(encoded.constData(), &status) != 0) {
            if (errno != ENOENT)
                return false;
            if (::mkdir(encoded.constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
                return false;
        } else if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        if (slash < 0)
            return true;
        from = slash + 1;
    }
}

} // namespace quillfern
