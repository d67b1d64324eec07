#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace quillfern {

class RegularFile;

// The most memory one image decode may allocate. Qt's default (128 MB) refuses real captures of
// large or several displays; this still refuses a decompression bomb before allocating.
inline constexpr int kImageAllocationLimitMiB = 1024;
inline constexpr std::int64_t kImageAllocationLimitBytes = std::int64_t(kImageAllocationLimitMiB) * 1024 * 1024;

// Applies kImageAllocationLimitMiB to every QImageReader in the process. Program, test and
// benchmark mains call it once at start.
void applyImageAllocationLimit();

// The bytes a full decode to `format` of an image of `size` takes; 4 a pixel when the format is
// not known. Over kImageAllocationLimitBytes, an image is not decoded.
std::int64_t decodedImageBytes(QSize size, QImage::Format format);

// Whether the file holds its format's end marker where a complete file has it, found by walking
// its structure from the start: for a PNG, the IEND chunk reached chunk by chunk; for a JPEG, the
// end-of-image marker after the last scan. Bytes after the marker are allowed (phones append
// trailers to JPEGs; a newline or zeros may follow a PNG). Qt decodes a truncated JPEG
// "successfully" with grey fill, so a decode alone cannot tell. Formats without a fixed end marker
// answer true. Reads the chunk headers of a PNG; a JPEG is read through once.
bool hasImageEndMarker(const RegularFile& file);

// Whether the file decodes completely as an image: its end marker is present, its full decode
// would stay within the allocation limit, and every row decodes. PNG and baseline JPEG are
// streamed row by row and no row is kept, so a small file claiming a huge image costs no more
// than one row; a progressive JPEG holds its coefficients, within the allocation limit; other
// formats are decoded by Qt. The answer depends on the file's bytes alone.
bool decodesCompletely(const RegularFile& file);

// The same test, telling a file that fails it from one that could not be tested now: out of
// descriptors or memory, which says nothing about the file and must not be remembered against it.
enum class DecodeCheck { complete, incomplete, untested };
DecodeCheck checkDecode(const RegularFile& file);

} // namespace quillfern
