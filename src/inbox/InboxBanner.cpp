/*
 * Builds the Inbox notice strip: an icon, a wrapping message, an optional help button, one action
 * button and an optional dismiss button in a padded row, with a full-width divider under it. The
 * caller supplies the texts and callbacks; the banner only wires clicks to them.
 */
#include "inbox/InboxBanner.h"

#include "platform/Localization.h"
#include "platform/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillfern {

InboxBanner::InboxBanner(const QString& systemImage, const QString& message, const QString& actionTitle,
                         std::optional<QuillfernHelp::Anchor> helpAnchor, std::function<void()> onDismiss,
                         std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , message_(message)
{
    setObjectName(QStringLiteral("inboxBanner"));
    setBackgroundRole(QPalette::AlternateBase);
    setAutoFillBackground(true);
    // The message doubles as the accessible name, so assistive tools read the notice's text for
    // the whole strip.
    setAccessibleName(message);

    // The outer column has no margins, so the divider spans the full width while only the row
    // carries the padding.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    column->addLayout(row);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    row->addWidget(new SymbolIconView(systemImage, 16, QPalette::PlaceholderText, this), 0, Qt::AlignVCenter);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("bannerMessage"));
    // Plain text keeps any markup-like characters in the message from being rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // A stretch of 1 gives the message all the spare width, pushing the buttons to the right edge.
    row->addWidget(text, 1);
    row->addSpacing(8);

    if (helpAnchor) {
        auto* help = new QToolButton(this);
        help->setObjectName(QStringLiteral("bannerHelp"));
        help->setIcon(SymbolIcon(QStringLiteral("questionmark.circle")).icon(help));
        //: Accessibility name and tooltip of the help button on an Inbox notice.
        help->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Help")));
        help->setToolTip(help->accessibleName());
        help->setAutoRaise(true);
        // The anchor is copied out so the lambda holds its own value after the constructor's
        // parameter is gone.
        const auto anchor = *helpAnchor;
        connect(help, &QToolButton::clicked, this, [anchor] { QuillfernHelp::open(anchor); });
        row->addWidget(help, 0, Qt::AlignVCenter);
    }

    auto* act = new QPushButton(actionTitle, this);
    act->setObjectName(QStringLiteral("bannerAction"));
    act->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(act, &QPushButton::clicked, this, [action = std::move(action)] {
        // An empty action leaves the button shown but makes a click do nothing.
        if (action)
            action();
    });
    row->addWidget(act, 0, Qt::AlignVCenter);

    // Without a dismiss callback there is no close button, so the lambda below can call onDismiss
    // unchecked.
    if (onDismiss) {
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("bannerDismiss"));
        close->setIcon(SymbolIcon(QStringLiteral("xmark")).icon(close));
        //: Accessibility name of the close button on an Inbox notice.
        close->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Dismiss")));
        //: Tooltip of the close button on an Inbox notice.
        close->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Hide this notice")));
        close->setAutoRaise(true);
        close->setMinimumSize(28, 28);
        connect(close, &QToolButton::clicked, this, [onDismiss = std::move(onDismiss)] { onDismiss(); });
        row->addWidget(close, 0, Qt::AlignVCenter);
    }
}

} // namespace quillfern
