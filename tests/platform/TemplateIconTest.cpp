#include "platform/TemplateIcon.h"
#include "platform/TemplateIconView.h"

#include <QDir>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace quillfern {
namespace {

// The number of clearly drawn pixels, or -1 when one of them is not `color`. Edges are partly
// transparent, and their colour, taken back out of the premultiplied form, may be off by a little.
int opaquePixelsIn(const QImage& picture, const QColor& color)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 96)
                continue;
            const int slack = qAlpha(pixel) == 255 ? 0 : 3;
            if (std::abs(qRed(pixel) - color.red()) > slack || std::abs(qGreen(pixel) - color.green()) > slack
                || std::abs(qBlue(pixel) - color.blue()) > slack)
                return -1;
            ++drawn;
        }
    }
    return drawn;
}

QPalette paletteWith(QPalette::ColorRole role, const QColor& active, const QColor& disabled)
{
    QPalette palette;
    palette.setColor(QPalette::Active, role, active);
    palette.setColor(QPalette::Inactive, role, active);
    palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

TEST(TemplateIcon, EveryBundledIconTakesTheColourGiven)
{
    const QStringList icons = QDir(QStringLiteral(":/icons")).entryList({ QStringLiteral("*.svg") });
    ASSERT_FALSE(icons.isEmpty());
    for (const QString& file : icons) {
        const QString name = file.chopped(4);
        SCOPED_TRACE(name.toStdString());
        for (const QColor& color : { QColor(20, 20, 20), QColor(240, 240, 240), QColor(0, 120, 215) }) {
            const QPixmap pixmap = TemplateIcon::pixmap(name, QSize(16, 16), 2.0, color);
            EXPECT_EQ(pixmap.size(), QSize(32, 32));
            EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
            EXPECT_GT(opaquePixelsIn(pixmap.toImage(), color), 0);
        }
    }
    EXPECT_TRUE(TemplateIcon::pixmap(QStringLiteral("no-such-icon"), QSize(16, 16), 1.0, Qt::black).isNull());
    EXPECT_TRUE(TemplateIcon::pixmap(QStringLiteral("analyze-again"), QSize(0, 16), 1.0, Qt::black).isNull());
}

TEST(TemplateIcon, AnIconFollowsItsOwnersPaletteWhenPainted)
{
    auto owner = std::make_unique<QWidget>();
    const QIcon icon = TemplateIcon::icon(QStringLiteral("analyze-again"), owner.get());
    const auto drawnIn = [&](const QColor& color, QIcon::Mode mode = QIcon::Normal) {
        return opaquePixelsIn(icon.pixmap(QSize(24, 24), mode).toImage(), color) > 0;
    };
    owner->setPalette(paletteWith(QPalette::ButtonText, QColor(30, 30, 30), QColor(150, 150, 150)));
    EXPECT_TRUE(drawnIn(QColor(30, 30, 30)));
    EXPECT_TRUE(drawnIn(QColor(150, 150, 150), QIcon::Disabled));
    // The same icon, after the palette changed: nothing was rebuilt.
    owner->setPalette(paletteWith(QPalette::ButtonText, QColor(235, 235, 235), QColor(90, 90, 90)));
    EXPECT_TRUE(drawnIn(QColor(235, 235, 235)));
    EXPECT_TRUE(drawnIn(QColor(90, 90, 90), QIcon::Disabled));
    owner.reset();
    EXPECT_TRUE(drawnIn(QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText)));
}

TEST(TemplateIconView, PaintsInARoleOfItsPalette)
{
    TemplateIconView view(QStringLiteral("analysis-info"), 14, QPalette::PlaceholderText);
    EXPECT_EQ(view.size(), QSize(14, 14));
    for (const QColor& color : { QColor(110, 110, 110), QColor(200, 200, 200) }) {
        view.setPalette(paletteWith(QPalette::PlaceholderText, color, color));
        EXPECT_GT(opaquePixelsIn(view.grab().toImage(), color), 0);
    }
}

} // namespace
} // namespace quillfern
