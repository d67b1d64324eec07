/*
 * Lays out a row of an optional icon and a text. IconView draws the icon through a callback into
 * SettingsLabel: the set image if there is one, else the named symbol tinted from the palette.
 * TextLabel holds the text and shows it wrapped or, in single-line mode, shortened in the middle
 * to fit its width. SettingsLabel keeps the unaltered text in fullText_. showText passes that
 * text, with line breaks turned into spaces in single-line mode, to the text part and to the
 * accessible name, and runs again on font or style changes.
 */
#include "app/SettingsLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfern {

namespace {

// The text part. Wrapped, it is a plain QLabel. On one line it asks for its whole text's width
// but makes do with a few characters, and shows what fits with an ellipsis in the middle.
class TextLabel final : public QLabel {
public:
    explicit TextLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::NoTextInteraction);
    }

    void setSingleLine(bool singleLine)
    {
        singleLine_ = singleLine;
        setWordWrap(!singleLine);
        showWhatFits();
        updateGeometry();
    }

    void setFullText(const QString& text)
    {
        full_ = text;
        showWhatFits();
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        if (!singleLine_)
            return QLabel::sizeHint();
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(full_) + 2, metrics.height()};
    }
    QSize minimumSizeHint() const override
    {
        if (!singleLine_)
            return QLabel::minimumSizeHint();
        const QFontMetrics metrics = fontMetrics();
        // The minimum width is the whole text's width or the width of "M…M", whichever is smaller,
        // so a single-line label can shrink to about three characters.
        return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("M…M"))), metrics.height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Shortening depends on the current width, so each resize redoes it; wrapped text needs
        // nothing here because QLabel reflows it itself.
        if (singleLine_)
            showWhatFits();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            showWhatFits();
    }

private:
    void showWhatFits()
    {
        // This calls QLabel::setText directly, so full_ keeps the unaltered text and each resize
        // shortens from it, not from a string already shortened.
        QLabel::setText(singleLine_ ? fontMetrics().elidedText(full_, Qt::ElideMiddle, width()) : full_);
    }

    QString full_;
    bool singleLine_ = false;
};

class IconView final : public QWidget {
public:
    IconView(std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
        : QWidget(parent)
        , paint_(std::move(paint))
    {
        setFixedSize(SettingsLabel::kIconSize, SettingsLabel::kIconSize);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A disabled label's icon is painted at half opacity.
        if (!isEnabled())
            painter.setOpacity(0.5);
        paint_(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> paint_;
};

QString oneLine(QString text)
{
    for (QChar& c : text) {
        // Newlines, tabs and Unicode line and paragraph separators become spaces, so single-line
        // text never breaks; the text's length stays the same.
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

} // namespace

SettingsLabel::Tint SettingsLabel::tint(SymbolTint tint)
{
    // The tint is resolved against the palette handed in at paint time, so a palette change
    // recolours the symbol on its next paint.
    return [tint](const QPalette& palette) { return resolvedTint(tint, palette); };
}

SettingsLabel::SettingsLabel(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kIconSpacing);
    // The icon sits in its own column above a stretch, so it stays at the top while the text
    // wraps. showText sets the column's top margin; for example, a 20-pixel line height and a
    // 16-pixel icon give a margin of 2.
    iconColumn_ = new QVBoxLayout;
    iconColumn_->setContentsMargins(0, 0, 0, 0);
    icon_ = new IconView(
        [this](QPainter& painter, const QRect& rect) {
            if (!image_.isNull()) {
                image_.paint(&painter, rect);
                return;
            }
            const SymbolIcon symbol(symbol_);
            painter.drawPixmap(rect.topLeft(),
                               symbol.pixmap(rect.size(), devicePixelRatioF(), tint_ ? tint_(palette()) : QColor()));
        },
        this);
    iconColumn_->addWidget(icon_);
    iconColumn_->addStretch();
    layout->addLayout(iconColumn_);
    text_ = new TextLabel(this);
    text_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(text_, 1);
    // The icon stays hidden until setSymbol or setImage gives it something to draw.
    icon_->hide();
    showText();
}

SettingsLabel::SettingsLabel(const QString& text, const QString& symbol, Tint tint, QWidget* parent)
    : SettingsLabel(parent)
{
    setSymbol(symbol, std::move(tint));
    setText(text);
}

QString SettingsLabel::text() const
{
    return fullText_;
}

void SettingsLabel::setText(const QString& text)
{
    fullText_ = text;
    showText();
}

void SettingsLabel::setSymbol(const QString& symbol, Tint tint)
{
    symbol_ = symbol;
    tint_ = std::move(tint);
    // The icon is visible whenever it has a symbol name or an image; clearing both hides it.
    icon_->setVisible(!symbol_.isEmpty() || !image_.isNull());
    icon_->update();
}

void SettingsLabel::setImage(const QIcon& image)
{
    image_ = image;
    icon_->setVisible(!symbol_.isEmpty() || !image_.isNull());
    icon_->update();
}

void SettingsLabel::setSecondary(bool secondary)
{
    text_->setForegroundRole(secondary ? QPalette::PlaceholderText : QPalette::WindowText);
}

void SettingsLabel::setSingleLine(bool singleLine)
{
    singleLine_ = singleLine;
    // text_ is the TextLabel made in the constructor, which this cast relies on.
    static_cast<TextLabel*>(text_)->setSingleLine(singleLine);
    showText();
}

void SettingsLabel::setTextAlignment(Qt::Alignment alignment)
{
    text_->setAlignment(alignment);
}

void SettingsLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showText();
}

void SettingsLabel::showText()
{
    const QString shown = singleLine_ ? oneLine(fullText_) : fullText_;
    static_cast<TextLabel*>(text_)->setFullText(shown);
    // The accessible name follows the text made one line but not its shortened form, so a screen
    // reader hears the whole text.
    setAccessibleName(shown);
    // The icon sits level with the first line of text, however many lines it wraps to.
    iconColumn_->setContentsMargins(0, std::max(0, (text_->fontMetrics().height() - kIconSize) / 2), 0, 0);
}

} // namespace quillfern
