/*
 * Builds a note row from a horizontal layout that holds a word-wrapping plain-text label in
 * callout font, with a symbol inserted before the label on request. setSymbol creates the symbol
 * view the first time it is called and replaces it when the name changes. The other setters pass
 * straight through to the label.
 */
#include "inbox/CropEditorNote.h"

#include "platform/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quillfern {

namespace {
constexpr int kNoteSymbolSize = 16;
}

CropEditorNote::CropEditorNote(QWidget* parent)
    : QWidget(parent)
    , layout_(new QHBoxLayout(this))
    , label_(new QLabel(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_->setFont(TextStyles::font(TextStyles::Style::callout, label_->font()));
    // Stretch 1 gives the label all spare width, and top alignment keeps it level with the symbol
    // when the text wraps.
    layout_->addWidget(label_, 1, Qt::AlignTop);
}

void CropEditorNote::setSymbol(const QString& name, SymbolTint tint)
{
    // Asking again for the current name keeps the existing view. A new name deletes the old view
    // first, and inserting at index 0 keeps the symbol left of the label.
    if (icon_ && name == symbolName_)
        return;
    delete icon_;
    symbolName_ = name;
    icon_ = new SymbolIconView(name, kNoteSymbolSize, tint, this);
    // The symbol repeats what the text says.
    icon_->setAccessibleName(QString());
    layout_->insertWidget(0, icon_, 0, Qt::AlignTop);
    // A child added after its parent was shown stays hidden unless told.
    icon_->show();
}

void CropEditorNote::setText(const QString& text)
{
    if (label_->text() != text)
        label_->setText(text);
}

QString CropEditorNote::text() const
{
    return label_->text();
}

void CropEditorNote::setSecondary(bool secondary)
{
    secondary_ = secondary;
    if (secondary)
        TextStyles::makeSecondary(*label_);
    else
        label_->setForegroundRole(QPalette::WindowText);
}

void CropEditorNote::setSelectable(bool selectable)
{
    label_->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    if (selectable)
        label_->setCursor(Qt::IBeamCursor);
}

} // namespace quillfern
