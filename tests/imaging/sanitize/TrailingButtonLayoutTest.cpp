/*
 * Tests TrailingButtonLayout, which puts a word-wrapped label and a button side by side, with the
 * button at the trailing edge, or stacks the button below the text when the width is too small.
 * Row builds both widgets with an 8-pixel gap and an optional first-line offset. layOut sizes the
 * layout to heightForWidth so that geometries can be read back. The tests cover the switch between
 * the two arrangements, vertical alignment beside the button, and deleting a managed widget first.
 */
#include "imaging/TrailingButtonLayout.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// A word-wrapped text and a button in a widget laid out at a given width.
struct Row {
    explicit Row(int firstLineOffset = 0)
    {
        text = new QLabel(QStringLiteral("A note of several words that wraps when it must"));
        text->setWordWrap(true);
        button = new QPushButton(QStringLiteral("Try Again"));
        // 8 is the gap between text and button in both arrangements; firstLineOffset lowers the
        // text below the button's top when they sit side by side.
        layout = new TrailingButtonLayout(&widget, text, button, 8, firstLineOffset);
    }

    // Gives the layout exactly the height it asks for at this width, as a parent would.
    void layOut(int width) { layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width))); }

    QWidget widget;
    QLabel* text;
    QPushButton* button;
    TrailingButtonLayout* layout;
};

TEST(TrailingButtonLayout, TheButtonStandsBesideTheTextOrBelowIt)
{
    Row row;
    const int buttonWidth = row.button->sizeHint().width();

    row.layOut(600);
    EXPECT_TRUE(row.layout->besideAt(600));
    EXPECT_EQ(row.button->geometry().right(), 599) << "at the trailing edge";
    EXPECT_EQ(row.text->width(), 600 - 8 - buttonWidth);

    // Too narrow for the longest word beside the button: below it, the text at full width.
    const int narrow = buttonWidth + 8 + row.text->minimumSizeHint().width() - 1;
    // narrow is one pixel short of button plus gap plus the label's minimum width, so the layout
    // must stack.
    row.layOut(narrow);
    EXPECT_FALSE(row.layout->besideAt(narrow));
    EXPECT_EQ(row.text->width(), narrow);
    EXPECT_EQ(row.button->y(), row.text->geometry().bottom() + 1 + 8);
    EXPECT_EQ(row.layout->heightForWidth(narrow), row.button->geometry().bottom() + 1);
}

TEST(TrailingButtonLayout, SideBySideTheTextIsCentredOrSetOnItsFirstLine)
{
    Row centred;
    centred.layOut(600);
    EXPECT_EQ(centred.text->geometry().center().y(), centred.button->geometry().center().y());

    // With offset 5, the button sits at the top and the text starts 5 pixels lower instead of
    // being centred.
    Row firstLine(5);
    firstLine.layOut(600);
    EXPECT_EQ(firstLine.button->y(), 0);
    EXPECT_EQ(firstLine.text->y(), 5);
}

TEST(TrailingButtonLayout, AWidgetDeletedFirstLeavesTheLayoutWhole)
{
    Row row;
    // Deleting the button leaves a single item; the text then takes the full width.
    delete row.button;
    EXPECT_EQ(row.layout->count(), 1);
    EXPECT_TRUE(row.layout->besideAt(100));
    row.layOut(300);
    EXPECT_EQ(row.text->width(), 300);
    delete row.text;
    EXPECT_EQ(row.layout->count(), 0);
    EXPECT_EQ(row.layout->itemAt(0), nullptr);
    // Laying out with no items left must still work.
    row.layOut(300);
}

} // namespace
} // namespace quillfern
