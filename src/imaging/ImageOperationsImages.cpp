/*
 * Implements the pixel-level operations. roundedOutward feeds cropArea, and cropArea gates crop.
 * Encoding goes through whichever Qt image writer matches a suffix of the MIME type. Decoding
 * reads a whole local file via openImageFile and readCompleteImage. The JPEG quality for a
 * rewritten file is chosen from its first 64 KiB.
 */
#include "imaging/ImageOperations.h"

#include "imaging/ImageReading.h"
#include "imaging/JpegQuality.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMimeDatabase>

#include <cmath>

namespace quillfern::ImageOperations {

namespace {

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

} // namespace

QRectF roundedOutward(const QRectF& rect)
{
    // Example: x 1.5 with width 2.2 gives left 1 and right ceil(3.7) = 4, so the width becomes 3.
    const QRectF r = rect.normalized();
    const double left = std::floor(r.left());
    const double top = std::floor(r.top());
    const double right = std::ceil(r.left() + r.width());
    const double bottom = std::ceil(r.top() + r.height());
    return QRectF(left, top, right - left, bottom - top);
}

std::optional<QRect> cropArea(QSize imageSize, const QRectF& rect)
{
    if (!isFinite(rect))
        return std::nullopt;
    const QRectF standardized = rect.normalized();
    // A width of 0.9 is refused here, even though rounding outwards would make it a whole pixel.
    if (!(standardized.width() >= 1.0) || !(standardized.height() >= 1.0))
        return std::nullopt;
    const QRectF rounded = roundedOutward(standardized);
    const double imageWidth = imageSize.width();
    const double imageHeight = imageSize.height();
    // The bounds check runs on the rounded rectangle. In a 100-pixel-wide image, x 99.5 with width
    // 1 rounds to 99 through 101 and is refused.
    if (!isFinite(rounded) || rounded.left() < 0 || rounded.top() < 0 || rounded.left() + rounded.width() > imageWidth
        || rounded.top() + rounded.height() > imageHeight)
        return std::nullopt;
    return QRect(int(rounded.left()), int(rounded.top()), int(rounded.width()), int(rounded.height()));
}

QImage crop(const QImage& image, const QRectF& rect)
{
    const std::optional<QRect> pixels = cropArea(image.size(), rect);
    if (!pixels)
        throw OperationError::invalidCrop;
    QImage cut = image.copy(*pixels);
    // A null copy, or one whose size differs from the requested area, is also reported as
    // invalidCrop.
    if (cut.isNull() || cut.size() != pixels->size())
        throw OperationError::invalidCrop;
    return cut;
}

QByteArray encode(const QImage& image, const QString& contentType, int quality)
{
    if (image.isNull())
        throw OperationError::encoding;
    // The writer's format name comes from the type's suffixes; a type no writer knows (HEIF on
    // Debian's Qt) is refused rather than written in some other format.
    const QMimeType type = QMimeDatabase().mimeTypeForName(contentType);
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    QByteArray format;
    // The first suffix, lowercased, that the writers support becomes the format. An unknown MIME
    // name has no suffixes, so it ends in encoding.
    for (const QString& suffix : type.suffixes()) {
        const QByteArray candidate = suffix.toLower().toLatin1();
        if (writable.contains(candidate)) {
            format = candidate;
            break;
        }
    }
    if (format.isEmpty())
        throw OperationError::encoding;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw OperationError::encoding;
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // An empty buffer after a reported success is also treated as a failed write.
    if (!writer.write(image) || bytes.isEmpty())
        throw OperationError::encoding;
    return bytes;
}

QImage loadImage(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        throw OperationError::unreadable;
    const std::unique_ptr<OpenImageFile> file = openImageFile(fileUrl.toLocalFile());
    if (!file)
        throw OperationError::unreadable;
    std::optional<QImage> image = readCompleteImage(*file);
    if (!image)
        throw OperationError::unreadable;
    return std::move(*image);
}

int replacementQuality(const QString& path, const QString& contentType)
{
    if (contentType != QLatin1String("image/jpeg"))
        return -1;
    // Qt's default of 75 would visibly soften a screenshot's text at every replacement.
    constexpr int kFloor = 90;
    const RegularFile file = RegularFile::open(path);
    QByteArray header(64 * 1024, Qt::Uninitialized);
    // A file that cannot be opened, or that yields no bytes, falls back to the floor rather than
    // failing.
    const std::int64_t read = file.isOpen() ? file.readAt(0, header.data(), header.size()) : -1;
    if (read <= 0)
        return kFloor;
    header.truncate(qsizetype(read));
    const std::optional<int> own = jpegQuality(header);
    // A stored quality of 95 is kept, while 80 or an unknown quality gives 90.
    return own && *own > kFloor ? *own : kFloor;
}

} // namespace quillfern::ImageOperations
