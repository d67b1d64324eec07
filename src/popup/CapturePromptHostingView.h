#pragma once

#include "platform/Appearance.h"
#include "popup/CapturePromptContent.h"
#include "popup/CapturePromptView.h"
#include "popup/PromptCardShadow.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace quillfern {

class AppModel;

// The root of the popup's panel: the card for the current screenshot, in a scroll area when the
// screen is too short for it, with a transparent 24-pixel margin all round into which the card's
// shadow falls. Presses in the margin reach nothing. A new screenshot gets a new card (and fresh
// state); new content for the same one updates the card it has. Main thread.
class CapturePromptHostingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 24;

    explicit CapturePromptHostingView(QWidget* parent = nullptr);

    // Shows `content` acting on `model`; the environment must outlive the card.
    void setContent(const CapturePromptContent& content, AppModel* model, const CapturePromptEnvironment& environment,
                    Appearance appearance);
    // Shows nothing. `now`: the card goes at once rather than on the next turn of the loop (only
    // when nothing of the card is running).
    void clear(bool now = false);
    void setAppearance(Appearance appearance);
    // Whether the card casts its shadow: only where the window can be translucent.
    void setPaintsShadow(bool paints);
    bool paintsShadow() const { return paintsShadow_; }

    CapturePromptView* card() const { return card_; }
    bool scrolls() const { return scrollArea_ != nullptr; }
    // The card's place, in this view's coordinates, and its rounded outline.
    QRectF cardRect() const;
    QPainterPath cardShape() const;
    // The height this view needs for the card as it is now, whatever the snapshot says (a notice
    // shown for a moment is the card's own state); 2 × kMargin without a card.
    int naturalHeight() const;

signals:
    // The card's own height changed.
    void cardHeightChanged();
    // A press into the card's filename field: it wants keyboard focus.
    void keyboardFocusWanted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void placeCard(bool scrolls);

    QVBoxLayout* layout_;
    QPointer<CapturePromptView> card_;
    QScrollArea* scrollArea_ = nullptr;
    PromptCardShadow shadow_;
    bool paintsShadow_ = true;
};

} // namespace quillfern
