#pragma once

#include "platform/SymbolIcon.h"

#include <QObject>
#include <QTimer>

class QPainter;

namespace quillfern {

// The icon of a preview control: its symbol, or, while its work runs, a small spinning progress
// indicator in the symbol's place. The indicator turns on its own timer while it shows; whoever
// draws the icon redraws on `changed`. Main thread.
class PromptPreviewSymbol final : public QObject {
    Q_OBJECT
public:
    explicit PromptPreviewSymbol(QString systemName, QObject* parent = nullptr);

    const SymbolIcon& symbol() const { return symbol_; }
    bool isWorking() const { return working_; }
    void setWorking(bool working);

    // Draws the symbol, or the indicator, into `rect` in `color`.
    void paint(QPainter& painter, const QRectF& rect, const QColor& color) const;
    // The same as a picture of `size` at `devicePixelRatio`.
    QPixmap pixmap(QSize size, qreal devicePixelRatio, const QColor& color) const;

signals:
    void changed();

private:
    SymbolIcon symbol_;
    bool working_ = false;
    int step_ = 0;
    QTimer spin_;
};

} // namespace quillfern
