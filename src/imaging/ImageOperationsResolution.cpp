#include "imaging/ImageOperations.h"

#include "platform/RegularFile.h"

#include <cmath>
#include <cstdint>

// The stored resolution is read from the file header here rather than through QImageReader:
// Qt reports 96 dots per inch for a file that stores none, which would pass for a real value.
namespace quillfern::ImageOperations {

namespace {

// Headers are small; a file that has not reached its image data within this many bytes of
// metadata gives no resolution.
constexpr qint64 kHeaderReadLimit = 16 * 1024 * 1024;

// Up to `length` bytes at `offset`; fewer at the end of the file, none on a read error.
QByteArray readAt(const RegularFile& file, qint64 offset, qint64 length)
{
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    const std::int64_t got = file.readAt(offset, bytes.data(), length);
    bytes.truncate(got < 0 ? 0 : qsizetype(got));
    return bytes;
}

std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

std::uint16_t bigEndian16(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return std::uint16_t((p[0] << 8) | p[1]);
}

std::optional<double> pngResolution(const RegularFile& file)
{
    // After the signature: chunks of length, type, data and CRC; pHYs comes before IDAT.
    qint64 position = 8;
    while (position < kHeaderReadLimit) {
        const QByteArray header = readAt(file, position, 8);
        if (header.size() != 8)
            return std::nullopt;
        const std::uint32_t length = bigEndian32(header, 0);
        const QByteArray type = header.mid(4, 4);
        if (type == "IDAT" || type == "IEND")
            return std::nullopt;
        if (type == "pHYs") {
            if (length != 9)
                return std::nullopt;
            const QByteArray data = readAt(file, position + 8, 9);
            if (data.size() != 9)
                return std::nullopt;
            // Unit 1 is the metre; unit 0 gives only the aspect ratio.
            if (data.at(8) != 1)
                return std::nullopt;
            return double(bigEndian32(data, 0)) * 0.0254;
        }
        position += 8 + qint64(length) + 4;
    }
    return std::nullopt;
}

// XResolution (and its unit) from the TIFF structure inside an EXIF APP1 segment.
std::optional<double> exifResolution(const QByteArray& tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return std::nullopt;
    auto u16 = [&](qsizetype at) -> std::optional<std::uint32_t> {
        if (at < 0 || at + 2 > tiff.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(tiff.constData() + at);
        return little ? std::uint32_t(p[0] | (p[1] << 8)) : std::uint32_t((p[0] << 8) | p[1]);
    };
    auto u32 = [&](qsizetype at) -> std::optional<std::uint32_t> {
        if (at < 0 || at + 4 > tiff.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(tiff.constData() + at);
        return little ? (std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24))
                      : (std::uint32_t(p[3]) | (std::uint32_t(p[2]) << 8) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[0]) << 24));
    };
    const auto ifd = u32(4);
    if (!ifd)
        return std::nullopt;
    const auto count = u16(qsizetype(*ifd));
    if (!count)
        return std::nullopt;
    std::optional<double> resolution;
    std::uint32_t unit = 2; // inches unless ResolutionUnit says otherwise
    for (std::uint32_t i = 0; i < *count; ++i) {
        const qsizetype entry = qsizetype(*ifd) + 2 + qsizetype(i) * 12;
        const auto tag = u16(entry);
        const auto fieldType = u16(entry + 2);
        if (!tag || !fieldType)
            return std::nullopt;
        if (*tag == 0x011A && *fieldType == 5) { // XResolution, RATIONAL
            const auto offset = u32(entry + 8);
            if (!offset)
                return std::nullopt;
            const auto numerator = u32(qsizetype(*offset));
            const auto denominator = u32(qsizetype(*offset) + 4);
            if (!numerator || !denominator || *denominator == 0)
                return std::nullopt;
            resolution = double(*numerator) / double(*denominator);
        } else if (*tag == 0x0128 && *fieldType == 3) { // ResolutionUnit, SHORT
            if (const auto value = u16(entry + 8))
                unit = *value;
        }
    }
    if (!resolution)
        return std::nullopt;
    if (unit == 3)
        return *resolution * 2.54;
    if (unit == 2)
        return resolution;
    return std::nullopt;
}

std::optional<double> jpegResolution(const RegularFile& file)
{
    std::optional<double> exif;
    qint64 position = 2;
    while (position < kHeaderReadLimit) {
        const QByteArray marker = readAt(file, position, 2);
        if (marker.size() != 2 || uchar(marker.at(0)) != 0xFF)
            break;
        const uchar code = uchar(marker.at(1));
        if (code == 0xFF) { // fill byte
            position += 1;
            continue;
        }
        if (code == 0xDA || code == 0xD9) // start of scan, end of image
            break;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            position += 2;
            continue;
        }
        const QByteArray lengthBytes = readAt(file, position + 2, 2);
        if (lengthBytes.size() != 2)
            break;
        const int length = bigEndian16(lengthBytes, 0);
        if (length < 2)
            break;
        if (code == 0xE0 || code == 0xE1) {
            const QByteArray segment = readAt(file, position + 4, length - 2);
            if (segment.size() != length - 2)
                break;
            if (code == 0xE0 && segment.startsWith(QByteArray("JFIF\0", 5)) && segment.size() >= 12) {
                const int units = uchar(segment.at(7));
                const double density = bigEndian16(segment, 8);
                // Units 0 state only the aspect ratio; EXIF may still hold a resolution.
                if (units == 1 && density > 0)
                    return density;
                if (units == 2 && density > 0)
                    return density * 2.54;
            } else if (code == 0xE1 && !exif && segment.startsWith(QByteArray("Exif\0\0", 6))) {
                exif = exifResolution(segment.mid(6));
            }
        }
        position += 2 + length;
    }
    return exif;
}

} // namespace

std::optional<double> storedResolution(const QString& path)
{
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen())
        return std::nullopt;
    const QByteArray head = readAt(file, 0, 8);
    if (head == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return pngResolution(file);
    if (head.startsWith("\xff\xd8"))
        return jpegResolution(file);
    return std::nullopt;
}

std::optional<double> pixelScaleForResolution(double dotsPerInch)
{
    if (!std::isfinite(dotsPerInch))
        return std::nullopt;
    const double scale = std::round(dotsPerInch / 72.0); // halves away from zero
    if (scale < 1 || scale > 3)
        return std::nullopt;
    if (!(std::fabs(dotsPerInch - 72.0 * scale) < 1.0))
        return std::nullopt;
    return scale;
}

std::optional<double> pixelScale(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    const auto resolution = storedResolution(fileUrl.toLocalFile());
    if (!resolution)
        return std::nullopt;
    return pixelScaleForResolution(*resolution);
}

} // namespace quillfern::ImageOperations
