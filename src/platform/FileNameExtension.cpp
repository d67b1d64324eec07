/*
 * Finds a file name's extension and puts a chosen extension onto a name, replacing an existing
 * extension only when it comes from a fixed list of image types.
 */
#include "platform/FileNameExtension.h"

#include <QStringList>

namespace quillfern {

QString pathExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot at position 0 or at the end gives no extension: ".hidden" and "shot." both give none,
    // while "a.b.png" gives "png".
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1);
}

QString keepingExtension(const QString& fileName, const QString& extension)
{
    if (extension.isEmpty())
        return fileName;
    static const QStringList imageExtensions = {QStringLiteral("png"),  QStringLiteral("jpeg"), QStringLiteral("jpg"),
                                                QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("gif"),
                                                QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("webp"),
                                                QStringLiteral("bmp")};
    const QString own = pathExtension(fileName);
    if (own.compare(extension, Qt::CaseInsensitive) == 0)
        return fileName;
    // Example with "png": "Receipt.JPG" has the listed extension "JPG", so the last 3 characters
    // are cut, leaving "Receipt.", which becomes "Receipt.png".
    if (imageExtensions.contains(own, Qt::CaseInsensitive))
        return fileName.left(fileName.size() - own.size()) + extension;
    // A name ending in a dot gets no second dot: "Receipt." becomes "Receipt.png", while
    // "Receipt.v2" becomes "Receipt.v2.png".
    return fileName.endsWith(u'.') ? fileName + extension : fileName + u'.' + extension;
}

} // namespace quillfern
