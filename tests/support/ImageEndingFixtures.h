#pragma once

// The one table of complete and incomplete image files that every reader of screenshots must agree
// on: a file is complete when it decodes and its end marker is present, whatever follows the
// marker; a file cut short anywhere is not.

#include "support/ImagingFixtures.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <vector>

namespace quillfern::testing {

struct ImageEndingCase {
    const char* name;
    const char* fileName;
    QByteArray bytes;
    bool complete;
};

inline constexpr int kImageEndingWidth = 64;
inline constexpr int kImageEndingHeight = 48;

inline QByteArray imageEndingEncoded(const char* format, bool progressive = false)
{
    QImage image(kImageEndingWidth, kImageEndingHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
    return encoded(image, format, -1, progressive);
}

inline std::vector<ImageEndingCase> imageEndingCases()
{
    const QByteArray png = imageEndingEncoded("png");
    const QByteArray jpeg = imageEndingEncoded("jpeg");
    const QByteArray progressive = imageEndingEncoded("jpeg", true);
    // What phones append after a photo's end marker: another picture and a tag of their own.
    const QByteArray vendorTrailer = imageEndingEncoded("jpeg").left(600) + QByteArray("SEFT\0\0\0\x10", 8);
    // A thumbnail inside an APP1 segment carries an end marker of its own, which ends nothing.
    const QByteArray thumbnail = QByteArray("\xff\xd8\xff\xd9", 4);
    QByteArray app1("\xff\xe1", 2);
    app1 += char(0);
    app1 += char(2 + 6 + thumbnail.size());
    app1 += QByteArray("Exif\0\0", 6) + thumbnail;
    const QByteArray withThumbnail = jpeg.left(2) + app1 + jpeg.mid(2);
    return {
        {"PNG", "shot.png", png, true},
        {"PNG followed by zeros", "zeros.png", png + QByteArray(64, '\0'), true},
        {"PNG followed by a newline", "newline.png", png + "\n", true},
        {"PNG cut inside its last chunk", "cut-end.png", png.left(png.size() - 5), false},
        {"PNG cut inside its image data", "cut-data.png", png.left(png.size() / 2), false},
        {"JPEG", "shot.jpg", jpeg, true},
        {"JPEG with a vendor trailer", "trailer.jpg", jpeg + vendorTrailer, true},
        {"JPEG followed by zeros", "zeros.jpg", jpeg + QByteArray(64, '\0'), true},
        {"JPEG followed by a newline", "newline.jpg", jpeg + "\n", true},
        {"JPEG cut inside its end marker", "cut-end.jpg", jpeg.left(jpeg.size() - 1), false},
        {"JPEG cut inside its image data", "cut-data.jpg", jpeg.left(jpeg.size() * 2 / 3), false},
        {"JPEG with a thumbnail, cut inside its image data", "cut-thumb.jpg",
         withThumbnail.left(withThumbnail.size() * 2 / 3), false},
        {"progressive JPEG", "progressive.jpg", progressive, true},
        {"progressive JPEG cut before its last scan", "cut-scan.jpg",
         progressive.left(progressive.lastIndexOf(QByteArray("\xff\xda", 2))), false},
    };
}

} // namespace quillfern::testing
