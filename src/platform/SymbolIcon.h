#pragma once

#include "platform/SystemColor.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <variant>

class QPainter;

namespace quillfern {

// Where a symbol takes its colour from: a role of a palette, or a system colour resolved against it.
using SymbolTint = std::variant<QPalette::ColorRole, SystemColor>;

// A symbol of our own, bundled as resources/icons/<name>.svg and named like the symbols the
// program's texts describe ("clock", "trash.slash"). Symbols are drawn as shapes only and take their
// colour when they are painted, so they follow the palette, a dark theme and the disabled state. A
// multicolour symbol ships its own colours (its file's root element carries
// data-symbol-rendering="multicolour") and is never tinted. Main thread, like the pixmaps it makes.
class SymbolIcon {
public:
    explicit SymbolIcon(QString name);

    const QString& name() const { return name_; }
    // No bundled symbol has this name.
    bool isNull() const;
    bool isMulticolour() const;

    // The symbol at `size` (device-independent pixels) for `devicePixelRatio`, filled with `tint`.
    // A null pixmap for an unknown symbol or an empty size. Drawn once and shared through the
    // application's pixmap cache, as long as it keeps it.
    QPixmap pixmap(QSize size, qreal devicePixelRatio, const QColor& tint) const;

    // The symbol as a control in `mode` shows it: in `tint` resolved under `palette`. Disabled, a
    // palette role takes its colour of the Disabled group; a system colour and a multicolour
    // symbol are drawn at half opacity.
    QPixmap pixmap(QSize size, qreal devicePixelRatio, const QPalette& palette, const SymbolTint& tint,
                   QIcon::Mode mode) const;

    // Draws the symbol into `rect`, filled with `tint`.
    void paint(QPainter& painter, const QRectF& rect, const QColor& tint) const;

    // An icon for buttons and menus in `tint` of `owner`'s palette (the application's once the
    // owner is gone), looked up whenever it is painted; disabled as above.
    QIcon icon(const QWidget* owner, SymbolTint tint = QPalette::ButtonText) const;

    // Every pixel drawn in `pixmap` given `color`, its coverage kept: how a symbol becomes a label's
    // colour inside a control that draws its own label.
    static QPixmap tinted(const QPixmap& pixmap, const QColor& color);

private:
    QString name_;
};

// The colour `tint` stands for under `palette` (its Active group).
QColor resolvedTint(const SymbolTint& tint, const QPalette& palette);

// A fixed-size view of one symbol, painted in `tint` of its own palette each time it is painted
// (dimmed while disabled), for labels and banners.
class SymbolIconView final : public QWidget {
    Q_OBJECT
public:
    SymbolIconView(const QString& name, int size, SymbolTint tint, QWidget* parent = nullptr);

    const SymbolIcon& symbol() const { return symbol_; }
    // Shows another symbol in the same place.
    void setSymbol(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolIcon symbol_;
    SymbolTint tint_;
};

} // namespace quillfern
