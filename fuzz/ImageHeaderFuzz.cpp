// The image header readers of our own on arbitrary files: the stored-resolution reader (PNG
// chunks, JPEG segments, EXIF) and the scaled PNG decoder.

#include "imaging/ImageOperations.h"
#include "imaging/PngThumbnailDecoder.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = QStringLiteral("/tmp/quillfern-image-header-fuzz-%1").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    if (const auto resolution = quillfern::ImageOperations::storedResolution(path))
        (void)quillfern::ImageOperations::pixelScaleForResolution(*resolution);
    (void)quillfern::decodePngScaled(path, QSize(1, 1));
    (void)quillfern::decodePngScaled(path, QSize(3, 2));
    return 0;
}
