#include "imaging/ShadowProfiles.h"
#include "imaging/WindowShadow.h"
#include "support/DetectorFixtures.h"
#include "support/ReferenceWindowDetector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <vector>

using namespace quillfern;
using namespace quillfern::WindowShadow;

namespace {

// Noise on the left (every gray level), flat bands with sparse marks in the middle (a few levels, as
// around text), a slow gradient on the right: alphabets small and large, blocks uniform and not.
WindowDetector::GrayBitmap mixedBitmap(int width, int height)
{
    WindowDetector::GrayBitmap g = fixtures::uniformBitmap(width, height, 0);
    std::uint32_t state = 12345;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t v = 0;
            if (x < width / 3)
                v = std::uint8_t(next() & 0xff);
            else if (x < 2 * width / 3)
                v = (y / 40) % 2 == 0 ? 250 : ((next() % 23 == 0) ? std::uint8_t(40 + next() % 5) : 200);
            else
                v = std::uint8_t((x + y / 7) % 256);
            fixtures::set(g, x, y, v);
        }
    }
    return g;
}

// Frames whose sides share image lines (and so reach over the same columns and rows), long
// enough for thinned sampling (steps 2 and 3), with starts that fall on the same sampled rows of a
// step, so that lines read by many sides share running histograms; plus a frame of its own.
std::vector<QRect> sharingFrames()
{
    std::vector<QRect> frames;
    for (int x : { 90, 104 })
        for (int w : { 150, 430 })
            for (int y : { 70, 72, 73, 74, 76 })
                for (int h : { 300, 1300, 1830 })
                    frames.emplace_back(x, y, w, h);
    frames.emplace_back(320, 400, 200, 260);
    return frames;
}

TEST(ShadowProfilesTest, sidesSharingImageLinesGetTheProfilesOfTheirOwn)
{
    const WindowDetector::GrayBitmap g = mixedBitmap(640, 1950);
    // The same side may be asked for twice; each request gets its own profile.
    std::list<std::vector<double>> profiles;
    std::vector<ProfileRequest> requests;
    for (const QRect& f : sharingFrames()) {
        for (Side side : kSides) {
            const auto sampling = Sampling::of(side, f);
            const int depth = 48;
            ASSERT_TRUE(sampling);
            if (!profileFits(side, f, *sampling, depth, g.width, g.height))
                continue;
            requests.push_back({ side, f, *sampling, depth, &profiles.emplace_back() });
        }
    }
    ASSERT_GT(requests.size(), 60u);
    extendProfiles(g, requests);
    for (const ProfileRequest& r : requests) {
        SCOPED_TRACE(::testing::Message() << "side " << int(r.side) << " of " << r.frame.x() << "," << r.frame.y() << " "
                                          << r.frame.width() << "x" << r.frame.height());
        const auto expected = reference::profile(r.side, r.frame, g, r.depth);
        ASSERT_TRUE(expected);
        EXPECT_EQ(*r.entries, *expected);
    }

    // Deeper, from where they stopped, as the second pass of a reading asks.
    for (ProfileRequest& r : requests)
        r.depth = std::min(96, r.side == Side::left ? r.frame.x() : r.side == Side::top ? r.frame.y() : 96);
    std::erase_if(requests, [&](const ProfileRequest& r) {
        return !profileFits(r.side, r.frame, r.sampling, r.depth, g.width, g.height);
    });
    extendProfiles(g, requests);
    for (const ProfileRequest& r : requests)
        EXPECT_EQ(*r.entries, *reference::profile(r.side, r.frame, g, r.depth));
}

TEST(ShadowProfilesTest, marginsOfManyFramesEqualTheReference)
{
    const WindowDetector::GrayBitmap g = mixedBitmap(640, 1950);
    std::vector<QRectF> frames;
    for (const QRect& f : sharingFrames())
        frames.emplace_back(f);
    for (std::optional<double> scale : { std::optional<double>(), std::optional<double>(2.0) }) {
        const std::vector<WindowShadowMargin> measured = margins(frames, &g, scale);
        ASSERT_EQ(measured.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(measured[i], reference::margin(frames[i], g, scale)) << i;
    }
}

} // namespace
