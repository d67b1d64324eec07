/*
 * Wraps a line edit with a caption above it and an extension label beside it. Typed edits leave as
 * nameEdited, while every text change, typed or set, refreshes the caption, tooltip and accessible
 * hint from validationNote. An event filter on the edit turns Return, Enter and Escape into
 * submitted and cancelled. It claims those keys before window shortcuts can take them, and it
 * reports mouse presses.
 */
#include "popup/PromptFilenameField.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "popup/PromptAccessibility.h"
#include "popup/PromptElidedLabel.h"
#include "popup/PromptFilenameNote.h"
#include "popup/PromptFonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillfern {

namespace {

enum class FieldKey { none, submit, cancel };

// Return and Enter submit, Escape cancels; with no modifier but the keypad's.
FieldKey fieldKey(const QKeyEvent& event)
{
    // Only the keypad modifier is ignored. Shift+Return or Ctrl+Escape give none, while keypad
    // Enter still submits.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return FieldKey::none;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return FieldKey::submit;
    case Qt::Key_Escape:
        return FieldKey::cancel;
    default:
        return FieldKey::none;
    }
}

QString filenameLabel()
{
    //: Caption and screen-reader label of the popup's filename field.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Filename"));
}

} // namespace

PromptFilenameField::PromptFilenameField(QWidget* parent)
    : QWidget(parent)
{
    assertMainThread();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    caption_ = new PromptElidedLabel(this);
    caption_->setForegroundRole(QPalette::PlaceholderText);
    // The field itself carries the label and the note.
    PromptAccessibility::hide(caption_);

    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("filename"));
    edit_->setAccessibleName(filenameLabel());
    // The filter sits on the edit itself because the keys and presses arrive there, not at this
    // widget.
    edit_->installEventFilter(this);
    suffix_ = new QLabel(this);
    suffix_->setTextFormat(Qt::PlainText);
    suffix_->setForegroundRole(QPalette::PlaceholderText);
    suffix_->hide();
    PromptAccessibility::hide(suffix_);
    line->addWidget(edit_, 1);
    line->addWidget(suffix_, 0);

    layout->addWidget(caption_);
    layout->addLayout(line);

    // textEdited fires only for typed changes, so text set through setName reaches refreshNote
    // through textChanged but never reaches nameEdited.
    connect(edit_, &QLineEdit::textEdited, this, &PromptFilenameField::nameEdited);
    connect(edit_, &QLineEdit::textChanged, this, &PromptFilenameField::refreshNote);
    applyFonts();
    // Fills the caption and hints for the empty field, since no textChanged has fired yet.
    refreshNote();
}

void PromptFilenameField::setFileExtension(const QString& extension)
{
    // The period is added here, and an empty extension hides the suffix rather than showing a lone
    // period.
    suffix_->setText(QLatin1Char('.') + extension);
    suffix_->setVisible(!extension.isEmpty());
}

void PromptFilenameField::setName(const QString& name)
{
    if (edit_->text() != name)
        edit_->setText(name);
}

QString PromptFilenameField::name() const
{
    return edit_->text();
}

std::optional<QString> PromptFilenameField::validationNote() const
{
    return quillfern::validationNote(edit_->text());
}

void PromptFilenameField::refreshNote()
{
    const std::optional<QString> note = validationNote();
    // With no note the caption reads Filename; with a note, the note replaces the caption, the
    // hint and the tooltip.
    caption_->setFullText(note.value_or(filenameLabel()));
    //: Screen-reader hint of the popup's filename field.
    edit_->setAccessibleDescription(note.value_or(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Return saves this screenshot as Temporary with this name. Escape puts back the name it started with."))));
    //: Tooltip of the popup's filename field.
    setToolTip(note.value_or(localized(
        QT_TRANSLATE_NOOP("Quillfern", "Rename this screenshot. Keep and Temporary save it with this name."))));
}

bool PromptFilenameField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The field owns these keys while it has focus: no window shortcut may take them first.
        if (fieldKey(*static_cast<QKeyEvent*>(event)) != FieldKey::none) {
            event->accept();
            // Accepting ShortcutOverride tells Qt the focused widget wants the key, so no shortcut
            // fires and a KeyPress follows to this filter.
            return true;
        }
        break;
    case QEvent::KeyPress:
        switch (fieldKey(*static_cast<QKeyEvent*>(event))) {
        case FieldKey::submit:
            // The key is consumed, so the line edit never acts on Return or Escape itself.
            emit submitted();
            return true;
        case FieldKey::cancel:
            emit cancelled();
            return true;
        case FieldKey::none:
            break;
        }
        break;
    case QEvent::MouseButtonPress:
        // The press is reported and still passed on, so the edit places its cursor as usual.
        emit pressed();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PromptFilenameField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        applyFonts();
    QWidget::changeEvent(event);
}

void PromptFilenameField::applyFonts()
{
    // The caption and suffix use sizes derived from the field's own font, while the edit keeps
    // that font unchanged.
    caption_->setFont(PromptFonts::caption(font()));
    suffix_->setFont(PromptFonts::callout(font()));
}

} // namespace quillfern
