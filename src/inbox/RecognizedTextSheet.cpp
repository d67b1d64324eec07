/*
 * Shows a screenshot's recognized text in a window-modal dialog whose stack holds one of three
 * bodies: a busy indicator while the text is read, the text itself read-only, or a note that none
 * was found. setInputs picks the body through bodyFor, keeps the text for Copy Text, and enables
 * that button only beside text. Copying goes through copyToPasteboard, which announces success,
 * while the click handler shows and announces the clipboard refusal on failure. However the dialog
 * finishes, onDone runs.
 */
#include "inbox/RecognizedTextSheet.h"

#include "inbox/ContentUnavailableView.h"
#include "platform/ClipboardRefusal.h"
#include "platform/TextStyles.h"
#include "platform/Localization.h"
#include "platform/Pasteboard.h"
#include "services/AccessibilityAnnouncement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillfern {

RecognizedTextSheet::RecognizedTextSheet(Pasteboard& pasteboard, std::function<void()> onDone, QWidget* parent)
    : QDialog(parent)
    , pasteboard_(pasteboard)
{
    setObjectName(QStringLiteral("recognizedTextSheet"));
    // Window modal: it blocks input to the window it sits over, not to the whole application.
    setWindowModality(Qt::WindowModal);
    //: Title of the sheet that shows a screenshot’s recognized text.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Recognized Text"));
    setWindowTitle(title);
    setMinimumSize(480, 320);
    resize(600, 440);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(TextStyles::font(TextStyles::Style::title2, font(), true));
    column->addWidget(heading);

    stack_ = new QStackedWidget(this);
    reading_ = new QWidget(stack_);
    auto* readingRow = new QHBoxLayout(reading_);
    readingRow->addStretch();
    auto* spinner = new QProgressBar(reading_);
    // A range of zero to zero makes the bar a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(48);
    readingRow->addWidget(spinner);
    //: Shown in the recognized-text sheet while the screenshot’s text is being read.
    auto* readingText = new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Reading text…")), reading_);
    readingText->setTextFormat(Qt::PlainText);
    readingRow->addWidget(readingText);
    readingRow->addStretch();
    reading_->setAccessibleName(readingText->text());
    stack_->addWidget(reading_);

    textView_ = new QPlainTextEdit(stack_);
    textView_->setObjectName(QStringLiteral("recognizedText"));
    textView_->setReadOnly(true);
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView_->setAccessibleName(title);
    stack_->addWidget(textView_);

    noText_ = new ContentUnavailableView(
        {QStringLiteral("text.viewfinder"),
         //: Placeholder title in the recognized-text sheet when no text was found.
         localized(QT_TRANSLATE_NOOP("Quillfern", "No Text Found")),
         //: Placeholder description in the recognized-text sheet when no text was found.
         localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern didn’t recognize any text in this screenshot."))},
        stack_);
    stack_->addWidget(noText_);
    column->addWidget(stack_, 1);

    copyError_ = new QLabel(this);
    copyError_->setObjectName(QStringLiteral("copyErrorLabel"));
    copyError_->setTextFormat(Qt::PlainText);
    copyError_->setWordWrap(true);
    // The refusal text is set once here; the Copy handler only shows or hides the label.
    copyError_->setText(clipboardRefusal(ClipboardContent::text));
    copyError_->hide();
    column->addWidget(copyError_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    //: Button in the recognized-text sheet that copies the text.
    copy_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Copy Text")), this);
    copy_->setObjectName(QStringLiteral("copyTextButton"));
    //: Tooltip of the Copy Text button in the recognized-text sheet.
    copy_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Copy all of this text to the clipboard")));
    buttons->addWidget(copy_);
    //: Button that closes the recognized-text sheet.
    done_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Done")), this);
    done_->setObjectName(QStringLiteral("doneButton"));
    // Return pressed in the dialog triggers Done.
    done_->setDefault(true);
    buttons->addWidget(done_);
    column->addLayout(buttons);

    connect(copy_, &QPushButton::clicked, this, [this] {
        // text_ is what setInputs last stored, and the button is enabled only when that text is
        // non-empty and not being read.
        const bool copied = copyToPasteboard(text_, pasteboard_);
        // A later successful copy hides the refusal left by an earlier failure.
        copyError_->setVisible(!copied);
        if (!copied)
            postAccessibilityAnnouncement(copyError_->text(), AnnouncementPriority::high);
    });
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    // Done, Escape (reject) and the window's close button all end here.
    connect(this, &QDialog::finished, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    // Starts on the No Text Found body with Copy disabled until the caller gives inputs.
    setInputs(std::nullopt, false);
}

RecognizedTextSheet::Body RecognizedTextSheet::bodyFor(const std::optional<QString>& text, bool isExtracting)
{
    // Reading wins over any text held: ("abc", true) gives reading; ("", false) and (nullopt,
    // false) both give noText; ("abc", false) gives text.
    if (isExtracting)
        return Body::reading;
    if (text && !text->isEmpty())
        return Body::text;
    return Body::noText;
}

void RecognizedTextSheet::setInputs(const std::optional<QString>& text, bool isExtracting)
{
    text_ = text;
    isExtracting_ = isExtracting;
    body_ = bodyFor(text, isExtracting);
    switch (body_) {
    case Body::reading:
        stack_->setCurrentWidget(reading_);
        break;
    case Body::text:
        // Skipped when unchanged, so a repeated setInputs with the same text doesn't reset the
        // view's cursor and scroll position.
        if (textView_->toPlainText() != *text)
            textView_->setPlainText(*text);
        stack_->setCurrentWidget(textView_);
        break;
    case Body::noText:
        stack_->setCurrentWidget(noText_);
        break;
    }
    copy_->setEnabled(body_ == Body::text);
}

bool RecognizedTextSheet::copyToPasteboard(const std::optional<QString>& text, Pasteboard& pasteboard)
{
    // A missing text writes an empty string; a refused write returns false with no announcement,
    // leaving the caller to report it.
    if (!pasteboard.writeText(text.value_or(QString())))
        return false;
    //: Spoken after Copy Text in the recognized-text sheet.
    postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "Text copied")), AnnouncementPriority::high);
    return true;
}

} // namespace quillfern
