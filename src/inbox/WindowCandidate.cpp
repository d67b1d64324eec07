/*
 * Combines every field that operator== compares, the frame's four coordinates one by one, so equal
 * candidates hash alike.
 */
#include "inbox/WindowCandidate.h"

#include <QHashFunctions>

namespace quillfern {

std::size_t qHash(const WindowCandidate& candidate, std::size_t seed) noexcept
{
    return qHashMulti(seed, candidate.id, candidate.number, candidate.rect.x(), candidate.rect.y(), candidate.rect.width(),
                      candidate.rect.height(), candidate.shadow);
}

} // namespace quillfern
