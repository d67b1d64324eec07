/*
 * Gives gtest readable printouts of the window detector's values through PrintTo overloads placed
 * in each value's own namespace, where gtest finds them by argument-dependent lookup. A failed
 * expectation then shows frames, shadow margins and flags instead of raw bytes. The shared
 * printFrame writes a rectangle as (x, y, width, height), and the DetectedWindow printer reuses
 * both it and the shadow margin's printer.
 */
#pragma once

#include "imaging/ImageOperationsWindows.h"
#include "imaging/WindowDetector.h"
#include "imaging/WindowShadow.h"

#include <ostream>

// Readable failure messages for the window detector's values.
namespace quillfern {

// Returns "?" for a value outside the three named sources, as a cast could produce, since the
// switch has no default.
inline const char* sourceName(WindowShadowMargin::Source source)
{
    switch (source) {
    case WindowShadowMargin::Source::measured:
        return "measured";
    case WindowShadowMargin::Source::estimated:
        return "estimated";
    case WindowShadowMargin::Source::none:
        return "none";
    }
    return "?";
}

inline void PrintTo(const WindowShadowMargin& m, std::ostream* os)
{
    *os << "{" << m.left << ", " << m.top << ", " << m.right << ", " << m.bottom << ", " << sourceName(m.source) << "}";
}

namespace WindowShadow {
inline void PrintTo(const SideReading& r, std::ostream* os)
{
    switch (r.kind) {
    case SideReading::Kind::shadow:
        *os << "shadow(" << r.extent << (r.clipped ? ", clipped)" : ")");
        break;
    case SideReading::Kind::clear:
        *os << "clear";
        break;
    case SideReading::Kind::unreadable:
        *os << "unreadable";
        break;
    }
}
} // namespace WindowShadow

namespace WindowDetector {
inline void printFrame(const QRectF& f, std::ostream* os)
{
    *os << "(" << f.x() << ", " << f.y() << ", " << f.width() << ", " << f.height() << ")";
}

// Each set flag adds one word after the frame, so a detection with buttons and full drawing prints
// as, for example, (10, 20, 300, 200) buttons full, and one with no flags prints its frame alone.
inline void PrintTo(const Detection& d, std::ostream* os)
{
    printFrame(d.frame, os);
    *os << (d.hasTitleBarButtons ? " buttons" : "") << (d.isFullyDrawn ? " full" : "") << (d.isCovered ? " covered" : "")
        << (d.isEnclosed ? " enclosed" : "");
}

inline void PrintTo(const Candidate& c, std::ostream* os)
{
    printFrame(c.frame, os);
    *os << " [" << c.support[0] << ", " << c.support[1] << ", " << c.support[2] << ", " << c.support[3] << "]";
}
} // namespace WindowDetector

namespace ImageOperations {
inline void PrintTo(const DetectedWindow& w, std::ostream* os)
{
    WindowDetector::printFrame(w.frame, os);
    *os << " ";
    quillfern::PrintTo(w.shadow, os);
    *os << (w.hasTitleBarButtons ? " buttons" : "") << (w.isFullyDrawn ? " full" : "") << (w.isCovered ? " covered" : "")
        << (w.isEnclosed ? " enclosed" : "");
}
} // namespace ImageOperations

} // namespace quillfern
