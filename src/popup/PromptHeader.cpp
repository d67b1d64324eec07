#include "popup/PromptHeader.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/SymbolIcon.h"
#include "popup/PromptAccessibility.h"
#include "popup/PromptFonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quillfern {

PromptHeader::PromptHeader(std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , onDismiss_(std::move(onDismiss))
{
    assertMainThread();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    //: Title of the popup that asks what to do with a new screenshot.
    title_ = new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot Captured")), this);
    title_->setTextFormat(Qt::PlainText);
    PromptAccessibility::setRole(title_, QAccessible::Heading);
    title_->setAccessibleName(title_->text());

    queued_ = new QLabel(this);
    queued_->setTextFormat(Qt::PlainText);
    queued_->setForegroundRole(QPalette::PlaceholderText);
    queued_->hide();

    dismiss_ = new QToolButton(this);
    dismiss_->setObjectName(QStringLiteral("dismiss"));
    dismiss_->setAutoRaise(true);
    dismiss_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    dismiss_->setIcon(SymbolIcon(QStringLiteral("xmark")).icon(dismiss_, QPalette::WindowText));
    dismiss_->setIconSize(QSize(14, 14));
    dismiss_->setMinimumSize(28, 28);
    //: The popup's close button, shown as an icon alone.
    dismiss_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Dismiss")));
    //: Tooltip of the popup's close button. The screenshot stays pending in the Inbox.
    dismiss_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Dismiss. The screenshot stays in the Inbox.")));
    //: What a screen reader calls the popup's close button.
    dismiss_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Dismiss Screenshot Popup")));
    connect(dismiss_, &QToolButton::clicked, this, [this] {
        if (onDismiss_)
            onDismiss_();
    });

    layout->addWidget(title_, 0, Qt::AlignBaseline);
    layout->addWidget(queued_, 0, Qt::AlignBaseline);
    layout->addStretch(1);
    layout->addSpacing(8);
    layout->addWidget(dismiss_, 0, Qt::AlignVCenter);
    applyFonts();
}

void PromptHeader::setQueuedCount(std::int64_t count)
{
    if (count < 1) {
        queued_->hide();
        return;
    }
    const auto n = static_cast<long long>(count);
    //: How many more screenshots wait after the one shown in the popup, beside its title.
    queued_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "%lld more"), {n}));
    //: What a screen reader says for the count of screenshots waiting after the one in the popup.
    queued_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "%lld more screenshots waiting"), {n}));
    queued_->show();
}

void PromptHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        applyFonts();
    QWidget::changeEvent(event);
}

void PromptHeader::applyFonts()
{
    title_->setFont(PromptFonts::headline(font()));
    queued_->setFont(PromptFonts::subheadline(font()));
}

} // namespace quillfern
