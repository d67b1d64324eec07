/*
 * Builds the banner's widgets once and stores both callbacks. setError only fills in the text and
 * shows the delete button when the error carries a deletion offer. Each button's click runs its
 * callback only if one was given, so an empty function leaves that button doing nothing. Fonts are
 * derived from the banner's own font at construction and again on every font change.
 */
#include "popup/PromptErrorBanner.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/SymbolIcon.h"
#include "platform/SystemColor.h"
#include "popup/DeletionOffer.h"
#include "popup/MoveToTrashButton.h"
#include "popup/PromptAccessibility.h"
#include "popup/PromptFonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillfern {

PromptErrorBanner::PromptErrorBanner(std::function<void()> onDismiss, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , onDismiss_(std::move(onDismiss))
    , onDelete_(std::move(onDelete))
{
    assertMainThread();
    setObjectName(QStringLiteral("errorBanner"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* sign = new SymbolIconView(QStringLiteral("exclamationmark.triangle.fill"), 16, SystemColor::yellow, this);
    PromptAccessibility::hide(sign);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(this);
    message_ = new QLabel(this);
    for (QLabel* label : {title_, message_}) {
        // Titles and messages may name files: whatever they hold shows as written.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(label);
    }
    delete_ = new QPushButton(DeletionOffer::buttonTitle(), this);
    delete_->setObjectName(QStringLiteral("errorDeleteImmediately"));
    // It deletes for good: its words are red.
    QPalette red = delete_->palette();
    // Only the button-text role turns red, with the destructive red resolved against this button's
    // palette.
    red.setColor(QPalette::ButtonText, resolvedColor(destructiveRed, red));
    delete_->setPalette(red);
    // Hidden until setError sees a non-empty deletion offer.
    delete_->hide();
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (onDelete_)
            onDelete_();
    });
    texts->addSpacing(4);
    texts->addWidget(delete_, 0, Qt::AlignLeading);

    //: Button that dismisses the error shown in the popup.
    ok_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "OK")), this);
    ok_->setObjectName(QStringLiteral("errorOK"));
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (onDismiss_)
            onDismiss_();
    });

    layout->addWidget(sign, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    layout->addWidget(ok_, 0, Qt::AlignTop);
    PromptAccessibility::setRole(this, QAccessible::Grouping);
    applyFonts();
}

void PromptErrorBanner::setError(const ScopedError& error)
{
    title_->setText(error.title);
    message_->setText(error.message);
    // An empty offer hides the button again, so a later error without an offer does not keep the
    // button from an earlier one.
    delete_->setVisible(!error.deletionOffer.isEmpty());
    // The banner's accessible name follows the error's title, so a screen reader names the group
    // by it.
    setAccessibleName(error.title);
}

void PromptErrorBanner::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        applyFonts();
    QWidget::changeEvent(event);
}

void PromptErrorBanner::applyFonts()
{
    QFont title = PromptFonts::callout(font());
    // The title is the message's callout font in demibold, so both follow the banner's font
    // together.
    title.setWeight(QFont::DemiBold);
    title_->setFont(title);
    message_->setFont(PromptFonts::callout(font()));
}

} // namespace quillfern
