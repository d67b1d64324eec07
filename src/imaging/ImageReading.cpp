#include "imaging/ImageReading.h"

#include "imaging/PngThumbnailDecoder.h"
#include "platform/ImageFileChecks.h"

#include <QLoggingCategory>

namespace quillfern {

namespace {

Q_LOGGING_CATEGORY(imageReadingLog, "quillfern.imaging")

// The bytes one decoded pixel takes in the format the reader announces; 4 when it announces none.
qint64 bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    return bits >= 8 ? bits / 8 : 1;
}

} // namespace

std::optional<QImage> readCompleteImage(QImageReader& reader, const QString& path, std::optional<QSize> scaledSize)
{
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return std::nullopt;
    // Checked here as well as by Qt so that the log names the file: Qt's own refusal does not.
    // Readers that cannot scale decode at full size first, so the full size is what counts.
    const qint64 bytes = qint64(size.width()) * qint64(size.height()) * bytesPerPixel(reader.imageFormat());
    if (bytes > kImageAllocationLimitBytes) {
        qCWarning(imageReadingLog).noquote() << "Not decoding" << path << "of" << size.width() << "x" << size.height()
                                             << "pixels:" << bytes << "bytes exceed the limit of"
                                             << kImageAllocationLimitBytes << "bytes";
        return std::nullopt;
    }
    // Qt decodes a truncated JPEG "successfully" with grey fill; only a complete file counts.
    if (!hasCompleteImageEnding(path))
        return std::nullopt;
    if (scaledSize && *scaledSize != size) {
        // Qt's PNG reader decodes the whole image and then scales it; a plain PNG (not turned by
        // any orientation) is decoded straight to the smaller size instead.
        if (reader.format() == "png" && reader.transformation() == QImageIOHandler::TransformationNone) {
            if (std::optional<QImage> scaled = decodePngScaled(path, *scaledSize))
                return scaled;
        }
        reader.setScaledSize(*scaledSize);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace quillfern
