#include "inbox/CropSidePanel.h"

#include "inbox/CropEditorAccessibility.h"
#include "inbox/CropEditorNote.h"
#include "platform/TextStyles.h"
#include "inbox/CropGeometry.h"
#include "platform/Localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfern {

namespace {

constexpr int kMinimumWidth = 240;
constexpr int kIdealWidth = 260;
constexpr int kMaximumWidth = 340;
constexpr int kFieldWidth = 100;
constexpr int kPreviewHeight = 140;
constexpr int kPreviewMinimumHeight = 40;

QString fieldLabel(CropSidePanel::Field field)
{
    switch (field) {
    case CropSidePanel::Field::x:
        //: Label of the crop editor’s field for the crop’s horizontal position, in pixels from the image’s left edge.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "X"));
    case CropSidePanel::Field::y:
        //: Label of the crop editor’s field for the crop’s vertical position, in pixels from the image’s top edge.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Y"));
    case CropSidePanel::Field::width:
        //: Label of the crop editor’s field for the crop’s width in pixels.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Width"));
    case CropSidePanel::Field::height:
        //: Label of the crop editor’s field for the crop’s height in pixels.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Height"));
    }
    return {};
}

double component(const QRectF& rect, CropSidePanel::Field field)
{
    switch (field) {
    case CropSidePanel::Field::x:
        return rect.x();
    case CropSidePanel::Field::y:
        return rect.y();
    case CropSidePanel::Field::width:
        return rect.width();
    case CropSidePanel::Field::height:
        return rect.height();
    }
    return 0;
}

// The preview: drawn whole, scaled to fit, from the top-left corner. It gives up height before the
// window would squeeze the notes around it, down to a strip; the pixmap it is given already fits
// the largest room it may have.
class PreviewImage final : public QLabel {
public:
    explicit PreviewImage(QWidget* parent)
        : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setMaximumHeight(kPreviewHeight);
    }

    QSize minimumSizeHint() const override { return {0, std::min(kPreviewMinimumHeight, sizeHint().height())}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap shown = pixmap();
        if (shown.isNull())
            return;
        const QSizeF natural = shown.deviceIndependentSize();
        const QRectF room = contentsRect();
        const double scale = std::min({1.0, room.width() / natural.width(), room.height() / natural.height()});
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(room.topLeft(), natural * scale), shown, QRectF(shown.rect()));
    }
};

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new CropEditorHeading(text, parent);
    label->setFont(TextStyles::font(TextStyles::Style::body, label->font(), true));
    return label;
}

} // namespace

CropSidePanel::CropSidePanel(QWidget* parent)
    : QWidget(parent)
    , selectWholeImage_(new QPushButton(this))
    , preview_(new PreviewImage(this))
    , previewSize_(new QLabel(this))
    , noPreview_(new CropEditorNote(this))
{
    setObjectName(QStringLiteral("sidePanel"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    //: Heading of the crop editor’s side panel above the X, Y, Width and Height fields.
    column->addWidget(heading(localized(QT_TRANSLATE_NOOP("Quillfern", "Crop bounds in pixels")), this));

    static const char* const names[] = {"fieldX", "fieldY", "fieldWidth", "fieldHeight"};
    for (const Field field : {Field::x, Field::y, Field::width, Field::height}) {
        const auto index = static_cast<std::size_t>(field);
        const QString label = fieldLabel(field);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* title = new QLabel(label, this);
        title->setTextFormat(Qt::PlainText);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(names[index]));
        edit->setFixedWidth(kFieldWidth);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setAccessibleName(label);
        title->setBuddy(edit);
        row->addWidget(title);
        row->addStretch(1);
        row->addWidget(edit);
        column->addLayout(row);
        fields_[index] = edit;
        connect(edit, &QLineEdit::editingFinished, this, [this, field] { commit(field); });
    }

    selectWholeImage_->setObjectName(QStringLiteral("selectWholeImage"));
    //: Button in the crop editor side panel that sets the crop area to the entire screenshot. Title case.
    selectWholeImage_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Select Whole Image")));
    //: Tooltip of the Select Whole Image button in the crop editor.
    selectWholeImage_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Set the crop area to the whole screenshot")).toHtmlEscaped());
    selectWholeImage_->setAutoDefault(true);
    connect(selectWholeImage_, &QPushButton::clicked, this, &CropSidePanel::selectWholeImageRequested);
    column->addWidget(selectWholeImage_, 0, Qt::AlignLeft);

    //: Heading of the crop editor’s side panel above the preview of the cropped image.
    column->addWidget(heading(localized(QT_TRANSLATE_NOOP("Quillfern", "Result preview")), this));

    preview_->setObjectName(QStringLiteral("preview"));
    //: VoiceOver label of the preview image in the crop editor’s side panel.
    preview_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Cropped screenshot preview")));
    column->addWidget(preview_);
    previewSize_->setObjectName(QStringLiteral("previewSize"));
    previewSize_->setTextFormat(Qt::PlainText);
    previewSize_->setFont(TextStyles::font(TextStyles::Style::caption, previewSize_->font()));
    TextStyles::makeSecondary(*previewSize_);
    column->addWidget(previewSize_);

    noPreview_->setObjectName(QStringLiteral("noPreview"));
    noPreview_->setSymbol(QStringLiteral("exclamationmark.triangle"), QPalette::PlaceholderText);
    noPreview_->setSecondary(true);
    //: Shown in the crop editor’s side panel in place of the preview when the bounds don’t make a crop of the image.
    noPreview_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Enter bounds inside the image.")));
    column->addWidget(noPreview_);
    column->addStretch(1);

    showNoPreview();
    showSelection(QRectF());
}

void CropSidePanel::showSelection(const QRectF& selection)
{
    selection_ = selection;
    for (const Field field : {Field::x, Field::y, Field::width, Field::height})
        showField(field, false);
}

void CropSidePanel::showField(Field field, bool evenWhileEditing)
{
    QLineEdit* edit = this->field(field);
    // What the person is typing stays until they commit it.
    if (!evenWhileEditing && edit->hasFocus() && edit->isModified())
        return;
    const QString text = CropGeometry::formatBound(component(selection_, field), locale());
    if (edit->text() != text || edit->isModified())
        edit->setText(text);
}

void CropSidePanel::commit(Field field)
{
    QLineEdit* edit = this->field(field);
    if (!edit->isModified())
        return;
    edit->setModified(false);
    const auto value = CropGeometry::parseBound(edit->text(), locale());
    if (value)
        emit fieldCommitted(field, *value);
    // Shown as the selection now stands: the entry as stored, or the old bound for no number.
    showField(field, true);
}

void CropSidePanel::showPreview(const QImage& preview, QSize pixelSize)
{
    preview_->setPixmap(QPixmap::fromImage(preview));
    //: Size of the cropped result in the crop editor side panel, under the “Crop bounds in pixels” heading. The first number is the width and the second is the height, in pixels. × is the multiplication sign.
    previewSize_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "%lld × %lld"),
                                    {static_cast<long long>(pixelSize.width()), static_cast<long long>(pixelSize.height())}));
    preview_->show();
    previewSize_->show();
    noPreview_->hide();
}

void CropSidePanel::showNoPreview()
{
    preview_->hide();
    previewSize_->hide();
    preview_->clear();
    noPreview_->show();
}

QSize CropSidePanel::previewBox() const
{
    return {std::clamp(width(), kMinimumWidth, kMaximumWidth), kPreviewHeight};
}

bool CropSidePanel::isField(const QWidget* widget) const
{
    return widget && std::find(fields_.begin(), fields_.end(), widget) != fields_.end();
}

QSize CropSidePanel::sizeHint() const
{
    return {kIdealWidth, QWidget::sizeHint().height()};
}

void CropSidePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        showSelection(selection_);
}

} // namespace quillfern
