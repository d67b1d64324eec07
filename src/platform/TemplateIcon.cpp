/*
 * Draws the bundled SVG icons as single-colour shapes. An icon engine keeps only the icon's name,
 * a guarded pointer to its owning widget and a palette role. On every paint or pixmap request it
 * asks pixmap() to render the SVG at the requested pixel size and fill the drawn pixels with the
 * colour it looks up at that moment. The engine holds no rendered pixmap, so a palette change
 * shows on the next draw.
 */
#include "platform/TemplateIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>

#include <cmath>

namespace quillfern::TemplateIcon {

namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

// Reads the owner's palette whenever the icon is drawn.
class TemplateIconEngine final : public QIconEngine {
public:
    TemplateIconEngine(const QString& name, const QWidget* owner, QPalette::ColorRole role)
        : m_name(name)
        , m_owner(owner)
        , m_role(role)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // pixmap() tags its result with this ratio, so drawing it at the rect's corner fills
        // rect.size() in logical units; a 16×16 rect at ratio 2 draws a 32×32 image.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect.topLeft(), TemplateIcon::pixmap(m_name, rect.size(), ratio, colorFor(mode)));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Plain pixmap requests are rendered at scale 1.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return TemplateIcon::pixmap(m_name, size, scale, colorFor(mode));
    }

    // The source is a vector drawing, so every requested size is reported as drawable unchanged.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TemplateIconEngine(m_name, m_owner, m_role); }
    QString key() const override { return QStringLiteral("quillfern.template"); }
    QString iconName() override { return m_name; }
    // Null when the resource for the name is missing or is not a readable SVG; the file is loaded
    // again on each call.
    bool isNull() override { return !QSvgRenderer(resourcePath(m_name)).isValid(); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        // Once the owning widget is destroyed the QPointer reads null, and the application palette
        // is used instead.
        const QPalette palette = m_owner ? m_owner->palette() : QGuiApplication::palette();
        // Only Disabled mode maps to the Disabled group; Normal, Active and Selected all take the
        // Active group's colour.
        return palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, m_role);
    }

    QString m_name;
    QPointer<const QWidget> m_owner;
    QPalette::ColorRole m_role;
};

} // namespace

QIcon icon(const QString& name, const QWidget* owner, QPalette::ColorRole role)
{
    return QIcon(new TemplateIconEngine(name, owner, role));
}

QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio, const QColor& color)
{
    // Rounds up so no partial device pixel is cut off: 15×15 at ratio 1.5 gives 22.5, so the image
    // is 23×23.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    // A zero or negative size returns a null pixmap before any file is read.
    if (pixels.isEmpty())
        return {};
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent means SourceIn keeps colour only where the SVG drew.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // Keep the drawn shape, coverage included, and give all of it the one colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace quillfern::TemplateIcon
