#include "platform/StandardIconStyle.h"

#include "support/Artifacts.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

qint64 extensionIconOf(const QMenuBar& bar)
{
    const auto* button = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    return button ? button->icon().cacheKey() : 0;
}

qint64 extensionIconOf(const QToolBar& bar)
{
    const auto* button = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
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
    // So is a toolbar's overflow button, asked for with an option by every toolbar made.
    QToolBar oneBar;
    QToolBar anotherBar;
    EXPECT_NE(extensionIconOf(oneBar), 0);
    EXPECT_EQ(extensionIconOf(oneBar), extensionIconOf(anotherBar));
    // The tests after this one see the style they always had.
    QApplication::setStyle(QStyleFactory::create(before));
}

// Over Fusion a window's toolbar is drawn from a narrow strip repeated across it: the same picture
// as Fusion's own at any width, the bar's edges and ends included, on one line of bars or on two.
TEST(StandardIconStyleTest, AWindowsToolbarLooksAsFusionDrawsIt)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    StandardIconStyle ours(QStyleFactory::create(QStringLiteral("fusion")));
    struct Case {
        const char* name;
        int width;
        bool twoLines;
    };
    const Case cases[] = {
        {"a narrow window", 40, false},
        {"a few strips and a part", 301, false},
        {"a window's width", 1200, false},
        {"two lines of bars", 921, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = [&c](QStyle* style) {
            QMainWindow window;
            QList<QToolBar*> bars{window.addToolBar(QStringLiteral("first"))};
            if (c.twoLines) {
                window.addToolBarBreak();
                bars.push_back(window.addToolBar(QStringLiteral("second")));
            }
            for (QToolBar* bar : bars) {
                bar->addAction(QStringLiteral("Crop"));
                bar->setStyle(style);
            }
            window.setCentralWidget(new QWidget(&window));
            window.resize(c.width, 200);
            window.show();
            return window.grab().toImage();
        };
        const QImage drawn = picture(&ours);
        EXPECT_FALSE(drawn.isNull());
        EXPECT_TRUE(drawn == picture(fusion.get()));
    }
}

// Over Fusion a vertical scroll bar's groove is drawn from a short one's ends and middle: the same
// picture as Fusion's own at any height and place of the slider, enabled or not, in a dark palette,
// and when the bar is drawn into a picture of twice its screen's pixels.
TEST(StandardIconStyleTest, AScrollBarLooksAsFusionDrawsIt)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    StandardIconStyle ours(QStyleFactory::create(QStringLiteral("fusion")));
    struct Case {
        const char* name;
        int height;
        int maximum;
        int value;
        bool enabled;
        qreal ratio;
        bool dark = false;
    };
    const Case cases[] = {
        {"just tall enough for the strip", 129, 1000, 500, true, 1},
        {"a piece of the middle left over", 301, 100000, 0, true, 1},
        {"a window's height, the slider at the end", 800, 100000, 100000, true, 1},
        {"a long slider over a short list", 800, 50, 25, true, 1},
        {"disabled", 640, 1000, 300, false, 1},
        {"into a picture of twice the pixels", 517, 100000, 40000, true, 2},
        {"a dark palette", 700, 100000, 20000, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = [&c](QStyle* style) {
            QScrollBar bar(Qt::Vertical);
            bar.setStyle(style);
            bar.setRange(0, c.maximum);
            bar.setPageStep(600);
            bar.setValue(c.value);
            bar.setEnabled(c.enabled);
            if (c.dark)
                bar.setPalette(QPalette(QColor(45, 45, 48)));
            bar.resize(bar.sizeHint().width(), c.height);
            QPixmap drawn(bar.size() * c.ratio);
            drawn.setDevicePixelRatio(c.ratio);
            drawn.fill(Qt::white);
            bar.render(&drawn);
            return drawn.toImage();
        };
        const QImage drawn = picture(&ours);
        EXPECT_FALSE(drawn.isNull());
        EXPECT_TRUE(drawn == picture(fusion.get()));
        testing::saveArtifact(drawn, QStringLiteral("platform"),
                              QStringLiteral("scroll-bar-%1").arg(&c - cases + 1));
    }
}

} // namespace
} // namespace quillfern
