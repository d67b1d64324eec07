#pragma once

#include "inbox/CropGeometry.h"
#include "inbox/CropImageLevels.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace quillfern {

// The crop editor's canvas: the whole screenshot scaled to fit and centred, with the selection
// outlined over it. A drag draws a new selection from where it began once the pointer has moved
// 2 points (also beyond the canvas's edges, which hold it inside the image); the arrow keys move
// it, by 10 pixels with Shift, and resize it from its top-left corner with Alt (the Option key).
// It draws and reports; the editor owns the selection and sends it back with setSelection.
//
// - Always left to right, whatever the interface's language: the image is never mirrored.
// - At least 300 points tall; otherwise it takes the room it is given.
// - One accessibility element, a slider named "Crop selection" whose value is the selection's
//   bounds (CropEditorAccessibility).
// - The image is scaled once per canvas size and screen pixel ratio, not at each paint.
class CropCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit CropCanvas(QWidget* parent = nullptr);

    void setImage(CropImageLevels image);
    QSize imageSize() const { return image_.size(); }
    void setSelection(const QRectF& selection);
    const QRectF& selection() const { return selection_; }
    // How the image sits in the canvas at its current size.
    CropGeometry::Mapping mapping() const;

    // One keyboard step, as an arrow key or an accessibility action asks for it.
    void requestNudge(CropGeometry::Arrow arrow, CropGeometry::NudgeModifiers modifiers);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A drag from `start` to `current`, in canvas points; sent at every pointer move once it counts.
    void dragged(QPointF start, QPointF current);
    void nudgeRequested(quillfern::CropGeometry::Arrow arrow, quillfern::CropGeometry::NudgeModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const QPixmap& scaledImage(QSize drawnSize, qreal devicePixelRatio);

    CropImageLevels image_;
    QRectF selection_;
    QPixmap scaled_;
    QSize scaledFor_;
    qreal scaledRatio_ = 0;
    QPointF pressPoint_;
    bool pressed_ = false;
    bool dragging_ = false;
};

} // namespace quillfern
