/*
 * Checks the two row layouts' arithmetic with blocks whose size hints are exact:
 * AdaptiveActionRowLayout shares a row in equal cells or keeps a leading and a trailing button
 * apart, and stacks its buttons when the width is below its hint, reporting the taller height
 * through heightForWidth; TrustedHeightRowLayout shares the width in equal columns and never grows
 * taller. layOut sizes the host to the height the layout asks for at a width, then forces the
 * geometry so the blocks' frames can be read at once.
 */
#include "popup/RowLayout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

using Distribution = AdaptiveActionRow::Distribution;

// A widget of a given natural size that can be made any size, so that the row's numbers are exact.
class Block final : public QWidget {
public:
    Block(QWidget* parent, QSize hint) : QWidget(parent), hint_(hint) {}
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

QWidget* block(QWidget* parent, int width, int height)
{
    return new Block(parent, QSize(width, height));
}

// Lays the host out at a width, with the height the layout asks for it.
void layOut(QWidget& host, int width)
{
    // The height comes from heightForWidth, so a stacked row gets the height its stacking needs.
    host.resize(width, host.heightForWidth(width));
    host.layout()->activate();
    host.layout()->setGeometry(host.rect());
}

std::vector<QRect> geometries(const std::vector<QWidget*>& widgets)
{
    std::vector<QRect> result;
    for (const QWidget* widget : widgets)
        result.push_back(widget->geometry());
    return result;
}

} // namespace

TEST(RowLayout, AdaptiveRowTilesWholePixelCellsAndStacksWhenNarrow)
{
    QWidget host;
    auto* layout = new AdaptiveActionRowLayout(AdaptiveActionRow{Distribution::equalWidths, 8, 0}, &host);
    const std::vector<QWidget*> buttons{block(&host, 80, 28), block(&host, 100, 28), block(&host, 90, 28)};
    for (QWidget* button : buttons)
        layout->addWidget(button);

    // Equal widths use the widest hint: 3 × 100 + 2 × 8 = 316; the minimum is one cell of the
    // widest, 100.
    EXPECT_EQ(layout->sizeHint(), QSize(316, 28));
    EXPECT_EQ(layout->minimumSize(), QSize(100, 28));
    EXPECT_TRUE(host.hasHeightForWidth());

    struct Case {
        int width;
        int height;
        std::vector<QRect> frames;
    };
    const Case cases[] = {
        // 101.33-point cells: edges rounded, so the gaps stay 8 and the last cell ends at 320.
        {320, 28, {QRect(0, 0, 101, 28), QRect(109, 0, 102, 28), QRect(219, 0, 101, 28)}},
        {316, 28, {QRect(0, 0, 100, 28), QRect(108, 0, 100, 28), QRect(216, 0, 100, 28)}},
        {315, 100, {QRect(0, 0, 315, 28), QRect(0, 36, 315, 28), QRect(0, 72, 315, 28)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.heightForWidth(c.width), c.height) << c.width;
        layOut(host, c.width);
        EXPECT_EQ(geometries(buttons), c.frames) << c.width;
    }

    // A hidden button takes no place.
    buttons[1]->hide();
    // With the 100-wide block hidden, the widest is 90: 2 × 90 + 8 = 188; at 300 each cell is (300
    // − 8) / 2 = 146.
    EXPECT_EQ(layout->sizeHint(), QSize(188, 28));
    layOut(host, 300);
    EXPECT_EQ(buttons[0]->geometry(), QRect(0, 0, 146, 28));
    EXPECT_EQ(buttons[2]->geometry(), QRect(154, 0, 146, 28));
}

TEST(RowLayout, AdaptiveRowRespectsMarginsAndKeepsTheTrailingButtonTrailing)
{
    QWidget host;
    auto* layout = new AdaptiveActionRowLayout(AdaptiveActionRow{Distribution::leadingAndTrailing, 8, 24}, &host);
    layout->setContentsMargins(10, 4, 6, 2);
    QWidget* lead = block(&host, 100, 28);
    QWidget* trail = block(&host, 60, 28);
    layout->addWidget(lead);
    layout->addWidget(trail);

    // 100 + 24 + 60 = 184 wide plus margins 10 + 6; height 28 plus margins 4 + 2.
    EXPECT_EQ(layout->sizeHint(), QSize(184 + 16, 28 + 6));
    EXPECT_EQ(host.heightForWidth(316), 34);
    layOut(host, 316);
    EXPECT_EQ(lead->geometry(), QRect(10, 4, 100, 28));
    // The trailing block ends at the right margin: 316 − 6 − 60 = 250.
    EXPECT_EQ(trail->geometry(), QRect(250, 4, 60, 28));

    // 150 inside the margins: stacked, the trailing button right-aligned.
    EXPECT_EQ(host.heightForWidth(166), 28 + 8 + 28 + 6);
    layOut(host, 166);
    EXPECT_EQ(lead->geometry(), QRect(10, 4, 100, 28));
    // Stacked below the lead at 4 + 28 + 8 = 40, the trailing block still right-aligned at 166 − 6
    // − 60 = 100.
    EXPECT_EQ(trail->geometry(), QRect(100, 40, 60, 28));
}

TEST(RowLayout, ParentLayoutGrowsWhenTheRowStacks)
{
    QWidget card;
    auto* column = new QVBoxLayout(&card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Title"), &card);
    title->setFixedHeight(20);
    column->addWidget(title);
    auto* rowWidget = new QWidget(&card);
    auto* row = new AdaptiveActionRowLayout(AdaptiveActionRow{Distribution::equalWidths, 8, 0}, rowWidget);
    for (const char* text : {"Temporary", "Keep", "Copy"})
        row->addWidget(new QPushButton(QString::fromLatin1(text), rowWidget));
    column->addWidget(rowWidget);

    const int oneLine = row->sizeHint().height();
    const int wide = card.heightForWidth(row->sizeHint().width() + 40);
    const int narrow = card.heightForWidth(row->minimumSize().width());
    EXPECT_EQ(wide, 20 + oneLine);
    // Stacked at its minimum width, the row is three lines plus two gaps of 8, and the column's
    // height grows by that much under the 20-high title.
    EXPECT_EQ(narrow, 20 + 3 * oneLine + 16);
}

TEST(RowLayout, TrustedHeightRowSharesTheWidthInEqualColumns)
{
    QWidget host;
    auto* layout = new TrustedHeightRowLayout(TrustedHeightRow{8}, &host);
    QWidget* first = block(&host, 90, 28);
    QWidget* second = block(&host, 70, 40);
    layout->addWidget(first);
    layout->addWidget(second);

    // Both columns take the widest hint, 2 × 90 + 8 = 188; the height stays 28 though the second
    // block asks for 40, and at 120 wide it still does not stack.
    EXPECT_EQ(layout->sizeHint(), QSize(188, 28));
    EXPECT_EQ(layout->minimumSize(), QSize(90, 28));
    EXPECT_EQ(host.heightForWidth(120), 28);
    layOut(host, 301);
    // 146.5-point columns: the first ends at 147, the second starts at 155 and ends at 301.
    EXPECT_EQ(first->geometry(), QRect(0, 0, 147, 28));
    EXPECT_EQ(second->geometry(), QRect(155, 0, 146, 28));
}
