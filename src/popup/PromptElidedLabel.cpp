/*
 * Keeps the full text apart from what the label shows, and recomputes the shown line, elided on
 * the right, whenever the text, the width or the font changes. setFullText ignores a repeat of the
 * same text.
 */
#include "popup/PromptElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace quillfern {

PromptElidedLabel::PromptElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored horizontally so the layout may shrink the label below its text's width.
    // minimumSizeHint serves the same end by reporting a width of 0.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void PromptElidedLabel::setFullText(const QString& text)
{
    if (text == fullText_)
        return;
    fullText_ = text;
    refresh();
    updateGeometry();
}

QString PromptElidedLabel::shownText() const
{
    // Line breaks would make a second line; they show as spaces.
    QString single = fullText_;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int room = std::max(0, contentsRect().width());
    return fontMetrics().elidedText(single, Qt::ElideRight, room);
}

QSize PromptElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void PromptElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void PromptElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

void PromptElidedLabel::refresh()
{
    const QString shown = shownText();
    if (shown != text())
        setText(shown);
}

} // namespace quillfern
