#pragma once

#include <QLayout>

#include <memory>

class QAbstractButton;

namespace quillfern {

// A text (with whatever stands beside it) and an optional button after it: side by side while the
// width offered leaves the text room for its longest word and that is no taller than the button
// below the text; else the button goes below, so that the text is never cut. Side by side, the
// two are either centred vertically or set so that the first line of text is level with the
// button's text.
class TrailingButtonLayout final : public QLayout {
public:
    // `leading` is required; `button` may be null. `firstLineOffset` > 0 sets the two on the first
    // line: the text starts that far below the button's top.
    TrailingButtonLayout(QWidget* parent, QWidget* leading, QAbstractButton* button, int spacing, int firstLineOffset);
    ~TrailingButtonLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

    // Whether the button stands beside the text at this width (true when there is no button).
    bool besideAt(int width) const;

private:
    struct Placement {
        QRect leading;
        QRect button;
        int height = 0;
    };
    Placement place(const QRect& rect) const;
    int slotOf(int index) const;
    QSize leadingMinimum() const;
    int leadingHeight(int width) const;
    int besideHeight(int width) const;

    std::unique_ptr<QLayoutItem> m_leading;
    std::unique_ptr<QLayoutItem> m_button;
    int m_spacing;
    int m_firstLineOffset;
};

} // namespace quillfern
