/*
 * Builds the pane shown when several Inbox screenshots are selected: a heading with the count, one
 * summary line per kind of record, a progress bar while Extract Text reads a batch, and the Keep,
 * Mark Temporary and Move to Trash buttons. Summary::of counts the items by state, keeps
 * unavailable ones apart, and, when a chosen set is given, counts only the items in it. kinds()
 * turns these counts into the lines shown. setInputs sets the heading text on every call, but
 * rebuilds the summary lines only when their list of kinds differs from the one shown. It enables
 * the buttons from the summary.
 */
#include "inbox/ScreenshotSelectionView.h"

#include "platform/TextStyles.h"
#include "inbox/ScreenshotStatusIcon.h"
#include "platform/Localization.h"
#include "platform/SymbolIcon.h"
#include "popup/MoveToTrashButton.h"
#include "popup/RowLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quillfern {

SelectionTemporaryMenu::SelectionTemporaryMenu(std::function<void(TemporaryDuration)> action, QWidget* parent)
    //: Button with a menu of durations in the Inbox’s selection pane.
    : QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Mark Temporary")), parent)
{
    setObjectName(QStringLiteral("markTemporaryButton"));
    setIcon(SymbolIcon(QStringLiteral("clock")).icon(this));
    //: Tooltip of the Mark Temporary button in the Inbox’s selection pane.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Keep these screenshots for a set time, then move them to Trash")));
    auto* menu = new QMenu(this);
    // Each duration gets its own menu action. The action is checked when triggered, so an empty
    // function makes the items do nothing.
    for (const TemporaryDuration duration : kAllTemporaryDurations) {
        connect(menu->addAction(title(duration)), &QAction::triggered, this, [action, duration] {
            if (action)
                action(duration);
        });
    }
    setMenu(menu);
}

TextExtractionProgress::TextExtractionProgress(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("textExtractionProgress"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(TextStyles::font(TextStyles::Style::subheadline, font()));
    column->addWidget(label_);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    setMaximumWidth(kMaximumWidth);
}

QSize TextExtractionProgress::sizeHint() const
{
    // The width stays at the maximum, whatever the label needs, so the bar doesn't change size as
    // the text changes; the height comes from the layout.
    return QSize(kMaximumWidth, QWidget::sizeHint().height());
}

void TextExtractionProgress::setBatch(const InboxPresentation::TextExtractionBatch& batch)
{
    //: Label of the progress bar while Extract Text reads several screenshots. %lld is how many; translations vary with the number.
    const QString text = localized(QT_TRANSLATE_NOOP("Quillfern", "Reading text in %lld screenshots…"),
                                   {static_cast<long long>(batch.total)});
    label_->setText(text);
    // A total of at least 1 keeps a batch of 0 from giving QProgressBar the range 0 to 0, which it
    // draws as a busy indicator.
    const auto total = static_cast<int>(std::max<std::int64_t>(1, batch.total));
    bar_->setRange(0, total);
    // The completed count is clamped into the range. For example, completed 5 of a total of 3
    // shows a full bar.
    bar_->setValue(static_cast<int>(std::clamp<std::int64_t>(batch.completed, 0, total)));
    setAccessibleName(text);
    bar_->setAccessibleName(text);
}

QString ScreenshotSelectionView::Kind::identity() const
{
    // The unavailable kind has no state, so it gets a fixed word; setInputs uses the result in
    // each summary line's object name.
    return state ? rawValue(*state) : QStringLiteral("unavailable");
}

QString ScreenshotSelectionView::Kind::summaryText() const
{
    const auto n = static_cast<long long>(count);
    if (!state)
        //: Summary line in the Inbox’s selection pane. %lld is how many selected screenshots can’t be reached; translations vary with the number.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld unavailable"), {n});
    switch (*state) {
    case ScreenshotItem::State::pending:
        //: Summary line in the Inbox’s selection pane. %lld is how many selected screenshots wait for a Keep or Temporary decision.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld waiting for a decision"), {n});
    case ScreenshotItem::State::temporary:
        //: Summary line in the Inbox’s selection pane. %lld is how many selected screenshots are Temporary.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld Temporary"), {n});
    case ScreenshotItem::State::permanent:
        //: Summary line in the Inbox’s selection pane. %lld is how many selected screenshots are Saved.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld Saved"), {n});
    }
    // Reached only for a state the switch doesn't list; the line is then empty.
    return {};
}

ScreenshotSelectionView::Summary ScreenshotSelectionView::Summary::of(const std::vector<ScreenshotItem>& items,
                                                                     const QSet<QUuid>& unavailableIDs,
                                                                     const QSet<QUuid>* chosen)
{
    Summary summary;
    for (const ScreenshotItem& item : items)
        summary.add(shareOf(item, unavailableIDs, chosen));
    return summary;
}

ScreenshotSelectionView::Summary::Share ScreenshotSelectionView::Summary::shareOf(const ScreenshotItem& item,
                                                                                 const QSet<QUuid>& unavailableIDs,
                                                                                 const QSet<QUuid>* chosen)
{
    // A null chosen set counts every item; a non-null one leaves out items that aren't in it.
    if (chosen && !chosen->contains(item.id))
        return Share::none;
    // Unavailability is checked before the state, so an unreachable record is counted as
    // unavailable and in no state.
    if (unavailableIDs.contains(item.id))
        return Share::unavailable;
    switch (item.state) {
    case ScreenshotItem::State::pending:
        return Share::pending;
    case ScreenshotItem::State::temporary:
        return Share::temporary;
    case ScreenshotItem::State::permanent:
        return Share::permanent;
    }
    return Share::unavailable;
}

void ScreenshotSelectionView::Summary::add(Share share, std::int64_t step)
{
    if (share == Share::none)
        return;
    // count includes unavailable records, which have no counter of their own. kinds() derives
    // their number from count. A negative step subtracts the share again.
    count += step;
    switch (share) {
    case Share::pending:
        pending += step;
        break;
    case Share::temporary:
        temporary += step;
        break;
    case Share::permanent:
        permanent += step;
        break;
    case Share::none:
    case Share::unavailable:
        break;
    }
}

std::vector<ScreenshotSelectionView::Kind> ScreenshotSelectionView::Summary::kinds() const
{
    std::vector<Kind> kinds;
    // The lines' order is fixed: waiting, Temporary, Saved, then unavailable. For example, count 5
    // with 2 pending, 1 temporary and 0 permanent gives 2 unavailable.
    const Kind all[] = {{ScreenshotItem::State::pending, pending},
                        {ScreenshotItem::State::temporary, temporary},
                        {ScreenshotItem::State::permanent, permanent},
                        {std::nullopt, count - pending - temporary - permanent}};
    for (const Kind& kind : all) {
        // Kinds with a count of 0 get no line, so in that example there is no Saved line.
        if (kind.count > 0)
            kinds.push_back(kind);
    }
    return kinds;
}

ScreenshotSelectionView::ScreenshotSelectionView(Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("selectionView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(new SymbolIconView(QStringLiteral("square.on.square"), 48, QPalette::PlaceholderText, this), 0,
                      Qt::AlignHCenter);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("selectionHeading"));
    heading_->setTextFormat(Qt::PlainText);
    heading_->setAlignment(Qt::AlignHCenter);
    heading_->setFont(TextStyles::font(TextStyles::Style::title2, font(), true));
    column->addWidget(heading_);

    summary_ = new QWidget(this);
    summary_->setObjectName(QStringLiteral("selectionSummary"));
    summary_->setFont(TextStyles::font(TextStyles::Style::subheadline, font()));
    summary_->setForegroundRole(QPalette::PlaceholderText);
    summaryRows_ = new QVBoxLayout(summary_);
    summaryRows_->setContentsMargins(0, 0, 0, 0);
    summaryRows_->setSpacing(4);
    column->addWidget(summary_, 0, Qt::AlignHCenter);

    progress_ = new TextExtractionProgress(this);
    progress_->hide();
    column->addWidget(progress_, 0, Qt::AlignHCenter);

    auto* actionRow = new QWidget(this);
    actionRow->setObjectName(QStringLiteral("selectionActions"));
    // Up to 520 wide, centred under the heading: the room beside it is shared out evenly.
    actionRow->setMaximumWidth(520);
    actionRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Equal widths give the three buttons the same size, whatever their titles.
    auto* row = new AdaptiveActionRowLayout(AdaptiveActionRow{AdaptiveActionRow::Distribution::equalWidths, 8, 16}, actionRow);
    keep_ = new DetailKeepButton(std::move(actions.onKeep), actionRow);
    row->addWidget(keep_);
    temporary_ = new SelectionTemporaryMenu(std::move(actions.onMarkTemporary), actionRow);
    row->addWidget(temporary_);
    trash_ = new MoveToTrashButton(false, std::move(actions.onMoveToTrash), actionRow);
    row->addWidget(trash_);
    // Expanding spacers on both sides centre the row, whose width is capped at 520.
    auto* centring = new QHBoxLayout;
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    centring->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    centring->addWidget(actionRow);
    centring->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(centring);
    column->addStretch();
}

void ScreenshotSelectionView::setInputs(const Summary& summary,
                                        const std::optional<InboxPresentation::TextExtractionBatch>& textExtraction,
                                        bool deletes)
{
    //: Heading of the Inbox’s selection pane. %lld is how many screenshots are selected; translations vary with the number.
    heading_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "%lld Screenshots Selected"),
                                {static_cast<long long>(summary.count)}));
    const std::vector<Kind> kinds = summary.kinds();
    // Comparing with the kinds already shown saves a rebuild when no count has changed. A change
    // to any count changes its kind, so the lines are rebuilt.
    if (kinds != shownKinds_) {
        shownKinds_ = kinds;
        // Each taken item's widget and the layout item are both deleted, so no old line stays
        // behind in summary_.
        while (QLayoutItem* item = summaryRows_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const Kind& kind : kinds) {
            auto* line = new QWidget(summary_);
            auto* lineRow = new QHBoxLayout(line);
            lineRow->setContentsMargins(0, 0, 0, 0);
            lineRow->setSpacing(6);
            // The unavailable kind has no state, so pending is passed only to fill the argument,
            // with the unavailable flag set.
            lineRow->addWidget(new ScreenshotStatusIcon(kind.state.value_or(ScreenshotItem::State::pending), !kind.state, 14, line));
            auto* text = new QLabel(kind.summaryText(), line);
            text->setTextFormat(Qt::PlainText);
            lineRow->addWidget(text);
            lineRow->addStretch();
            line->setObjectName(QStringLiteral("summary-") + kind.identity());
            line->setAccessibleName(text->text());
            summaryRows_->addWidget(line);
        }
    }
    // The progress bar is shown only while a text-extraction batch is running.
    progress_->setVisible(textExtraction.has_value());
    if (textExtraction)
        progress_->setBatch(*textExtraction);
    keep_->setEnabled(summary.canKeep());
    temporary_->setEnabled(summary.canMarkTemporary());
    // The same button either deletes files or moves them to the Trash, depending on `deletes`; its
    // tooltip is chosen to match.
    trash_->setDeletes(deletes);
    // A button that deletes for good must not promise the Trash.
    trash_->setToolTip(deletes
                           //: Tooltip of the Delete button in the Inbox’s selection pane, shown in place of Move to Trash when files are deleted instead.
                           ? localized(QT_TRANSLATE_NOOP("Quillfern", "Delete these screenshots’ files"))
                           //: Tooltip of the Move to Trash button in the Inbox’s selection pane.
                           : localized(QT_TRANSLATE_NOOP("Quillfern", "Move these screenshots to Trash")));
}

} // namespace quillfern
