/*
 * Shows a screenshot's name as a label of up to two lines, which gives way to a one-line field
 * while the presentation holds a rename session for this record. setInputs stores the item and
 * whether renaming is enabled, then redraws the label and matches the stack to the session. The
 * presentation's renameSessionChanged and renamingNamesChanged signals re-run those same two
 * steps. A left click on the enabled label asks the presentation to begin a session. Typing,
 * Return, Escape and focus loss are passed back to the presentation, each carrying fieldSession_,
 * so they only touch the session the field was filled from. middleElided fits the label with a
 * binary search over how many characters to keep.
 */
#include "inbox/ScreenshotNameEditor.h"
#include "inbox/LiteralText.h"

#include "platform/TextStyles.h"
#include "inbox/TextFieldShortcuts.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/MainLoop.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTextLayout>

namespace quillfern {
namespace {

// Lines the resting label may take before middleElided cuts the middle of the name.
constexpr int kLabelLines = 2;

// `text` broken into lines of `width`, anywhere where a word doesn't fit, without trailing spaces.
QStringList wrappedLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        // Spaces left at a break are dropped from the returned line, so they never show at a
        // line's end.
        while (part.endsWith(u' '))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    return lines;
}

} // namespace

QString ScreenshotNameEditor::middleElided(const QString& text, const QFont& font, int width, int lines)
{
    // A width of zero or less can't be measured, and an empty name has nothing to cut, so both
    // come back unchanged and unwrapped.
    if (width <= 0 || text.isEmpty())
        return text;
    const QStringList whole = wrappedLines(text, font, width);
    // Text that already fits is returned wrapped, with no ellipsis.
    if (whole.size() <= lines)
        return whole.join(u'\n');
    // The most characters kept, half from each end, that still fit.
    const QString ellipsis = QStringLiteral("…");
    // Never half of a character written as a surrogate pair.
    const auto shortened = [&](qsizetype keep) {
        // The odd character goes to the head. For example, keep 5 takes 3 characters from the
        // front and 2 from the back.
        QString head = text.left((keep + 1) / 2);
        QString tail = text.right(keep / 2);
        if (!head.isEmpty() && head.back().isHighSurrogate())
            head.chop(1);
        if (!tail.isEmpty() && tail.front().isLowSurrogate())
            tail.remove(0, 1);
        return head + ellipsis + tail;
    };
    // Finds the largest keep whose shortened text wraps to at most `lines` lines. If nothing fits,
    // low stays 0 and the result is the ellipsis alone.
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // Rounding up makes keep greater than low, so every pass narrows the range and the loop
        // ends. For example, low 4 and high 5 tries keep 5.
        const qsizetype keep = (low + high + 1) / 2;
        if (wrappedLines(shortened(keep), font, width).size() <= lines)
            low = keep;
        else
            high = keep - 1;
    }
    return wrappedLines(shortened(low), font, width).join(u'\n');
}

ScreenshotNameEditor::ScreenshotNameEditor(AppModel& model, std::shared_ptr<InboxPresentation> presentation,
                                           MainLoop& loop, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , presentation_(std::move(presentation))
    , loop_(loop)
{
    setObjectName(QStringLiteral("nameEditor"));
    // The label and the field share one bold title font.
    const QFont titleFont = TextStyles::font(TextStyles::Style::title2, font(), true);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("nameLabel"));
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(titleFont);
    // Ignored lets the layout give the label any width, whatever its text's length; updateLabel
    // then fits the text to that width.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label_->installEventFilter(this);
    stack_->addWidget(label_);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("nameField"));
    field_->setFont(titleFont);
    //: Label (and placeholder) of the field that renames a screenshot in the Inbox detail.
    const QString name = localized(QT_TRANSLATE_NOOP("Quillfern", "Name"));
    field_->setPlaceholderText(name);
    field_->setAccessibleName(name);
    //: Spoken hint of the field that renames a screenshot in the Inbox detail.
    field_->setAccessibleDescription(localized(QT_TRANSLATE_NOOP("Quillfern", "Return renames the screenshot’s file. Escape keeps its current name.")));
    field_->installEventFilter(this);
    TextFieldShortcuts::install(field_);
    stack_->addWidget(field_);

    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Edits reach the session only while the presentation's session still has the token the
        // field was filled from, so a stale field's typing is dropped.
        if (fieldSession_ && presentation_->renameSession() && presentation_->renameSession()->token == fieldSession_->token)
            presentation_->setRenameText(text);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // model_ is a guarded pointer: once the model is gone, Return does nothing.
        if (fieldSession_ && model_)
            presentation_->commitRename(*fieldSession_, *model_);
    });
    connect(presentation_.get(), &InboxPresentation::renameSessionChanged, this, &ScreenshotNameEditor::sessionChanged);
    connect(presentation_.get(), &InboxPresentation::renamingNamesChanged, this, &ScreenshotNameEditor::updateLabel);
}

void ScreenshotNameEditor::setInputs(const ScreenshotItem& item, bool isEnabled)
{
    item_ = item;
    isEnabled_ = isEnabled;
    // A selectable label would take the click that begins a rename: selectable only while disabled.
    label_->setTextInteractionFlags(isEnabled ? Qt::NoTextInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setCursor(isEnabled ? Qt::IBeamCursor : Qt::ArrowCursor);
    // The tooltip carries the whole file name, while the label shows the base name, possibly cut
    // in the middle.
    label_->setToolTip(Qt::convertFromPlainText(literalText(item.url.fileName())));
    updateLabel();
    sessionChanged();
}

bool ScreenshotNameEditor::isEditing() const
{
    return stack_->currentWidget() == field_;
}

void ScreenshotNameEditor::updateLabel()
{
    // While its file is being renamed, the name typed stands in for the file's.
    const QString name = presentation_->renamingName(item_.id).value_or(baseName(item_));
    label_->setAccessibleName(literalText(name));
    // Width is at least 1, because middleElided returns the text unwrapped for a width of 0, as
    // before the first layout; resizeEvent fits the text again once the real width is known.
    label_->setText(middleElided(literalText(name), label_->font(), std::max(1, width()), kLabelLines));
}

void ScreenshotNameEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLabel();
}

void ScreenshotNameEditor::sessionChanged()
{
    const auto session = presentation_->renameSession(item_.id);
    // No session for this record: the held session is dropped and the label is shown again.
    if (!session) {
        fieldSession_.reset();
        stack_->setCurrentWidget(label_);
        return;
    }
    const bool isNew = !fieldSession_ || fieldSession_->token != session->token;
    // Stored even when it isn't new, so later actions carry the latest copy of the same session.
    fieldSession_ = session;
    // For the same session, the field's text, selection and caret are left alone, so setRenameText
    // coming back through this signal doesn't reset what is being typed.
    if (!isNew)
        return;
    field_->setText(session->text);
    field_->selectAll();
    stack_->setCurrentWidget(field_);
    // Every new session, and only a new one, puts the caret in the field; on the next turn, once the
    // field is shown.
    QPointer<QLineEdit> field = field_;
    QPointer<ScreenshotNameEditor> self = this;
    const QUuid token = session->token;
    loop_.post([self, field, token] {
        // Checked when the posted call runs, so a session that ended or was replaced in between
        // gets no focus.
        if (self && field && self->fieldSession_ && self->fieldSession_->token == token)
            field->setFocus(Qt::OtherFocusReason);
    });
}

bool ScreenshotNameEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left-button release still inside the label counts, so a press dragged off the
        // label begins nothing. The event is consumed.
        if (isEnabled_ && mouse->button() == Qt::LeftButton && label_->rect().contains(mouse->position().toPoint())) {
            presentation_->beginRename(item_);
            return true;
        }
    }
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape ends the session without renaming the file, and is consumed so the field doesn't
        // handle it as well.
        if (key->key() == Qt::Key_Escape && fieldSession_) {
            presentation_->endRename(*fieldSession_);
            return true;
        }
    }
    if (watched == field_ && event->type() == QEvent::FocusOut) {
        // The field's own context menu takes focus for a moment; that is not leaving the field.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && fieldSession_)
            presentation_->endRename(*fieldSession_);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillfern
