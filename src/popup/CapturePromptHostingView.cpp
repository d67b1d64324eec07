#include "popup/CapturePromptHostingView.h"

#include "platform/MainThread.h"
#include "popup/CapturePromptView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace quillfern {

CapturePromptHostingView::CapturePromptHostingView(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
    , shadow_(CapturePromptView::kCornerRadius)
{
    assertMainThread();
    setObjectName(QStringLiteral("promptRoot"));
    setAttribute(Qt::WA_TranslucentBackground);
    layout_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout_->setSpacing(0);
    // The controller sizes the window; a layout that set its least size would fight it.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
}

void CapturePromptHostingView::setContent(const CapturePromptContent& content, AppModel* model,
                                          const CapturePromptEnvironment& environment, Appearance appearance)
{
    bool withholds = false;
    if (card_ && card_->content().item.id == content.item.id) {
        card_->setContent(content);
    } else {
        // The person was choosing in the card's list or typing its name when it went away: those
        // keys were not meant for the next screenshot.
        withholds = card_ && card_->holdsUnfinishedKeys();
        clear();
        card_ = new CapturePromptView(content, model, environment, appearance, this);
        connect(card_, &CapturePromptView::naturalHeightChanged, this, &CapturePromptHostingView::cardHeightChanged);
        connect(card_, &CapturePromptView::keyboardFocusWanted, this, &CapturePromptHostingView::keyboardFocusWanted);
    }
    placeCard(content.scrolls);
    if (withholds)
        card_->withholdKeys();
    update();
}

void CapturePromptHostingView::clear(bool now)
{
    if (scrollArea_) {
        scrollArea_->takeWidget();
        layout_->removeWidget(scrollArea_);
        scrollArea_->deleteLater();
        scrollArea_ = nullptr;
    }
    if (card_) {
        // Its list goes with it, now: a list left open would take keys for a card that is gone.
        card_->closeOpenList();
        layout_->removeWidget(card_);
        card_->hide();
        // Usually deleted on a later turn: the card may be in the middle of one of its own actions.
        if (now)
            delete card_.data();
        else
            card_->deleteLater();
        card_ = nullptr;
    }
    update();
}

void CapturePromptHostingView::placeCard(bool scrolls)
{
    if (!card_)
        return;
    if (scrolls && !scrollArea_) {
        layout_->removeWidget(card_);
        scrollArea_ = new QScrollArea(this);
        scrollArea_->setFrameShape(QFrame::NoFrame);
        scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scrollArea_->setAttribute(Qt::WA_TranslucentBackground);
        scrollArea_->viewport()->setAutoFillBackground(false);
        scrollArea_->setFixedWidth(CapturePromptView::kWidth);
        // The card gives the scroll bar its room.
        card_->setFixedWidth(CapturePromptView::kWidth - scrollArea_->verticalScrollBar()->sizeHint().width());
        scrollArea_->setWidget(card_);
        layout_->addWidget(scrollArea_);
        scrollArea_->show();
    } else if (!scrolls && scrollArea_) {
        scrollArea_->takeWidget();
        layout_->removeWidget(scrollArea_);
        scrollArea_->deleteLater();
        scrollArea_ = nullptr;
        card_->setParent(this);
        card_->setFixedWidth(CapturePromptView::kWidth);
        layout_->addWidget(card_, 0, Qt::AlignHCenter);
        card_->show();
    } else if (!scrolls && layout_->indexOf(card_) < 0) {
        layout_->addWidget(card_, 0, Qt::AlignHCenter);
        card_->show();
    }
}

void CapturePromptHostingView::setAppearance(Appearance appearance)
{
    if (card_)
        card_->setAppearance(appearance);
}

void CapturePromptHostingView::setPaintsShadow(bool paints)
{
    if (paints == paintsShadow_)
        return;
    paintsShadow_ = paints;
    update();
}

QRectF CapturePromptHostingView::cardRect() const
{
    return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

QPainterPath CapturePromptHostingView::cardShape() const
{
    QPainterPath shape;
    shape.addRoundedRect(cardRect(), CapturePromptView::kCornerRadius, CapturePromptView::kCornerRadius);
    return shape;
}

int CapturePromptHostingView::naturalHeight() const
{
    if (!card_)
        return 2 * kMargin;
    return card_->heightForWidth(card_->minimumWidth()) + 2 * kMargin;
}

void CapturePromptHostingView::paintEvent(QPaintEvent*)
{
    if (!card_ || !paintsShadow_)
        return;
    QPainter painter(this);
    shadow_.paint(painter, cardRect());
}

void CapturePromptHostingView::mousePressEvent(QMouseEvent* event)
{
    // Only the card takes presses; the margin around it is not part of the popup.
    event->ignore();
}

} // namespace quillfern
