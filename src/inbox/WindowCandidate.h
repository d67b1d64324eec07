#pragma once

#include "imaging/WindowShadow.h"

#include <QRectF>
#include <QUuid>

#include <cstddef>

namespace quillfern {

// A window the crop editor offers as a crop: one per window its scan found, numbered from 1 in the
// scan's order. Told apart by `id` (new for each scan); equal only when all four fields are, the
// frame compared exactly (QRectF's own == is fuzzy) and the margins field by field with their source.
struct WindowCandidate {
    QUuid id;
    int number = 0;
    QRectF rect; // the window's frame in image pixels
    WindowShadowMargin shadow;

    friend bool operator==(const WindowCandidate& a, const WindowCandidate& b)
    {
        return a.id == b.id && a.number == b.number && a.rect.x() == b.rect.x() && a.rect.y() == b.rect.y()
            && a.rect.width() == b.rect.width() && a.rect.height() == b.rect.height() && a.shadow == b.shadow;
    }
};

std::size_t qHash(const WindowCandidate& candidate, std::size_t seed = 0) noexcept;

// The outcome of the crop editor's window scan; no value at all means no scan was made.
enum class WindowDetection { noneFound, found };

} // namespace quillfern
