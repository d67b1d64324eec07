#pragma once

#include <QString>

#include <cstdint>

namespace quillfern {

// The most memory one image decode may allocate. Qt's default (128 MB) refuses real captures of
// large or several displays; this still refuses a decompression bomb before allocating.
inline constexpr int kImageAllocationLimitMiB = 1024;
inline constexpr std::int64_t kImageAllocationLimitBytes = std::int64_t(kImageAllocationLimitMiB) * 1024 * 1024;

// Applies kImageAllocationLimitMiB to every QImageReader in the process. Program, test and
// benchmark mains call it once at start.
void applyImageAllocationLimit();

// Whether the file ends the way a complete image of its kind must: a PNG with its IEND chunk, a
// JPEG with FF D9. Qt decodes a truncated JPEG "successfully" with grey fill, so a decode alone
// cannot tell. Formats without a fixed end marker answer true. Reads only the file's head and tail.
bool hasCompleteImageEnding(const QString& path);

} // namespace quillfern
