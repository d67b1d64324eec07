#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

class QStyleOptionSlider;

namespace quillfern {

// The application's style as the desktop chose it, which makes each of its standard icons once
// per process: the widget toolkit's own icons (a menu bar's or a toolbar's overflow button, a
// dialog's buttons, a search field's clear button) are otherwise read and decoded from their image
// files for every widget that shows one, each window's menu bar included.
//
// Over the Fusion style it also draws a window's horizontal toolbar from one narrow strip, kept,
// repeated across the bar: the same pixels, every column of that bar being alike. Drawn across the
// window, the bar's two edge lines are long enough that Qt's raster engine splits each over its
// global thread pool and waits for the pool's threads, on every repaint of the bar. A vertical
// scroll bar's groove, for the same reason, is drawn from a short bar's: its ends, and its middle
// rows, all alike, copied down the bar in pieces. Main thread, like every style.
class StandardIconStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // Makes the application's style one of these, over the style it has now; once: a second call
    // changes nothing. Best called before any widget is made, as the style is set then.
    static void install();

    explicit StandardIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    struct Key {
        StandardPixmap icon;
        Qt::LayoutDirection direction;
        qint64 palette;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0) { return qHashMulti(seed, int(key.icon), int(key.direction), key.palette); }
    };
    void drawToolBarFromStrip(const QStyleOption& option, QPainter* painter, const QWidget* widget, qreal ratio) const;
    void drawGrooveFromStrip(const QStyleOptionSlider& bar, QPainter* painter, const QWidget* widget, qreal ratio) const;

    mutable QHash<Key, QIcon> icons_;
    const bool fromStrips_;
};

} // namespace quillfern
