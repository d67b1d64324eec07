/*
 * Checks FirstThatFits, which shows the first alternative whose preferred width fits its own width
 * and the last when none does. Block's height is a fixed area divided by its width, so it grows as
 * it narrows. The tests cover the choice at set widths, size hints taken from the alternative a
 * width would choose, a switch when the shown alternative's hint changes, and following a window
 * through a layout.
 */
#include "platform/FirstThatFits.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// An alternative with a chosen preferred width whose height grows as it is narrowed, like
// wrapped text.
class Block : public QWidget {
public:
    Block(int preferredWidth, int area)
        : preferredWidth_(preferredWidth)
        , area_(area)
    {
    }
    void setPreferredWidth(int width)
    {
        preferredWidth_ = width;
        // updateGeometry posts the layout request that lets FirstThatFits see the new hint and
        // choose again.
        updateGeometry();
    }
    QSize sizeHint() const override { return {preferredWidth_, area_ / preferredWidth_}; }
    QSize minimumSizeHint() const override { return {preferredWidth_ / 2, 10}; }
    bool hasHeightForWidth() const override { return true; }
    // max(1, width) keeps a zero width from dividing by zero.
    int heightForWidth(int width) const override { return area_ / std::max(1, width); }

private:
    int preferredWidth_;
    int area_;
};

struct Fixture {
    FirstThatFits fits;
    Block* row = new Block(300, 6000);
    Block* column = new Block(120, 12000);
    Fixture()
    {
        fits.addAlternative(row);
        fits.addAlternative(column);
    }
};

TEST(FirstThatFitsTest, TheFirstAlternativeThatFitsIsShownAndTheLastWhenNoneDoes)
{
    struct Case {
        int width;
        int shown;
    };
    // The row's preferred width of 300 is the threshold: 300 still shows it, 299 shows the column,
    // and at 50 the column shows though its own 120 does not fit either.
    for (const Case& c : {Case{400, 0}, Case{300, 0}, Case{299, 1}, Case{50, 1}}) {
        Fixture f;
        f.fits.resize(c.width, 100);
        f.fits.show();
        SCOPED_TRACE(c.width);
        EXPECT_EQ(f.fits.currentIndex(), c.shown);
        EXPECT_EQ(f.row->isVisibleTo(&f.fits), c.shown == 0);
        EXPECT_EQ(f.column->isVisibleTo(&f.fits), c.shown == 1);
        EXPECT_EQ(f.fits.currentAlternative()->geometry(), f.fits.rect());
    }
}

TEST(FirstThatFitsTest, SizesComeFromTheAlternativeTheWidthWouldChoose)
{
    Fixture f;
    // The row's hint: 300 wide, 6000 / 300 = 20 high.
    EXPECT_EQ(f.fits.sizeHint(), QSize(300, 20));
    // The column's minimum is the narrower, with the height it needs there.
    EXPECT_EQ(f.fits.minimumSizeHint(), QSize(60, 200));
    EXPECT_EQ(f.fits.heightForWidth(300), 20);
    // 200 is under the row's 300, so the column answers: 12000 / 200 = 60.
    EXPECT_EQ(f.fits.heightForWidth(200), 60);
}

TEST(FirstThatFitsTest, AShownAlternativeThatGrowsPastTheWidthGivesWayWithoutAResize)
{
    Fixture f;
    f.fits.resize(320, 100);
    f.fits.show();
    ASSERT_EQ(f.fits.currentIndex(), 0);
    std::vector<int> changed;
    QObject::connect(&f.fits, &FirstThatFits::currentIndexChanged, [&](int index) { changed.push_back(index); });

    // 340 no longer fits in 320, so the column takes over once the posted layout request is
    // delivered, and the change is signalled once.
    f.row->setPreferredWidth(340);
    QCoreApplication::sendPostedEvents(&f.fits, QEvent::LayoutRequest);

    EXPECT_EQ(f.fits.currentIndex(), 1);
    EXPECT_EQ(changed, std::vector<int>{1});
}

TEST(FirstThatFitsTest, InALayoutItFollowsTheWindowWidth)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* fits = new FirstThatFits;
    fits->addAlternative(new Block(300, 6000));
    fits->addAlternative(new Block(120, 12000));
    layout->addWidget(fits);
    window.resize(500, 300);
    window.show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fits->currentIndex(), 0);

    window.resize(200, 300);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fits->currentIndex(), 1);
}

} // namespace
} // namespace quillfern
