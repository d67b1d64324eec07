/*
 * Builds and redraws the detail pane's metadata block: a fact line of date, status and capture
 * kind, built twice (as a row and as a column) and given to a FirstThatFits, plus one note row
 * with an optional warning icon, symbol, sentence and Show Original button. setInputs stores the
 * inputs, works out the date and status texts once, redraws both fact lines with them, then picks
 * and redraws the single note. The static helpers choose the status text, the note kind and its
 * sentence without touching widgets. Setters skip unchanged values, and layouts are remeasured
 * only after something changed.
 */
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

// Symbol size shared by the fact lines, the capture-kind label and the note's icons.
constexpr int kMetadataSymbolSize = 14;

// Plain text, so names are never read as markup; a one-line label gets a fixed size policy so it
// keeps its natural width rather than stretching or being squeezed.
QLabel* metadataLabel(const QString& text, bool wraps, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    if (!wraps)
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// A symbol and a one-line text that keep their natural size.
QWidget* fact(QWidget* symbol, QLabel* text, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Reparents both because callers create them without a parent or under another widget.
    symbol->setParent(widget);
    text->setParent(widget);
    row->addWidget(symbol);
    row->addWidget(text);
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return widget;
}

// Setters that leave an unchanged widget alone: a redraw from an unrelated change costs no layout.
bool setTextIfChanged(QLabel* label, const QString& text)
{
    // The returned flag is what callers use to decide whether to remeasure.
    if (label->text() == text)
        return false;
    label->setText(text);
    return true;
}

// Measures the widgets again. A widget that has never been shown tells its parent nothing when its
// text changes, and the row and column of facts were measured when they were made.
void remeasure(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets) {
        // Invalidating drops the layout's cached size hints; updateGeometry then makes the parent
        // layout ask for them again.
        if (widget->layout())
            widget->layout()->invalidate();
        widget->updateGeometry();
    }
}

void setAccessibleNameIfChanged(QWidget* widget, const QString& name)
{
    // Compared first, so an unchanged name is not set again on every redraw.
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

} // namespace

CaptureKindLabel::CaptureKindLabel(CaptureKind kind, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    symbol_ = new SymbolIconView(symbolName(kind), kMetadataSymbolSize, QPalette::PlaceholderText, this);
    row->addWidget(symbol_);
    text_ = metadataLabel(label(kind), false, this);
    row->addWidget(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label(kind));
}

bool CaptureKindLabel::setKind(CaptureKind kind)
{
    // The symbol is set unconditionally, and only the label text decides the result, so a change
    // of symbol alone triggers no remeasure.
    symbol_->setSymbol(symbolName(kind));
    setAccessibleNameIfChanged(this, label(kind));
    return setTextIfChanged(text_, label(kind));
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
    // Reached only for a value outside the enum; gives an empty symbol name.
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
    // An empty action leaves the click doing nothing.
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QString DetailMetadata::statusText(const ScreenshotItem& item, Date now, const QLocale& locale, const QTimeZone& zone)
{
    // Precedence: a disposal label wins; then a Temporary screenshot with an expiry shows its
    // expiry time; otherwise the state's own label.
    if (const std::optional<QString> leaving = item.disposalLabel())
        return *leaving;
    if (item.state == ScreenshotItem::State::temporary && item.expiresAt)
        //: Status in the Inbox detail of a Temporary screenshot. %@ is when it moves to the Trash: a time, or a date and time.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Temporary until %@"),
                         {compactDateTimeText(*item.expiresAt, now, locale, zone)});
    return item.statusLabel();
}

DetailMetadata::NoteKind DetailMetadata::noteKind(const ScreenshotItem& item, bool isUnavailable, bool isEvicted,
                                                  bool isReadingText)
{
    // Checked in this order, so each case hides those below it. For example, a crop with no
    // recognized text that is not being read gets croppedFrom, not noText; an evicted file gets no
    // note here at all.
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
        // Names the source only while it is given, without its last extension and passed through
        // literalText.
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
    // The subheadline font is inherited by the child labels, which set no font of their own.
    setFont(TextStyles::font(TextStyles::Style::subheadline, font()));
    setForegroundRole(QPalette::PlaceholderText);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    facts_ = new FirstThatFits(this);
    facts_->setObjectName(QStringLiteral("detailFacts"));
    // Both arrangements are built up front, row first, and every setInputs redraws both, so either
    // can be shown.
    facts_->addAlternative(makeFactsLine(true, rowFacts_));
    facts_->addAlternative(makeFactsLine(false, columnFacts_));
    column->addWidget(facts_);

    noteRow_ = new QWidget(this);
    noteRow_->setObjectName(QStringLiteral("detailNote"));
    noteLayout_ = new QHBoxLayout(noteRow_);
    noteLayout_->setContentsMargins(0, 0, 0, 0);
    noteLayout_->setSpacing(4);
    // Built in the pending state; redrawNote sets the item's real state before the icon is shown.
    noteWarning_ = new ScreenshotStatusIcon(ScreenshotItem::State::pending, true, kMetadataSymbolSize, noteRow_);
    noteLayout_->addWidget(noteWarning_, 0, Qt::AlignTop);
    noteSymbol_ = new SymbolIconView(QStringLiteral("text.viewfinder"), kMetadataSymbolSize, QPalette::PlaceholderText, noteRow_);
    noteLayout_->addWidget(noteSymbol_, 0, Qt::AlignTop);
    noteText_ = metadataLabel(QString(), true, noteRow_);
    noteText_->setObjectName(QStringLiteral("detailNoteText"));
    // Preferred width with Minimum height lets the wrapped sentence grow to as many lines as the
    // pane's width needs.
    noteText_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    noteLayout_->addWidget(noteText_, 1, Qt::AlignTop);
    // Beside the note's text: the gap before Show Original.
    noteGap_ = new QWidget(noteRow_);
    noteGap_->setFixedSize(8, 1);
    noteLayout_->addWidget(noteGap_);
    showOriginal_ = new ShowOriginalButton(
        [this] {
            if (inputs_.onShowOriginal)
                inputs_.onShowOriginal();
        },
        noteRow_);
    noteLayout_->addWidget(showOriginal_, 0, Qt::AlignTop);
    // Takes the room the one-line unavailable note leaves.
    noteLayout_->addStretch(0);
    column->addWidget(noteRow_);
    // Draws empty inputs once, so the fact lines and note row start in the state an empty item
    // gives.
    setInputs(Inputs{});
}

QWidget* DetailMetadata::makeFactsLine(bool horizontal, FactsLine& line)
{
    auto* widget = new QWidget;
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(widget)) : new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    // The row spaces facts 14 apart and centres them vertically; the column spaces them 4 apart
    // and aligns them left.
    layout->setSpacing(horizontal ? 14 : 4);
    const Qt::Alignment alignment = horizontal ? Qt::AlignVCenter : Qt::AlignLeft;
    line.line = widget;
    line.date = metadataLabel(QString(), false, nullptr);
    line.dateFact = fact(new SymbolIconView(QStringLiteral("calendar"), kMetadataSymbolSize, QPalette::PlaceholderText), line.date, widget);
    layout->addWidget(line.dateFact, 0, alignment);
    // Made without a parent; fact() reparents it into the status fact.
    line.statusIcon = new ScreenshotStatusIcon(ScreenshotItem::State::pending, false, kMetadataSymbolSize);
    line.status = metadataLabel(QString(), false, nullptr);
    line.statusFact = fact(line.statusIcon, line.status, widget);
    line.statusFact->setObjectName(QStringLiteral("detailStatus"));
    layout->addWidget(line.statusFact, 0, alignment);
    line.kind = new CaptureKindLabel(CaptureKind::display, widget);
    layout->addWidget(line.kind, 0, alignment);
    if (horizontal)
        layout->addStretch();
    return widget;
}

bool DetailMetadata::redrawFacts(FactsLine& line, const QString& date, const QString& status)
{
    const ScreenshotItem& item = inputs_.item;
    bool changed = setTextIfChanged(line.date, date);
    setAccessibleNameIfChanged(line.dateFact, date);
    // The icon is set every time and does not count as a change; only text and visibility changes
    // lead to a remeasure.
    line.statusIcon->setStatus(item.state, false);
    // The call comes before `|| changed` so it always runs; the other way round, short-circuiting
    // would skip the setter once something had changed.
    changed = setTextIfChanged(line.status, status) || changed;
    setAccessibleNameIfChanged(line.statusFact, status);
    // Without a capture kind the label keeps its last kind and is only hidden below.
    if (item.captureKind)
        changed = line.kind->setKind(*item.captureKind) || changed;
    // Equal values mean the visibility is wrong: a kind present while the label is hidden gives
    // true == true, so it is shown; no kind while it is visible gives false == false, so it is
    // hidden.
    if (line.kind->isHidden() == item.captureKind.has_value()) {
        line.kind->setVisible(item.captureKind.has_value());
        changed = true;
    }
    if (changed)
        remeasure({line.dateFact, line.statusFact, line.kind, line.line});
    return changed;
}

void DetailMetadata::setInputs(Inputs inputs)
{
    inputs_ = std::move(inputs);
    const ScreenshotItem& item = inputs_.item;
    const QString date = fullDateTimeText(item.createdAt);
    // Without a now function the creation time is taken as today for the expiry text.
    const QString status = statusText(item, now_ ? now_() : item.createdAt);
    // Both arrangements are redrawn whichever is shown, so switching between them never shows
    // stale text.
    const bool rowChanged = redrawFacts(rowFacts_, date, status);
    const bool columnChanged = redrawFacts(columnFacts_, date, status);
    if (rowChanged || columnChanged)
        remeasure({facts_});
    redrawNote();
}

void DetailMetadata::redrawNote()
{
    note_ = noteKind(inputs_.item, inputs_.isUnavailable, inputs_.isEvicted, inputs_.isReadingText);
    // With no note the row is hidden and the rest is skipped; its widgets keep their last state
    // until a note returns.
    noteRow_->setVisible(note_ != NoteKind::none);
    if (note_ == NoteKind::none)
        return;
    // The warning's state is set on every note but the warning is shown only for an unavailable
    // file, which also hides the plain symbol.
    noteWarning_->setStatus(inputs_.item.state, true);
    noteWarning_->setVisible(note_ == NoteKind::unavailable);
    switch (note_) {
    case NoteKind::arrived:
        noteSymbol_->setSymbol(QStringLiteral("tray.and.arrow.down"));
        break;
    case NoteKind::croppedFrom:
        noteSymbol_->setSymbol(QStringLiteral("crop"));
        break;
    case NoteKind::noText:
        noteSymbol_->setSymbol(QStringLiteral("text.viewfinder"));
        break;
    case NoteKind::none:
    case NoteKind::unavailable:
        break;
    }
    noteSymbol_->setVisible(note_ != NoteKind::unavailable);
    // The crop note spaces its items 8 apart instead of 4.
    noteLayout_->setSpacing(note_ == NoteKind::croppedFrom ? 8 : 4);

    const QString text = noteText(note_, inputs_.sourceItem);
    // The row is remeasured only when the sentence changed.
    if (setTextIfChanged(noteText_, text))
        remeasure({noteRow_});
    // The unavailable note is one line that keeps its width; the others wrap within the pane.
    const bool wraps = note_ != NoteKind::unavailable;
    // Changes only when the note flips to or from unavailable. Going to it, the text becomes fixed
    // with stretch 0 and the trailing stretch, the last layout item at count() - 1, takes the
    // spare width; going back, the text gets stretch 1 and the trailing stretch 0.
    if (noteText_->wordWrap() != wraps) {
        noteText_->setWordWrap(wraps);
        noteText_->setSizePolicy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                                 wraps ? QSizePolicy::Minimum : QSizePolicy::Fixed);
        noteLayout_->setStretchFactor(noteText_, wraps ? 1 : 0);
        noteLayout_->setStretch(noteLayout_->count() - 1, wraps ? 0 : 1);
    }
    // Needs all three: a crop note, its source in the inputs and a callback to call.
    const bool offersOriginal = note_ == NoteKind::croppedFrom && inputs_.sourceItem && inputs_.onShowOriginal;
    noteGap_->setVisible(offersOriginal);
    showOriginal_->setVisible(offersOriginal);
    // The note row's accessible name is the whole sentence, so it is read as one item.
    setAccessibleNameIfChanged(noteRow_, text);
}

} // namespace quillfern
