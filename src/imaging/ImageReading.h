#pragma once

#include "platform/RegularFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

namespace quillfern {

// A screenshot file opened for decoding: a regular file (a FIFO or device under the name is
// refused without waiting), read through that one descriptor by Qt's reader, which turns the image
// upright by the file's orientation unless asked not to.
struct OpenImageFile {
    QString path;
    RegularFile file;
    QFile device;
    QImageReader reader;
};

// None when the path does not name a readable regular file. Symbolic links are followed.
std::unique_ptr<OpenImageFile> openImageFile(const QString& path, bool upright = true);

// The one decode path of the image code: a complete file (its end marker present, bytes after it
// allowed) within the allocation limit, decoded once. `scaledSize` is in the file's stored
// orientation. None for anything else; a file over the limit is logged with its size and the limit.
// A stop request gives none: a scaled PNG decode ends between its rows, any other decode is not
// begun once the stop has come.
std::optional<QImage> readCompleteImage(OpenImageFile& image, std::optional<QSize> scaledSize = std::nullopt,
                                        std::stop_token stop = {});

} // namespace quillfern
