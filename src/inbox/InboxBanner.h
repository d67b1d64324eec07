#pragma once

#include "platform/QuillfernHelp.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillfern {

// One notice across the top of the Inbox's detail pane: a symbol, one sentence, optionally a help
// button, the one action that fixes the problem and optionally a close button. The sentence is
// plain text. Main thread.
class InboxBanner final : public QWidget {
    Q_OBJECT
public:
    InboxBanner(const QString& systemImage, const QString& message, const QString& actionTitle,
                std::optional<QuillfernHelp::Anchor> helpAnchor, std::function<void()> onDismiss,
                std::function<void()> action, QWidget* parent = nullptr);

    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace quillfern
