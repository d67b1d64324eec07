#pragma once

#include "popup/FlushingCache.h"
#include "records/FileIdentity.h"

#include <QSize>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <optional>

namespace quillfern {

// A screenshot file as the popup measures it: its URL and identity. A file replaced in place
// under the same URL gets another identity, so it is measured again.
struct MeasuredImage {
    QUrl url;
    std::optional<FileIdentity> identity;

    friend bool operator==(const MeasuredImage&, const MeasuredImage&) = default;
};

std::size_t qHash(const MeasuredImage& image, std::size_t seed = 0) noexcept;

} // namespace quillfern

template <>
struct std::hash<quillfern::MeasuredImage> {
    std::size_t operator()(const quillfern::MeasuredImage& image) const noexcept { return quillfern::qHash(image); }
};

namespace quillfern {

// Upright pixel sizes of the popup's screenshots. Reading one opens the file's header, so sizes
// are kept; a few dozen files is more than a run of popups shows.
inline constexpr std::size_t kPixelSizeCacheLimit = 33;
using PixelSizeCache = FlushingCache<MeasuredImage, QSize>;

// Whether a file's contents are held only by a cloud provider (the live one is isDatalessFile; an
// empty test counts no file as evicted), and the upright pixel size read from a file's header, none
// when it is not a readable image (the live one is ThumbnailLoader::pixelSize).
using DatalessTest = std::function<bool(const QUrl&)>;
using PixelSizeReader = std::function<std::optional<QSize>(const QUrl&)>;

// The screenshot's upright pixel size as its file gives it: none for an evicted file, which is not
// opened (that would download it), or one that is not a readable image. It reads the file: on a
// worker.
std::optional<QSize> measuredPixelSize(const QUrl& url, const DatalessTest& isDataless,
                                       const PixelSizeReader& readPixelSize);

// The screenshot's upright pixel size: from the cache, else read and kept. An evicted file is not
// opened (that would download it) and gives none; a size that cannot be read gives none. Neither
// is kept, so both are asked again on the next update.
std::optional<QSize> previewPixelSize(PixelSizeCache& cache, const MeasuredImage& image, const DatalessTest& isDataless,
                                      const PixelSizeReader& readPixelSize);

} // namespace quillfern
