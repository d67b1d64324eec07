/*
 * Lays out one leading widget and an optional trailing button, each owned through a QWidgetItem.
 * place() is the single computation behind setGeometry, heightForWidth and, through it, sizeHint.
 * place() asks besideAt, which uses leadingHeight and besideHeight, whether the button sits to the
 * right of the text or below it. Items are fixed at construction. takeAt releases one, after which
 * count, slotOf and itemAt index only what remains.
 */
#include "imaging/TrailingButtonLayout.h"

#include <QAbstractButton>
#include <QWidgetItem>

#include <algorithm>

namespace quillfern {

TrailingButtonLayout::TrailingButtonLayout(QWidget* parent, QWidget* leading, QAbstractButton* button, int spacing,
                                           int firstLineOffset)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_firstLineOffset(firstLineOffset)
{
    setContentsMargins(0, 0, 0, 0);
    // addChildWidget makes the widget a child of the layout's parent widget, so it is shown and
    // moved by this layout.
    addChildWidget(leading);
    m_leading = std::make_unique<QWidgetItem>(leading);
    if (button) {
        addChildWidget(button);
        m_button = std::make_unique<QWidgetItem>(button);
    }
}

TrailingButtonLayout::~TrailingButtonLayout() = default;

void TrailingButtonLayout::addItem(QLayoutItem* item)
{
    // The two items are given at construction; anything else is not laid out.
    delete item;
}

int TrailingButtonLayout::count() const { return int(m_leading != nullptr) + int(m_button != nullptr); }

// The items present, in order: one may have been taken (its widget deleted or moved away).
// Which one the index names: 0 the leading one, 1 the button, -1 none.
int TrailingButtonLayout::slotOf(int index) const
{
    if (index < 0 || index >= count())
        return -1;
    // For example, after the leading item is taken, count() is 1 and index 0 maps to slot 1, the
    // button.
    return index == 0 && m_leading ? 0 : 1;
}

QLayoutItem* TrailingButtonLayout::itemAt(int index) const
{
    switch (slotOf(index)) {
    case 0:
        return m_leading.get();
    case 1:
        return m_button.get();
    }
    return nullptr;
}

QLayoutItem* TrailingButtonLayout::takeAt(int index)
{
    const int slot = slotOf(index);
    if (slot < 0)
        return nullptr;
    // Releasing hands ownership to the caller, as QLayout::takeAt requires. invalidate() then
    // drops cached geometry, since count() has changed.
    QLayoutItem* item = slot == 0 ? m_leading.release() : m_button.release();
    invalidate();
    return item;
}

Qt::Orientations TrailingButtonLayout::expandingDirections() const { return Qt::Horizontal; }

int TrailingButtonLayout::leadingHeight(int width) const
{
    if (!m_leading)
        return 0;
    // A leading widget without height-for-width keeps its preferred height at any width.
    return m_leading->hasHeightForWidth() ? m_leading->heightForWidth(width) : m_leading->sizeHint().height();
}

QSize TrailingButtonLayout::leadingMinimum() const { return m_leading ? m_leading->minimumSize() : QSize(0, 0); }

bool TrailingButtonLayout::besideAt(int width) const
{
    if (!m_button)
        return true;
    const QSize button = m_button->sizeHint();
    // The leading widget's minimum width, the spacing and the button must fit side by side. With a
    // minimum of 120, spacing 8 and a button 80 wide, any width under 208 puts the button below.
    if (width < leadingMinimum().width() + m_spacing + button.width())
        return false;
    // Beside the text unless that makes the row taller than the button below it would.
    return besideHeight(width) <= leadingHeight(width) + m_spacing + button.height();
}

int TrailingButtonLayout::besideHeight(int width) const
{
    const QSize button = m_button->sizeHint();
    // The text is measured in the width left after the button and the spacing.
    const int text = leadingHeight(width - m_spacing - button.width());
    // With an offset, the row must reach both the text's bottom and the button's. With offset 4,
    // text 20 and button 28, the height is max(24, 28) = 28.
    return m_firstLineOffset > 0 ? std::max(m_firstLineOffset + text, button.height()) : std::max(text, button.height());
}

TrailingButtonLayout::Placement TrailingButtonLayout::place(const QRect& rect) const
{
    Placement p;
    if (!m_button) {
        p.height = leadingHeight(rect.width());
        p.leading = QRect(rect.x(), rect.y(), rect.width(), p.height);
        return p;
    }
    const QSize button = m_button->sizeHint();
    if (!besideAt(rect.width())) {
        // Stacked, the text takes the full width, and the button keeps its size hint and is
        // aligned to the left below the text.
        const int text = leadingHeight(rect.width());
        p.leading = QRect(rect.x(), rect.y(), rect.width(), text);
        p.button = QRect(QPoint(rect.x(), rect.y() + text + m_spacing), button);
        p.height = text + m_spacing + button.height();
        return p;
    }
    const int textWidth = rect.width() - m_spacing - button.width();
    const int text = leadingHeight(textWidth);
    int textTop = 0;
    int buttonTop = 0;
    if (m_firstLineOffset > 0) {
        textTop = m_firstLineOffset;
        p.height = std::max(textTop + text, button.height());
    } else {
        p.height = std::max(text, button.height());
        // When centred with text 20 and button 28, the height is 28, the text starts 4 down and
        // the button at 0.
        textTop = (p.height - text) / 2;
        buttonTop = (p.height - button.height()) / 2;
    }
    p.leading = QRect(rect.x(), rect.y() + textTop, textWidth, text);
    // rect.right() + 1 is the first x past the rect, so the button's right edge meets the rect's
    // right edge.
    p.button = QRect(QPoint(rect.right() + 1 - button.width(), rect.y() + buttonTop), button);
    return p;
}

// place() reads only the rect's width and position, so a zero height is enough to measure.
int TrailingButtonLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0)).height; }

QSize TrailingButtonLayout::sizeHint() const
{
    const QSize leading = m_leading ? m_leading->sizeHint() : QSize(0, 0);
    if (!m_button)
        return leading;
    // The preferred width places both items side by side at their preferred widths.
    const int width = leading.width() + m_spacing + m_button->sizeHint().width();
    return { width, heightForWidth(width) };
}

QSize TrailingButtonLayout::minimumSize() const
{
    // The height at a given width comes from heightForWidth; the minimum height would otherwise
    // be that of the narrowest width, at every width.
    const QSize leading = leadingMinimum();
    // The button's size hint is used, not its minimum, because place() always gives the button its
    // size hint.
    const QSize button = m_button ? m_button->sizeHint() : QSize(0, 0);
    return { std::max(leading.width(), button.width()), std::max(leading.height(), button.height()) };
}

void TrailingButtonLayout::setGeometry(const QRect& rect)
{
    // The base call records the rect so geometry() reports it.
    QLayout::setGeometry(rect);
    const Placement p = place(rect);
    if (m_leading)
        m_leading->setGeometry(p.leading);
    if (m_button)
        m_button->setGeometry(p.button);
}

} // namespace quillfern
