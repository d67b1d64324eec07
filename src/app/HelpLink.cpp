#include "app/HelpLink.h"

#include "platform/Localization.h"

namespace quillfern {

HelpLink::HelpLink(QuillfernHelp::Anchor anchor, QWidget* parent)
    : QToolButton(parent)
    , anchor_(anchor)
{
    setText(QStringLiteral("?"));
    //: What a screen reader says for the round ? button that opens a help page, and its tooltip.
    const QString name = localized(QT_TRANSLATE_NOOP("Quillfern", "Help"));
    setAccessibleName(name);
    setToolTip(name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this, [this] { QuillfernHelp::open(anchor_); });
}

} // namespace quillfern
