#include "app/SettingsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <vector>

namespace quillfern {

namespace {

constexpr int kFormMargin = 20;
constexpr int kSectionSpacing = 18;
constexpr int kSectionInnerSpacing = 6;
constexpr int kBoxHorizontalMargin = 12;
constexpr int kBoxVerticalMargin = 9;
constexpr int kRowSpacing = 18;
constexpr qreal kBoxRadius = 7;

// The grouped panel of a section: a rounded fill a shade off the window's, and a line between
// neighbouring rows that are shown. Colours are read from the palette when it is painted.
class Box final : public QWidget {
public:
    explicit Box(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(panel, kBoxRadius, kBoxRadius);
        QColor fill = colours.color(QPalette::Base);
        fill.setAlpha(170);
        painter.fillPath(path, fill);
        QColor edge = colours.color(QPalette::Mid);
        edge.setAlpha(110);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(path);

        painter.setRenderHint(QPainter::Antialiasing, false);
        std::vector<QRect> shown;
        for (int index = 0; layout() && index < layout()->count(); ++index) {
            QWidget* row = layout()->itemAt(index)->widget();
            if (row && row->isVisibleTo(this))
                shown.push_back(row->geometry());
        }
        for (std::size_t index = 1; index < shown.size(); ++index) {
            const int y = (shown[index - 1].bottom() + shown[index].top() + 1) / 2;
            painter.drawLine(kBoxHorizontalMargin, y, width() - 1, y);
        }
    }
};

// The font at a share of its size, whether its size is given in points or in pixels.
QFont scaled(QFont font, qreal factor)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    return font;
}

} // namespace

SettingsForm::Section::Section(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionInnerSpacing);
    if (!header.isEmpty()) {
        header_ = new QLabel(header, this);
        header_->setTextFormat(Qt::PlainText);
        header_->setWordWrap(true);
        QFont bold = header_->font();
        bold.setWeight(QFont::DemiBold);
        header_->setFont(bold);
        header_->setContentsMargins(kBoxHorizontalMargin / 2, 0, 0, 0);
        layout->addWidget(header_);
    }
    box_ = new Box(this);
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(kBoxHorizontalMargin, kBoxVerticalMargin, kBoxHorizontalMargin, kBoxVerticalMargin);
    rows_->setSpacing(kRowSpacing);
    layout->addWidget(box_);
    // A section without rows shows only its header and footer.
    box_->hide();
}

void SettingsForm::Section::addRow(QWidget* row)
{
    rows_->addWidget(row);
    box_->show();
}

QLabel* SettingsForm::Section::setFooterText(const QString& text)
{
    QLabel* label = footerLabel(text);
    setFooter(label);
    return label;
}

void SettingsForm::Section::setFooter(QWidget* footer)
{
    if (footer_)
        footer_->deleteLater();
    footer_ = footer;
    footer_->setParent(this);
    footer_->setContentsMargins(kBoxHorizontalMargin / 2, 0, kBoxHorizontalMargin / 2, 0);
    static_cast<QVBoxLayout*>(layout())->addWidget(footer_);
}

SettingsForm::SettingsForm(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFormMargin, kFormMargin, kFormMargin, kFormMargin);
    layout->setSpacing(kSectionSpacing);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SettingsForm::Section* SettingsForm::addSection(const QString& header)
{
    auto* section = new Section(header, this);
    layout()->addWidget(section);
    return section;
}

QSize SettingsForm::sizeHint() const
{
    const QLayout* column = layout();
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(kWidth) : column->totalSizeHint().height();
    return {kWidth, height};
}

QSize SettingsForm::minimumSizeHint() const
{
    return sizeHint();
}

QWidget* SettingsForm::labelledRow(QLabel* label, QWidget* value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label, 0, Qt::AlignLeading | Qt::AlignVCenter);
    // The value takes the rest of the row, so that a status or notice that wraps uses the width
    // beside the label; a value that wants to sit at the trailing edge puts itself there.
    layout->addWidget(value, 1, Qt::AlignVCenter);
    return row;
}

void SettingsForm::setRowShown(QWidget* row, bool shown)
{
    // Shown without a parent, a widget would become a window of its own.
    if (!shown)
        row->hide();
    else if (row->parentWidget())
        row->show();
}

QLabel* SettingsForm::footerLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setFont(captionFont(label->font()));
    return label;
}

QFont SettingsForm::captionFont(QFont font)
{
    return scaled(std::move(font), 0.85);
}

QFont SettingsForm::calloutFont(QFont font)
{
    return scaled(std::move(font), 0.93);
}

} // namespace quillfern
