#pragma once

#include "inbox/ImageEditorState.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillfern {

class CropEditorNote;

// The column beside the crop editor's canvas: the selection as four pixel fields (X, Y, Width,
// Height), Select Whole Image, and the preview of the crop with its size.
//
// - The fields are plain line edits, not spin boxes (which would round and clamp what is typed):
//   an entry is read in the widget's locale when the person commits it (Return or leaving the
//   field) and sent on exactly as read; one that is not a finite number is shown back as the
//   selection stands.
// - The fields show the selection whole, in the locale's digits and grouping, again whenever the
//   locale or the selection changes, except a field the person is typing in.
// - Between 240 and 340 points wide, ideally 260.
class CropSidePanel final : public QWidget {
    Q_OBJECT

public:
    using Field = ImageEditorState::Field;

    explicit CropSidePanel(QWidget* parent = nullptr);

    void showSelection(const QRectF& selection);
    // `preview` is drawn at its device pixel ratio; `pixelSize` is the crop's own size.
    void showPreview(const QImage& preview, QSize pixelSize);
    // The selection is no crop of the image.
    void showNoPreview();
    // The room a preview may take, in points: the panel's width by at most 140.
    QSize previewBox() const;

    QLineEdit* field(Field field) const { return fields_[static_cast<std::size_t>(field)]; }
    bool isField(const QWidget* widget) const;
    QPushButton* selectWholeImageButton() const { return selectWholeImage_; }
    QLabel* previewImage() const { return preview_; }
    QLabel* previewSize() const { return previewSize_; }
    CropEditorNote* noPreviewNote() const { return noPreview_; }

    QSize sizeHint() const override;

signals:
    void fieldCommitted(quillfern::ImageEditorState::Field field, double value);
    void selectWholeImageRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void commit(Field field);
    void showField(Field field, bool evenWhileEditing);

    std::array<QLineEdit*, 4> fields_{};
    QRectF selection_;
    QPushButton* selectWholeImage_;
    QLabel* preview_;
    QLabel* previewSize_;
    CropEditorNote* noPreview_;
};

} // namespace quillfern
