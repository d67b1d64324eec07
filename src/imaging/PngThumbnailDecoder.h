#pragma once

#include <QImage>
#include <QSize>

#include <optional>
#include <stop_token>

namespace quillfern {

class RegularFile;

// Decodes a non-interlaced PNG straight to a smaller size, row by row, averaging each output
// pixel's area of source pixels: neither the full image nor a second pass over it is ever held.
// None when the file is not such a PNG or is damaged (libpng's checks stay on); callers then fall
// back to the general reader. `targetSize` must not exceed the image's own size. A stop request
// ends the decode before its next output row and gives none.
std::optional<QImage> decodePngScaled(const RegularFile& file, QSize targetSize, std::stop_token stop = {});

} // namespace quillfern
