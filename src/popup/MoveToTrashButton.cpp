#include "popup/MoveToTrashButton.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/SymbolIcon.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace quillfern {

MoveToTrashButton::MoveToTrashButton(bool deletes, std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
    , deletes_(!deletes)
    , action_(std::move(action))
{
    assertMainThread();
    setDeletes(deletes);
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

void MoveToTrashButton::setDeletes(bool deletes)
{
    if (deletes == deletes_)
        return;
    deletes_ = deletes;
    if (deletes) {
        //: Button that deletes a screenshot's file for good instead of moving it to the Trash (title case).
        setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Delete")));
        setIcon(SymbolIcon(QStringLiteral("trash.slash")).icon(this, destructiveRed));
    } else {
        //: Button that moves a screenshot to the Trash (title case).
        setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Move to Trash")));
        setIcon(SymbolIcon(QStringLiteral("trash")).icon(this, destructiveRed));
    }
}

void MoveToTrashButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QColor red = resolvedColor(destructiveRed, palette());
    // A disabled button keeps the palette's disabled text: red would offer what it does not.
    for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText}) {
        option.palette.setColor(QPalette::Active, role, red);
        option.palette.setColor(QPalette::Inactive, role, red);
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace quillfern
