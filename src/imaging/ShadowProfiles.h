#pragma once

// The profiles of the shadow measurement, made for many sides at once. Not for use outside it.

#include "imaging/WindowDetector.h"
#include "imaging/WindowShadow.h"

#include <QRect>

#include <optional>
#include <vector>

namespace quillfern::WindowShadow {

// Where the sampled lines of a side lie along it and how they are thinned: `lines` positions
// start, start + step, ... (fewer than start + count).
struct Sampling {
    int start = 0;
    int count = 0;
    int step = 1;
    int lines = 0;

    // None when the side is too short to sample (fewer than 24 positions).
    static std::optional<Sampling> of(Side side, const QRect& frame);
};

// Whether every pixel of the side's profile down to `depth` lies inside a width by height image.
bool profileFits(Side side, const QRect& frame, const Sampling& sampling, int depth, int width, int height);

// One side's profile, to be extended from the entries it holds to `depth` entries.
struct ProfileRequest {
    Side side = Side::left;
    QRect frame;
    Sampling sampling;
    int depth = 0;
    std::vector<double>* entries = nullptr;
};

// Extends every request's profile; each must fit (profileFits). Entry k of a profile depends only
// on the image line k pixels beyond the side and on the sampled positions along it, and sides of a
// scan share those lines: the sides of a grid of frames lie on a few dozen lines, and the profiles
// of neighbouring sides reach over the same image columns and rows. So the work is done line by
// line: a line read by many profiles gets running histograms, from which each profile's entry is a
// difference; a line read by few is counted directly.
void extendProfiles(const WindowDetector::GrayBitmap& gray, const std::vector<ProfileRequest>& requests);

} // namespace quillfern::WindowShadow
