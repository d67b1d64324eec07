#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

// Downscaled previews of screenshots, decoded off the main thread and kept in one process-wide
// cache of at most 256 MiB of pixels.
namespace quillfern::ThumbnailLoader {

// One decoded image as the cache holds it.
class Box {
public:
    explicit Box(QImage decoded) : image(std::move(decoded)) {}
    QImage image;
};

// What a load gives.
struct Outcome {
    enum class Kind { image, notDownloaded, unreadable };
    Kind kind = Kind::unreadable;
    QImage image; // set for Kind::image only

    static Outcome decoded(QImage image) { return Outcome{Kind::image, std::move(image)}; }
    static Outcome notDownloaded() { return Outcome{Kind::notDownloaded, {}}; }
    static Outcome unreadable() { return Outcome{Kind::unreadable, {}}; }
};

// Whether a file's contents live only elsewhere (a cloud provider has evicted them). An empty probe
// means the live one (isDatalessFile), which answers false on Linux; tests inject their own.
using DatalessProbe = std::function<bool(const QUrl&)>;

// The cache's total cost limit in bytes of pixels (bytes per line times height).
inline constexpr qsizetype kCacheCostLimit = 268435456;

// Loads the file upright with its larger side at most `maxPixelSize` (at least 1) pixels, never
// upscaled. Blocks while it decodes: call it off the main thread. A stop request before the decode
// gives unreadable without reading; one during a PNG decode ends it between rows and gives
// unreadable, caching nothing (other formats decode to the end and are cached). At most four loads
// decode at once, bounding their memory (DecodeSlots): a stopped load leaves its wait for a turn at
// once, and the newest waiting load goes first.
Outcome load(const QUrl& fileUrl, int maxPixelSize, std::stop_token stop = {}, const DatalessProbe& isDataless = {});

// The file's pixel width and height as shown upright, read from its header; none when the file
// is not a readable image.
std::optional<QSize> pixelSize(const QUrl& fileUrl);

// Empties the cache (benchmarks and tests).
void clearCache();

// How many decodes load() has started in this process (tests count them).
quint64 decodeCount();

} // namespace quillfern::ThumbnailLoader
