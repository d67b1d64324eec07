/*
 * Hashes MeasuredImage keys for the pixel-size cache and measures sizes, skipping files whose
 * contents live only with a cloud provider.
 */
#include "popup/MeasuredImage.h"

#include <QHashFunctions>

namespace quillfern {

std::size_t qHash(const MeasuredImage& image, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, image.url);
    // The presence flag is mixed in before the identity, matching operator==, which compares both
    // fields.
    seed = combine(seed, image.identity.has_value());
    if (image.identity)
        seed = combine(seed, *image.identity);
    return seed;
}

std::optional<QSize> measuredPixelSize(const QUrl& url, const DatalessTest& isDataless,
                                       const PixelSizeReader& readPixelSize)
{
    if (isDataless && isDataless(url))
        return std::nullopt;
    return readPixelSize(url);
}

std::optional<QSize> previewPixelSize(PixelSizeCache& cache, const MeasuredImage& image, const DatalessTest& isDataless,
                                      const PixelSizeReader& readPixelSize)
{
    if (const QSize* cached = cache.find(image))
        return *cached;
    const std::optional<QSize> size = measuredPixelSize(image.url, isDataless, readPixelSize);
    // Only sizes that were read are kept; at 33 entries this insert first empties the whole cache.
    if (size)
        cache.insert(image, *size);
    return size;
}

} // namespace quillfern
