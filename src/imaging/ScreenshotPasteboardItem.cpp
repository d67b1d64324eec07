/*
 * Serves a copied screenshot as the file's bytes under its image type and as a uri-list of its
 * URL, offering no other type.
 */
#include "imaging/ScreenshotPasteboardItem.h"

#include "imaging/ImageOperations.h"

#include <QMimeDatabase>

namespace quillfern {

namespace {

const QString& uriListType()
{
    static const QString type = QStringLiteral("text/uri-list");
    return type;
}

} // namespace

QString imageContentType(const QUrl& fileUrl)
{
    if (fileUrl.isLocalFile()) {
        // Only a local file can be probed by name and content; a detected type outside image/
        // falls through to ImageOperations::imageType.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(fileUrl.toLocalFile());
        if (type.isValid() && type.name().startsWith(QLatin1String("image/")))
            return type.name();
    }
    return ImageOperations::imageType(fileUrl);
}

ScreenshotPasteboardItem::ScreenshotPasteboardItem(const QUrl& url, const QString& contentType, const QByteArray& data)
    : url_(url)
    , contentType_(contentType)
    , data_(data)
{
}

QStringList ScreenshotPasteboardItem::formats() const
{
    return {contentType_, uriListType()};
}

bool ScreenshotPasteboardItem::hasFormat(const QString& mimeType) const
{
    return mimeType == contentType_ || mimeType == uriListType();
}

QVariant ScreenshotPasteboardItem::retrieveData(const QString& mimeType, QMetaType) const
{
    // The stored bytes are returned as they are, whatever QMetaType is asked for.
    if (mimeType == contentType_)
        return data_;
    // The uri-list format ends each line with CRLF.
    if (mimeType == uriListType())
        return QByteArray(url_.toEncoded() + "\r\n");
    return {};
}

} // namespace quillfern
