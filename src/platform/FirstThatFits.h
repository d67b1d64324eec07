#pragma once

#include <QWidget>

#include <vector>

namespace quillfern {

// Shows the first of its alternatives whose preferred width fits the width it is given, and the
// last one when none does: a row that becomes a column when the window narrows. The choice is made
// again on every resize, font or style change, and when the shown alternative's size hint changes
// (a hidden widget tells its parent nothing, so the others are measured again at the next of these).
//
// - Preferred size: the first alternative's. Minimum: the narrowest minimum among the
//   alternatives, so a layout may narrow it down to the last form.
// - Height for a width: that of the alternative the width would choose.
// - Hidden alternatives keep their state (text, focus policy); only the chosen one is visible.
class FirstThatFits : public QWidget {
    Q_OBJECT

public:
    explicit FirstThatFits(QWidget* parent = nullptr);

    // Takes ownership. Alternatives are tried in the order they were added.
    void addAlternative(QWidget* alternative);
    int count() const { return static_cast<int>(alternatives_.size()); }
    int currentIndex() const { return current_; }
    QWidget* currentAlternative() const;
    // The alternative that `width` would choose; -1 when there is none.
    int indexForWidth(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void currentIndexChanged(int index);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose();
    static int heightOf(const QWidget* alternative, int width);

    std::vector<QWidget*> alternatives_;
    int current_ = -1;
};

} // namespace quillfern
