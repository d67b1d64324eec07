#include "imaging/ImageReading.h"

#include "imaging/ImageDecodeBudget.h"
#include "imaging/PngThumbnailDecoder.h"
#include "platform/ImageFileChecks.h"

#include <QLoggingCategory>

namespace quillfern {

namespace {

Q_LOGGING_CATEGORY(imageReadingLog, "quillfern.imaging")

} // namespace

std::unique_ptr<OpenImageFile> openImageFile(const QString& path, bool upright)
{
    auto image = std::make_unique<OpenImageFile>();
    image->path = path;
    image->file = RegularFile::open(path);
    if (!image->file.openDevice(image->device))
        return nullptr;
    image->reader.setDevice(&image->device);
    image->reader.setAutoTransform(upright);
    return image;
}

std::optional<QImage> readCompleteImage(OpenImageFile& image, std::optional<QSize> scaledSize, std::stop_token stop)
{
    QImageReader& reader = image.reader;
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return std::nullopt;
    // Checked here as well as by Qt so that the log names the file: Qt's own refusal does not.
    // Readers that cannot scale decode at full size first, so the full size is what counts.
    const qint64 bytes = decodedImageBytes(size, reader.imageFormat());
    if (bytes > kImageAllocationLimitBytes) {
        qCWarning(imageReadingLog).noquote() << "Not decoding" << image.path << "of" << size.width() << "x"
                                             << size.height() << "pixels:" << bytes << "bytes exceed the limit of"
                                             << kImageAllocationLimitBytes << "bytes";
        return std::nullopt;
    }
    if (!hasImageEndMarker(image.file))
        return std::nullopt;
    // The full size is reserved even for a scaled decode, as above.
    const ImageDecodeBudget::Reservation room = ImageDecodeBudget::shared().reserve(bytes);
    if (scaledSize && *scaledSize != size) {
        // Qt's PNG reader decodes the whole image and then scales it; a plain PNG (not turned by
        // any orientation) is decoded straight to the smaller size instead.
        if (reader.format() == "png" && reader.transformation() == QImageIOHandler::TransformationNone) {
            if (std::optional<QImage> scaled = decodePngScaled(image.file, *scaledSize, stop))
                return scaled;
        }
        reader.setScaledSize(*scaledSize);
    }
    // After a stop (also one that ended the row-by-row decode above) no other decode begins.
    if (stop.stop_requested())
        return std::nullopt;
    QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;
    return decoded;
}

} // namespace quillfern
