/*
 * Picks a folder's display name: its own name, unless another folder with a different path ends in
 * the same last component, in which case its cleaned path, starting with "~" when it lies under
 * home.
 */
#include "platform/DistinctFolderName.h"

#include <QDir>

namespace quillfern {

namespace {

QString lastComponent(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString distinctFolderName(const QString& path, const QString& name, const std::optional<QString>& other,
                           const std::optional<QString>& home)
{
    // The same folder after cleaning ("/a/b/" and "/a/b") needs no telling apart.
    if (!other || QDir::cleanPath(*other) == QDir::cleanPath(path) || lastComponent(*other) != lastComponent(path))
        return name;
    const QString clean = QDir::cleanPath(path);
    if (home && !home->isEmpty()) {
        const QString homePath = QDir::cleanPath(*home);
        // The added slash keeps "/home/u2/x" from counting as inside the home folder "/home/u".
        if (clean.startsWith(homePath + QLatin1Char('/')))
            return QStringLiteral("~") + clean.mid(homePath.size());
    }
    return clean;
}

} // namespace quillfern
