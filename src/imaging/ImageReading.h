#pragma once

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <optional>

namespace quillfern {

// The one decode path of the image code: a complete file within the allocation limit, decoded
// once, upright (the reader must have setAutoTransform(true)). `scaledSize` is in the file's stored
// orientation. None for anything else; a file over the limit is logged with its size and the limit.
std::optional<QImage> readCompleteImage(QImageReader& reader, const QString& path,
                                        std::optional<QSize> scaledSize = std::nullopt);

} // namespace quillfern
