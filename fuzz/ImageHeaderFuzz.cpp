// The image readers of our own on arbitrary files: the stored-resolution reader (PNG chunks, JPEG
// segments, EXIF), the scaled PNG decoder, and the completeness checks (the end-marker walk and the
// streaming decode).

#include "imaging/ImageOperations.h"
#include "imaging/PngThumbnailDecoder.h"
#include "platform/ImageFileChecks.h"
#include "platform/RegularFile.h"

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
    const quillfern::RegularFile file = quillfern::RegularFile::open(path);
    (void)quillfern::decodePngScaled(file, QSize(1, 1));
    (void)quillfern::decodePngScaled(file, QSize(3, 2));
    (void)quillfern::hasImageEndMarker(file);
    (void)quillfern::decodesCompletely(file);
    return 0;
}
