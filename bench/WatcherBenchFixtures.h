#pragma once

// What the folder watcher's benchmarks share: a screenshot-like file, the capture mark, and the bare
// listing their costs are weighed against.

#include "platform/ImageFileChecks.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quillfern::watcherbench {

inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A screenshot-like 1920x1080 PNG: flat areas, bars and some text, as captures compress.
inline QByteArray screenshotPng()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 28, QColor(40, 40, 40));
    for (int i = 0; i < 12; ++i) {
        painter.fillRect(60 + i * 150, 90 + (i % 4) * 220, 420, 300, QColor(255 - i * 9, 250 - i * 5, 245));
        painter.setPen(QColor(20, 20, 20));
        for (int line = 0; line < 14; ++line)
            painter.drawText(80 + i * 150, 130 + (i % 4) * 220 + line * 18, QStringLiteral("Line %1 of window %2: quarterly numbers").arg(line).arg(i));
    }
    painter.end();
    image.setText(QStringLiteral("Software"), QStringLiteral("gnome-screenshot"));
    return pngBytes(image);
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline void markAsScreenCapture(const QString& path)
{
    // A binary property list holding true, where the file system takes user attributes.
    static const QByteArray value = QByteArray::fromHex(
        "62706c6973743030090800000000000001010000000000000001000000000000000000000000000000"
        "09");
    ::setxattr(QFile::encodeName(path).constData(), "user.com.apple.metadata:kMDItemIsScreenCapture",
               value.constData(), std::size_t(value.size()), 0);
}

// readdir and one statx per entry: what any listing of the folder costs.
inline std::size_t bareListing(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = ::fdopendir(fd);
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        struct statx status;
        if (::statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME, &status) == 0)
            count += status.stx_size > 0;
    }
    ::closedir(dir);
    return count;
}

// The benchmarks' main: an offscreen application with the image limits the program applies.
inline int runBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    applyImageAllocationLimit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillfern::watcherbench
