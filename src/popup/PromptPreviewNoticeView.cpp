/*
 * Draws a one-line notice in a capsule and reports its size to layouts. sizeHint measures the
 * whole text, with newlines turned to spaces, plus padding; minimumSizeHint lets the notice shrink
 * to the padding alone; shownText elides the text to whatever width it is given. Text and font
 * changes call updateGeometry so the layout asks for the size again, while appearance changes only
 * repaint.
 */
#include "popup/PromptPreviewNoticeView.h"

#include "platform/SystemColor.h"
#include "popup/PromptAccessibility.h"
#include "popup/PromptFonts.h"
#include "popup/PromptShape.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quillfern {

namespace {

constexpr float kNoticeGlassOpacity = 0.86f;

} // namespace

PromptPreviewNoticeView::PromptPreviewNoticeView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notice"));
    setFont(PromptFonts::notice(font()));
    // Presses pass through to whatever lies beneath the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    PromptAccessibility::hide(this);
    // The notice is never wider than its sizeHint but may shrink, which cuts the text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void PromptPreviewNoticeView::setText(const QString& text)
{
    // Equal text skips a needless relayout and repaint.
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void PromptPreviewNoticeView::setAppearance(Appearance appearance)
{
    if (appearance == appearance_)
        return;
    appearance_ = appearance;
    update();
}

QString PromptPreviewNoticeView::shownText() const
{
    QString single = text_;
    // Newlines become spaces so the text stays on one line and its width matches what sizeHint
    // measured.
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The max keeps the elide width from going negative when the widget is narrower than the 24
    // pixels of padding.
    return fontMetrics().elidedText(single, Qt::ElideRight, std::max(0, width() - 2 * kHorizontalPadding));
}

QSize PromptPreviewNoticeView::sizeHint() const
{
    QString single = text_;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Rounding the fractional advance up (83.2 to 84) keeps the text from being elided at its
    // natural width.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(single)));
    return QSize(textWidth + 2 * kHorizontalPadding, fontMetrics().height() + 2 * kVerticalPadding);
}

QSize PromptPreviewNoticeView::minimumSizeHint() const
{
    // The notice can shrink to 24 wide, padding with no text, while keeping its full height.
    return QSize(2 * kHorizontalPadding, sizeHint().height());
}

void PromptPreviewNoticeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QColor fill = resolvedColor(SystemColor::background, palette());
    if (!appearance_.reduceTransparency && !appearance_.increaseContrast)
        fill.setAlphaF(kNoticeGlassOpacity);
    painter.fillPath(promptShapePath(PromptShape::capsule, bounds), fill);
    const QColor primary = resolvedColor(SystemColor::primary, palette());
    if (appearance_.increaseContrast) {
        QColor border = primary;
        // The border is the primary colour at 60% alpha.
        border.setAlphaF(0.6f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(promptShapePath(PromptShape::capsule, bounds.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    painter.setPen(primary);
    painter.drawText(rect().adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0),
                     Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

void PromptPreviewNoticeView::changeEvent(QEvent* event)
{
    // A new font changes the measured size, so the layout must ask for it again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace quillfern
