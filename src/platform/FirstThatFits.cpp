/*
 * Implements a container that holds several alternative widgets and shows only the one that fits
 * its width. Adding an alternative, a resize, and the layout-request, font and style events all
 * call choose. choose asks indexForWidth for an index, gives that alternative the whole rect and
 * hides the rest. Size hints come from the first alternative, the minimum from the narrowest, and
 * height for a width from the alternative that width selects.
 */
#include "platform/FirstThatFits.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace quillfern {

FirstThatFits::FirstThatFits(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void FirstThatFits::addAlternative(QWidget* alternative)
{
    // The alternative is reparented and hidden first; choose then decides whether it is the one
    // shown.
    alternative->setParent(this);
    alternatives_.push_back(alternative);
    alternative->hide();
    choose();
    updateGeometry();
}

QWidget* FirstThatFits::currentAlternative() const
{
    return current_ >= 0 ? alternatives_[static_cast<std::size_t>(current_)] : nullptr;
}

int FirstThatFits::indexForWidth(int width) const
{
    if (alternatives_.empty())
        return -1;
    // The last alternative is never tested; it is the fallback. With preferred widths 300, 200 and
    // 120, a width of 250 gives index 1 and a width of 100 gives index 2, even though it does not
    // fit.
    for (std::size_t index = 0; index + 1 < alternatives_.size(); ++index) {
        if (alternatives_[index]->sizeHint().width() <= width)
            return static_cast<int>(index);
    }
    return count() - 1;
}

QSize FirstThatFits::sizeHint() const
{
    return alternatives_.empty() ? QSize(0, 0) : alternatives_.front()->sizeHint();
}

QSize FirstThatFits::minimumSizeHint() const
{
    if (alternatives_.empty())
        return {0, 0};
    const auto narrowest = std::min_element(alternatives_.begin(), alternatives_.end(), [](QWidget* a, QWidget* b) {
        return a->minimumSizeHint().width() < b->minimumSizeHint().width();
    });
    const QSize minimum = (*narrowest)->minimumSizeHint();
    // The height the narrowest form needs at its own minimum width, so a column never clips.
    return {minimum.width(), std::max(minimum.height(), heightOf(*narrowest, minimum.width()))};
}

bool FirstThatFits::hasHeightForWidth() const
{
    return !alternatives_.empty();
}

int FirstThatFits::heightForWidth(int width) const
{
    const int index = indexForWidth(width);
    // With no alternatives, indexForWidth gives -1 and the height is 0.
    return index < 0 ? 0 : heightOf(alternatives_[static_cast<std::size_t>(index)], width);
}

int FirstThatFits::heightOf(const QWidget* alternative, int width)
{
    if (alternative->hasHeightForWidth())
        return alternative->heightForWidth(width);
    return alternative->sizeHint().height();
}

bool FirstThatFits::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // An alternative's hint changed (its text, its font): the fitting one may be another now.
        choose();
        updateGeometry();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void FirstThatFits::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, so width() below already has the new size.
    QWidget::resizeEvent(event);
    choose();
}

void FirstThatFits::choose()
{
    const int index = indexForWidth(width());
    for (int i = 0; i < count(); ++i) {
        QWidget* alternative = alternatives_[static_cast<std::size_t>(i)];
        if (i == index) {
            alternative->setGeometry(rect());
            alternative->show();
        } else {
            alternative->hide();
        }
    }
    // The signal fires only on a real change, including the first one from -1 to 0 when the first
    // alternative is added.
    if (index != current_) {
        current_ = index;
        emit currentIndexChanged(index);
    }
}

} // namespace quillfern
