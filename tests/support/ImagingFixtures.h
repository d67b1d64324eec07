#pragma once

// Builders of image files for the imaging tests: real encoder output, and the hand-made files that
// an encoder will not write (EXIF orientation, headers without a resolution, bomb headers).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QtEndian>

#include <zlib.h>


namespace quillfern::testing {

// A non-square image whose quarters differ, so rotations and crops can be told apart.
inline QImage quarteredImage(int width, int height, bool withAlpha = false)
{
    QImage image(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            QColor color = right ? (bottom ? QColor(0, 0, 255) : QColor(0, 255, 0)) : (bottom ? QColor(255, 255, 0) : QColor(255, 0, 0));
            if (withAlpha)
                color.setAlpha(bottom ? 64 : 255);
            image.setPixelColor(x, y, color);
        }
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray typeAndData = type + data;
    const quint32 crc = pngCrc(typeAndData);
    return bigEndian32(quint32(data.size())) + typeAndData + bigEndian32(crc);
}

// The PNG without its chunks of `type` (Qt's writer always stores a pHYs).
inline QByteArray withoutPngChunk(const QByteArray& png, const QByteArray& type)
{
    QByteArray out = png.left(8);
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const qsizetype total = 12 + qsizetype(length);
        if (png.mid(at + 4, 4) != type)
            out += png.mid(at, total);
        at += total;
    }
    return out;
}

// The zlib stream of `rows` rows of `rowBytes` zero bytes each, made without ever holding them:
// one row is compressed from a fresh state and flushed, which leaves byte-aligned blocks that
// refer to nothing before them, so the same bytes serve for every row.
inline QByteArray zeroRowsZlib(qsizetype rowBytes, quint32 rows)
{
    const QByteArray row(rowBytes, '\0');
    QByteArray block(qsizetype(compressBound(uLong(rowBytes))) + 64, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); // raw deflate
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
    stream.avail_in = uInt(row.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = uInt(block.size());
    deflate(&stream, Z_FULL_FLUSH);
    block.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // Adler-32 of all-zero data: the low sum stays 1, the high one counts the bytes.
    const quint64 total = quint64(rowBytes) * rows;
    const quint32 adler = (quint32(total % 65521) << 16) | 1u;
    return QByteArray("\x78\x01", 2) + block.repeated(qsizetype(rows)) + QByteArray("\x01\x00\x00\xff\xff", 5)
        + bigEndian32(adler);
}

// A PNG of the given size whose rows are all zero, compressed, so even huge sizes stay small on disk
// and cheap to make. bitDepth 8 or 16; colorType 6 (RGBA) or 2 (RGB).
inline QByteArray zeroPng(quint32 width, quint32 height, int bitDepth, int colorType, bool withData = true)
{
    QByteArray header = bigEndian32(width) + bigEndian32(height);
    header += char(bitDepth);
    header += char(colorType);
    header += QByteArray(3, '\0');
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
    if (withData) {
        const int channels = colorType == 6 ? 4 : 3;
        const qsizetype rowBytes = 1 + qsizetype(width) * channels * (bitDepth / 8);
        png += pngChunk("IDAT", zeroRowsZlib(rowBytes, height));
    } else {
        png += pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    }
    png += pngChunk("IEND", {});
    return png;
}

// The JPEG with an EXIF segment carrying `orientation` inserted after its start marker.
inline QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                    // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, 1 value
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(payload.size() + 2);
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A JPEG whose JFIF segment (if any) is replaced by one with `units` and `density`.
inline QByteArray withJfifDensity(const QByteArray& jpeg, int units, quint16 density)
{
    QByteArray body = jpeg.mid(2);
    if (body.startsWith("\xff\xe0")) {
        const int length = (uchar(body.at(2)) << 8) | uchar(body.at(3));
        body = body.mid(2 + length);
    }
    QByteArray segment("\xff\xe0\x00\x10JFIF\x00\x01\x01", 11);
    segment += char(units);
    segment += char(density >> 8);
    segment += char(density & 0xff);
    segment += char(density >> 8);
    segment += char(density & 0xff);
    segment += QByteArray(2, '\0');
    return jpeg.left(2) + segment + body;
}

} // namespace quillfern::testing
