#pragma once

#include "platform/QuillfernHelp.h"

#include <QToolButton>

namespace quillfern {

// The round "?" button that opens a help page. Main thread.
class HelpLink final : public QToolButton {
    Q_OBJECT
public:
    explicit HelpLink(QuillfernHelp::Anchor anchor, QWidget* parent = nullptr);

    QuillfernHelp::Anchor anchor() const { return anchor_; }

private:
    QuillfernHelp::Anchor anchor_;
};

} // namespace quillfern
