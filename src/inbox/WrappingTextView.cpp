/*
 * A read-only plain-text QTextEdit that reports its height for a width. heightForWidth lays the
 * document out at the asked width and then restores the old width. sizeHint uses it at the current
 * width, or at least twenty average characters. setText lays the text out again only when it
 * changes.
 */
#include "inbox/WrappingTextView.h"

#include <QTextDocument>

#include <cmath>

namespace quillfern {

WrappingTextView::WrappingTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // Drawn on whatever lies beneath, like a label.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingTextView::setText(const QString& text)
{
    // Passing over identical text keeps the person's selection, which setPlainText would reset.
    if (text == text_)
        return;
    text_ = text;
    setPlainText(text);
    updateGeometry();
}

int WrappingTextView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins() + viewportMargins();
    // Clamped to 1 so that a width narrower than the margins still lays out: for example, width 4
    // with margins of 3 and 3 gives 1.
    const int textWidth = std::max(1, width - margins.left() - margins.right());
    // The document is laid out at the asked width and back: it is small, a view shows a bounded text.
    QTextDocument* shown = document();
    const qreal before = shown->textWidth();
    shown->setTextWidth(textWidth);
    const int height = static_cast<int>(std::ceil(shown->size().height()));
    // The earlier width is put back because this const query changes the live document's layout.
    shown->setTextWidth(before);
    return height + margins.top() + margins.bottom();
}

QSize WrappingTextView::sizeHint() const
{
    const int width = std::max(this->width(), fontMetrics().averageCharWidth() * 20);
    return {width, heightForWidth(width)};
}

QSize WrappingTextView::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

} // namespace quillfern
