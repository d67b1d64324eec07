#include "platform/StandardIconStyle.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

qint64 extensionIconOf(const QMenuBar& bar)
{
    const auto* button = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    return button ? button->icon().cacheKey() : 0;
}

qint64 clearButtonIconOf(const QLineEdit& field)
{
    const auto* clear = field.findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    return clear ? clear->icon().cacheKey() : 0;
}

TEST(StandardIconStyleTest, EachStandardIconIsMadeOnceAndSharedByEveryWidgetThatShowsIt)
{
    StandardIconStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    const QIcon first = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).cacheKey(), first.cacheKey());
    EXPECT_NE(style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).cacheKey(), first.cacheKey());

    // Right to left, the overflow arrow points the other way: an icon of its own.
    QWidget rightToLeft;
    rightToLeft.setLayoutDirection(Qt::RightToLeft);
    EXPECT_NE(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &rightToLeft).cacheKey(),
              first.cacheKey());

    // Installed as the application's style, once: each window's menu bar shows the same picture.
    const QString before = QApplication::style()->name();
    StandardIconStyle::install();
    QStyle* installed = QApplication::style();
    ASSERT_TRUE(qobject_cast<StandardIconStyle*>(installed));
    StandardIconStyle::install();
    EXPECT_EQ(QApplication::style(), installed);
    QMenuBar one;
    QMenuBar two;
    EXPECT_NE(extensionIconOf(one), 0);
    EXPECT_EQ(extensionIconOf(one), extensionIconOf(two));
    // A search field's clear button is asked for with a style option: made once as well, and once
    // more for a field that runs right to left.
    QLineEdit search;
    QLineEdit another;
    QLineEdit mirrored;
    mirrored.setLayoutDirection(Qt::RightToLeft);
    for (QLineEdit* field : {&search, &another, &mirrored})
        field->setClearButtonEnabled(true);
    EXPECT_NE(clearButtonIconOf(search), 0);
    EXPECT_EQ(clearButtonIconOf(search), clearButtonIconOf(another));
    EXPECT_NE(clearButtonIconOf(mirrored), clearButtonIconOf(search));
    // The tests after this one see the style they always had.
    QApplication::setStyle(QStyleFactory::create(before));
}

} // namespace
} // namespace quillfern
