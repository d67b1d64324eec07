/*
 * Lays out the card's middle: a summary area that holds either the cut description or the analysis
 * status row, then the filename field. setInputs stores the record and its analysis state, and
 * only when they differ from the stored ones does refreshArea choose what shows and how much
 * height the area keeps. DescriptionLabel reports a height for every width and recuts its text on
 * each resize. Font changes restyle the status row and rerun refreshArea.
 */
#include "popup/PromptDetails.h"

#include "imaging/AnalysisStatusRow.h"
#include "platform/MainThread.h"
#include "popup/PromptFilenameField.h"
#include "popup/PromptFonts.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quillfern {

namespace {

// `text` as it fits in `maxLines` lines of `width`: whole, or cut with an ellipsis at the end of
// the last line.
QString cutToLines(const QString& text, const QFont& font, int width, int maxLines)
{
    // With no width, the text comes back whole. resizeEvent cuts it again once the label has a
    // width.
    if (width <= 0 || text.isEmpty())
        return text;
    // Line breaks in the text break lines here too.
    QString broken = text;
    broken.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    QTextLayout layout(broken, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    int lastStart = 0;
    bool more = false;
    // Lines are laid out one at a time, and a line beyond maxLines means text remains. Example:
    // with maxLines 3 and text that needs 5 lines, three lines are counted, lastStart is where the
    // third begins, and the fourth line sets `more`.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (lines == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        ++lines;
    }
    layout.endLayout();
    if (!more)
        return text;
    // The last line runs on to the end and gives way with an ellipsis.
    QString last = text.mid(lastStart);
    last.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.left(lastStart) + QFontMetricsF(font).elidedText(last, Qt::ElideRight, width);
}

// A description of at most three lines, selectable, cut at the width it is given.
class DescriptionLabel final : public QLabel {
public:
    explicit DescriptionLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setAlignment(Qt::AlignLeading | Qt::AlignTop);
        // Ignored horizontally: the label takes whatever width the layout gives and cuts its text
        // to that width, never asking for the full text's width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString& text)
    {
        full_ = text;
        setAccessibleName(text);
        refresh(width());
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QString shown = cutToLines(full_, font(), width, PromptDetails::kMaximumDescriptionLines);
        // Measures the cut text in a very tall box of that width, at least 1 pixel wide, so only
        // its wrapped height counts.
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20),
                                                        Qt::TextWordWrap | Qt::TextWrapAnywhere, shown);
        return bounds.height();
    }
    QSize sizeHint() const override { return QSize(QLabel::sizeHint().width(), heightForWidth(width())); }
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refresh(width());
    }

private:
    void refresh(int width)
    {
        const QString shown = cutToLines(full_, font(), width, PromptDetails::kMaximumDescriptionLines);
        if (shown != text())
            setText(shown);
    }

    QString full_;
};

} // namespace

PromptDetails::PromptDetails(QWidget* parent)
    : QWidget(parent)
{
    assertMainThread();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    area_ = new QWidget(this);
    auto* areaLayout = new QVBoxLayout(area_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    description_ = new DescriptionLabel(area_);
    description_->setObjectName(QStringLiteral("description"));
    status_ = new AnalysisStatusRow(area_);
    areaLayout->addWidget(description_);
    areaLayout->addWidget(status_);
    areaLayout->addStretch(1);

    field_ = new PromptFilenameField(this);
    layout->addWidget(area_);
    layout->addWidget(field_);
    applyFonts();
}

void PromptDetails::setInputs(const ScreenshotItem& item, bool isAnalyzing, AnalysisAvailability availability)
{
    Inputs inputs{item, isAnalyzing, availability};
    // Equal inputs change nothing, so repeated calls with the same record skip the refresh.
    if (inputs_ == inputs)
        return;
    inputs_ = std::move(inputs);
    refreshArea();
}

void PromptDetails::refreshArea()
{
    if (!inputs_)
        return;
    const ScreenshotItem& item = inputs_->item;
    field_->setFileExtension(QFileInfo(item.url.path()).suffix());

    const bool describes = item.imageDescription.has_value();
    // Until analysis runs or has described the screenshot, only its status shows (often nothing).
    const bool reservesRoom = inputs_->isAnalyzing || describes;
    auto* description = static_cast<DescriptionLabel*>(description_);
    if (describes)
        description->setFullText(*item.imageDescription);
    description_->setVisible(describes);
    // The status row shows only when there is no description and the row has something to say.
    // Once a description exists, the row hides.
    status_->setInputs(item, inputs_->isAnalyzing, inputs_->availability,
                       AnalysisStatusSurface::popup, {});
    status_->setVisible(!describes && !status_->isEmpty());
    const QFontMetricsF metrics(description_->font());
    // Example: a line spacing of 16.5 gives ceil(33.0) = 33 pixels for the two reserved lines.
    // With nothing to reserve, the minimum is 0.
    area_->setMinimumHeight(reservesRoom ? int(std::ceil(metrics.lineSpacing() * kReservedLines)) : 0);
    // The area hides only when no room is reserved and the status row is empty.
    area_->setVisible(reservesRoom || !status_->isEmpty());
}

void PromptDetails::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        applyFonts();
    QWidget::changeEvent(event);
}

void PromptDetails::applyFonts()
{
    // In the constructor this runs before any inputs exist, so refreshArea is skipped there. A
    // later font change reruns it because the reserved height depends on the description's line
    // spacing.
    status_->setFont(PromptFonts::callout(font()));
    if (inputs_)
        refreshArea();
}

} // namespace quillfern
