#include "inbox/DetailMetadata.h"
#include "inbox/LiteralText.h"

#include "platform/TextStyles.h"
#include "inbox/ScreenshotStatusIcon.h"
#include "platform/CompactDateTimeText.h"
#include "platform/FirstThatFits.h"
#include "platform/Localization.h"
#include "platform/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillfern {
namespace {

constexpr int kSymbolSize = 14;

QLabel* plainLabel(const QString& text, bool wraps, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    if (!wraps)
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// A symbol and a one-line text that keep their natural size.
QWidget* fact(QWidget* symbol, const QString& text, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    symbol->setParent(widget);
    row->addWidget(symbol);
    row->addWidget(plainLabel(text, false, widget));
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    widget->setAccessibleName(text);
    return widget;
}

} // namespace

CaptureKindLabel::CaptureKindLabel(CaptureKind kind, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SymbolIconView(symbolName(kind), kSymbolSize, QPalette::PlaceholderText, this));
    row->addWidget(plainLabel(label(kind), false, this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label(kind));
}

QString CaptureKindLabel::symbolName(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::display:
        return QStringLiteral("display");
    case CaptureKind::window:
        return QStringLiteral("macwindow");
    case CaptureKind::selection:
        return QStringLiteral("rectangle.dashed");
    }
    return {};
}

ShowOriginalButton::ShowOriginalButton(std::function<void()> action, QWidget* parent)
    //: Button in a cropped screenshot’s details that selects the screenshot it was cropped from.
    : QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Show Original")), parent)
{
    setObjectName(QStringLiteral("showOriginalButton"));
    setIcon(SymbolIcon(QStringLiteral("arrow.uturn.backward")).icon(this));
    //: Tooltip of the Show Original button.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Select the screenshot this one was cropped from")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QString DetailMetadata::statusText(const ScreenshotItem& item, Date now, const QLocale& locale, const QTimeZone& zone)
{
    if (item.state == ScreenshotItem::State::temporary && item.expiresAt)
        //: Status in the Inbox detail of a Temporary screenshot. %@ is when it moves to the Trash: a time, or a date and time.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Temporary until %@"),
                         {compactDateTimeText(*item.expiresAt, now, locale, zone)});
    return item.statusLabel();
}

DetailMetadata::NoteKind DetailMetadata::noteKind(const ScreenshotItem& item, bool isUnavailable, bool isEvicted,
                                                  bool isReadingText)
{
    if (isUnavailable)
        return NoteKind::unavailable;
    if (isEvicted)
        return NoteKind::none;
    if (item.arrivedFromElsewhere == true)
        return NoteKind::arrived;
    if (item.sourceItemID)
        return NoteKind::croppedFrom;
    if (!item.recognizedText && !isReadingText)
        return NoteKind::noText;
    return NoteKind::none;
}

QString DetailMetadata::noteText(NoteKind kind, const std::optional<ScreenshotItem>& sourceItem)
{
    switch (kind) {
    case NoteKind::none:
        return {};
    case NoteKind::unavailable:
        //: Note in the Inbox detail of a screenshot whose file can’t be reached.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Unavailable. The file can’t be found or its folder isn’t accessible."));
    case NoteKind::arrived:
        //: Note in the Inbox detail of a screenshot that was copied or synced into the folder rather than taken here.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Arrived in your screenshot folder instead of being taken on this Mac, so Quillfern saved it without asking."));
    case NoteKind::croppedFrom:
        if (sourceItem)
            //: Note in the Inbox detail of a crop. %@ is the name of the screenshot it was cropped from, without its extension.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "Cropped from “%@”."),
                             {literalText(withoutLastExtension(sourceItem->url.fileName()))});
        //: Note in the Inbox detail of a crop whose original has left the Inbox.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Cropped from a screenshot that’s no longer in the Inbox."));
    case NoteKind::noText:
        //: Note in the Inbox detail of a screenshot whose text hasn’t been read. Extract Text is the command of that name.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "No text has been read from this screenshot yet, so searching won’t find words inside it. Choose Extract Text to read it."));
    }
    return {};
}

DetailMetadata::DetailMetadata(std::function<Date()> now, QWidget* parent)
    : QWidget(parent)
    , now_(std::move(now))
{
    setObjectName(QStringLiteral("detailMetadata"));
    setFont(TextStyles::font(TextStyles::Style::subheadline, font()));
    setForegroundRole(QPalette::PlaceholderText);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
}

QWidget* DetailMetadata::factsLine(bool horizontal)
{
    auto* line = new QWidget;
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(line)) : new QVBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(horizontal ? 14 : 4);
    const ScreenshotItem& item = inputs_.item;
    layout->addWidget(fact(new SymbolIconView(QStringLiteral("calendar"), kSymbolSize, QPalette::PlaceholderText),
                           fullDateTimeText(item.createdAt), line),
                      0, horizontal ? Qt::AlignVCenter : Qt::AlignLeft);
    auto* statusIcon = new ScreenshotStatusIcon(item.state, false, kSymbolSize);
    auto* status = fact(statusIcon, statusText(item, now_ ? now_() : item.createdAt), line);
    status->setObjectName(QStringLiteral("detailStatus"));
    layout->addWidget(status, 0, horizontal ? Qt::AlignVCenter : Qt::AlignLeft);
    if (item.captureKind)
        layout->addWidget(new CaptureKindLabel(*item.captureKind, line), 0, horizontal ? Qt::AlignVCenter : Qt::AlignLeft);
    if (horizontal)
        layout->addStretch();
    return line;
}

void DetailMetadata::setInputs(Inputs inputs)
{
    inputs_ = std::move(inputs);
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    facts_ = new FirstThatFits(this);
    facts_->setObjectName(QStringLiteral("detailFacts"));
    facts_->addAlternative(factsLine(true));
    facts_->addAlternative(factsLine(false));
    column_->addWidget(facts_);

    note_ = noteKind(inputs_.item, inputs_.isUnavailable, inputs_.isEvicted, inputs_.isReadingText);
    noteRow_ = nullptr;
    if (note_ == NoteKind::none)
        return;
    noteRow_ = new QWidget(this);
    noteRow_->setObjectName(QStringLiteral("detailNote"));
    auto* row = new QHBoxLayout(noteRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(note_ == NoteKind::croppedFrom ? 8 : 4);
    QWidget* symbol = nullptr;
    switch (note_) {
    case NoteKind::unavailable:
        symbol = new ScreenshotStatusIcon(inputs_.item.state, true, kSymbolSize, noteRow_);
        break;
    case NoteKind::arrived:
        symbol = new SymbolIconView(QStringLiteral("tray.and.arrow.down"), kSymbolSize, QPalette::PlaceholderText, noteRow_);
        break;
    case NoteKind::croppedFrom:
        symbol = new SymbolIconView(QStringLiteral("crop"), kSymbolSize, QPalette::PlaceholderText, noteRow_);
        break;
    case NoteKind::noText:
        symbol = new SymbolIconView(QStringLiteral("text.viewfinder"), kSymbolSize, QPalette::PlaceholderText, noteRow_);
        break;
    case NoteKind::none:
        break;
    }
    row->addWidget(symbol, 0, Qt::AlignTop);
    const QString text = noteText(note_, inputs_.sourceItem);
    auto* label = plainLabel(text, note_ != NoteKind::unavailable, noteRow_);
    label->setObjectName(QStringLiteral("detailNoteText"));
    if (note_ != NoteKind::unavailable)
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    row->addWidget(label, note_ == NoteKind::unavailable ? 0 : 1, Qt::AlignTop);
    if (note_ == NoteKind::croppedFrom && inputs_.sourceItem && inputs_.onShowOriginal) {
        row->addSpacing(8);
        row->addWidget(new ShowOriginalButton(inputs_.onShowOriginal, noteRow_), 0, Qt::AlignTop);
    } else if (note_ == NoteKind::unavailable) {
        row->addStretch();
    }
    noteRow_->setAccessibleName(text);
    column_->addWidget(noteRow_);
}

} // namespace quillfern
