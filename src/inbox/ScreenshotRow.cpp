#include "inbox/ScreenshotRow.h"
#include "inbox/LiteralText.h"

#include "inbox/InboxListModel.h"
#include "platform/TextStyles.h"
#include "inbox/ScreenshotStatusIcon.h"
#include "platform/CompactDateTimeText.h"
#include "platform/Localization.h"

#include <QApplication>
#include <QPainter>

namespace quillfern {
namespace {

constexpr int kIconSize = 16;
constexpr int kIconGap = 10;
constexpr int kLineGap = 2;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 5;
// Status symbols kept drawn: four symbols, each plain, selected and in another palette or two.
constexpr qsizetype kDrawnSymbols = 32;

} // namespace

ScreenshotRowTexts ScreenshotRowTexts::of(const ScreenshotItem& item, bool isUnavailable, bool hasFile, Date now,
                                          const QLocale& locale, const QTimeZone& zone)
{
    ScreenshotRowTexts texts;
    texts.name = literalText(withoutLastExtension(item.url.fileName()));
    // A disposal the person confirmed stands while its disk is away, and is said as such; the
    // row's symbol tells that the file is out of reach.
    //: Status of an Inbox row whose file can’t be found or whose folder isn’t accessible.
    texts.status = item.disposalLabel().value_or(isUnavailable ? localized(QT_TRANSLATE_NOOP("Quillfern", "Unavailable"))
                                                               : item.statusLabel());
    texts.time = compactDateTimeText(item.createdAt, now, locale, zone);
    //: Second line of an Inbox row: the status, a middle dot, then the capture time.
    texts.secondLine = localized(QT_TRANSLATE_NOOP("Quillfern", "%@ · %@"), {texts.status, texts.time});
    if (!isUnavailable && !item.pendingDisposal && item.state == ScreenshotItem::State::temporary && item.expiresAt) {
        //: Spoken value of a Temporary Inbox row: the first %@ is when it moves to the Trash, the second when it was taken.
        texts.accessibilityValue = localized(QT_TRANSLATE_NOOP("Quillfern", "Temporary until %@, %@"),
                                             {compactDateTimeText(*item.expiresAt, now, locale, zone), texts.time});
    } else {
        //: Spoken value of an Inbox row: the status, then when the screenshot was taken.
        texts.accessibilityValue = localized(QT_TRANSLATE_NOOP("Quillfern", "%@, %@"), {texts.status, texts.time});
    }
    if (hasFile)
        //: Spoken hint of an Inbox row that can be dragged. Command-C is the Copy Screenshot shortcut.
        texts.accessibilityHint = localized(QT_TRANSLATE_NOOP(
            "Quillfern", "Drag this screenshot into another app to put its file there. Command-C copies it."));
    return texts;
}

ScreenshotRow::ScreenshotRow(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize ScreenshotRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics name(option.font);
    const QFontMetrics caption(TextStyles::font(TextStyles::Style::caption, option.font));
    const int height = 2 * kVerticalPadding + std::max(kIconSize, name.height() + kLineGap + caption.height());
    return QSize(kHorizontalPadding * 2 + kIconSize + kIconGap + 80, height);
}

QPixmap ScreenshotRow::symbolPixmap(const QString& name, QSize size, qreal devicePixelRatio, const QColor& tint) const
{
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(tint.rgba(), 8, 16);
    if (const auto found = symbols_.constFind(key); found != symbols_.constEnd())
        return *found;
    // A few symbols in a few colours; a palette changed many times over starts afresh.
    if (symbols_.size() >= kDrawnSymbols)
        symbols_.clear();
    const QPixmap drawn = SymbolIcon(name).pixmap(size, devicePixelRatio, tint);
    symbols_.insert(key, drawn);
    return drawn;
}

void ScreenshotRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
    const QColor primary = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = selected ? primary : option.palette.color(group, QPalette::PlaceholderText);

    const QRect content = option.rect.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    const auto state = static_cast<ScreenshotItem::State>(index.data(InboxListModel::StateRole).toInt());
    const bool unavailable = index.data(InboxListModel::UnavailableRole).toBool();
    const ScreenshotStatusIcon::Symbol symbol = ScreenshotStatusIcon::symbol(state, unavailable);
    const QRect iconRect(content.left(), content.center().y() - kIconSize / 2, kIconSize, kIconSize);
    const QColor tint = selected && !SymbolIcon(symbol.name).isMulticolour() ? primary : resolvedTint(symbol.tint, option.palette);
    painter->drawPixmap(iconRect.topLeft(),
                        symbolPixmap(symbol.name, iconRect.size(), painter->device()->devicePixelRatioF(), tint));

    const QRect textRect = content.adjusted(kIconSize + kIconGap, 0, 0, 0);
    const QFont captionFont = TextStyles::font(TextStyles::Style::caption, option.font);
    const QFontMetrics nameMetrics(option.font);
    const QFontMetrics captionMetrics(captionFont);
    const int block = nameMetrics.height() + kLineGap + captionMetrics.height();
    const int top = textRect.top() + (textRect.height() - block) / 2;

    painter->save();
    painter->setFont(option.font);
    painter->setPen(primary);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(QRect(textRect.left(), top, textRect.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideMiddle, textRect.width()));
    painter->setFont(captionFont);
    painter->setPen(secondary);
    const QString second = index.data(InboxListModel::SecondLineRole).toString();
    painter->drawText(QRect(textRect.left(), top + nameMetrics.height() + kLineGap, textRect.width(), captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(second, Qt::ElideRight, textRect.width()));
    painter->restore();
}

} // namespace quillfern
