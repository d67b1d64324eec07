#pragma once

// Real files for the folder watcher's tests: images, capture marks and modification times.

#include "platform/Date.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <utility>

namespace quillfern::watchertest {

// `image` as a file of `format` holds it. With `software`, a PNG carries a tEXt "Software" chunk of
// that value, the mark a screenshot tool leaves.
inline QByteArray encodedImage(QImage image, const char* format, const QString& software = {})
{
    if (!software.isEmpty())
        image.setText(QStringLiteral("Software"), software);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// A complete image. With `software`, the PNG carries a tEXt "Software" chunk of that value.
inline QByteArray imageBytes(const char* format, int width = 64, int height = 48, const QString& software = {})
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    for (int y = 0; y < height; y += 7)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    return encodedImage(std::move(image), format, software);
}

inline QByteArray pngBytes(int width = 64, int height = 48) { return imageBytes("png", width, height); }

inline std::uint32_t crc32(const char* data, qsizetype length)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < length; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed small PNG whose header claims `width` x `height` pixels.
inline QByteArray pngClaimingSize(std::uint32_t width, std::uint32_t height)
{
    QByteArray bytes = pngBytes(8, 8);
    const auto put = [&](int offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    put(16, width);
    put(20, height);
    put(29, crc32(bytes.constData() + 12, 17)); // over the chunk type and its 13 data bytes
    return bytes;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool appendBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

// The attribute value a screen capture carries: a binary property list holding true.
inline QByteArray screenCaptureAttributeValue()
{
    QByteArray plist("bplist00", 8);
    plist.append('\x09');                 // object 0: true
    plist.append('\x08');                 // offset table: object 0 at byte 8
    plist.append(QByteArray(6, '\0'));    // unused, sort version
    plist.append('\x01');                 // offset size
    plist.append('\x01');                 // reference size
    plist.append(QByteArray(7, '\0'));
    plist.append('\x01');                 // one object
    plist.append(QByteArray(8, '\0'));    // top object 0
    plist.append(QByteArray(7, '\0'));
    plist.append('\x09');                 // offset table at byte 9
    return plist;
}

// Tags the file as a screen capture through the `user.` attribute. False where the file system
// does not take user attributes.
inline bool markAsScreenCapture(const QString& path)
{
    const QByteArray value = screenCaptureAttributeValue();
    return ::setxattr(QFile::encodeName(path).constData(), "user.com.apple.metadata:kMDItemIsScreenCapture",
                      value.constData(), std::size_t(value.size()), 0)
        == 0;
}

inline bool setModified(const QString& path, Date date)
{
    const double unix = date.unixSeconds();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(std::floor(unix));
    times[1].tv_nsec = long((unix - std::floor(unix)) * 1e9);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace quillfern::watchertest
