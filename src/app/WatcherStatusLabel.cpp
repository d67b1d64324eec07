/*
 * Maps a watcher status to a kind, and a kind to a named symbol with a colour style, then shows
 * both in one SettingsLabel. setStatus is the single path that updates the symbol, the text and
 * the accessible name together, and the constructor goes through it as well. Styles become tints:
 * green follows whether the palette is dark, secondary uses the placeholder text colour, and
 * multicolour uses the window text colour.
 */
#include "app/WatcherStatusLabel.h"

#include "app/SettingsAccessibility.h"
#include "app/SettingsLabel.h"
#include "platform/SystemColor.h"

#include <QVBoxLayout>

namespace quillfern {

namespace {

// The watching green as a constant of our own, like the desktop colours of SystemColor: the
// palette has no green.
constexpr QRgb kGreen = qRgb(0x2e, 0x9d, 0x46);
// The lighter green, picked when isDarkPalette reports a dark palette.
constexpr QRgb kGreenOnDark = qRgb(0x4c, 0xd9, 0x64);

SettingsLabel::Tint tintFor(WatcherStatusLabel::Symbol::Style style)
{
    switch (style) {
    case WatcherStatusLabel::Symbol::Style::green:
        // A function of the palette rather than a fixed colour, so the green is chosen from
        // whatever palette the tint is given each time.
        return [](const QPalette& palette) { return WatcherStatusLabel::watchingGreen(palette); };
    case WatcherStatusLabel::Symbol::Style::secondary:
        return SettingsLabel::tint(QPalette::PlaceholderText);
    case WatcherStatusLabel::Symbol::Style::multicolour:
        break;
    }
    // A multicolour symbol keeps its own colours.
    return SettingsLabel::tint(QPalette::WindowText);
}

} // namespace

WatcherStatusLabel::Kind WatcherStatusLabel::kindFor(bool hasWatchFolder, WatcherStatus status, bool isWatching)
{
    // A missing folder wins over any status: no folder with status volumeNotConnected still gives
    // notChosen.
    if (!hasWatchFolder || status == WatcherStatus::notChosen)
        return Kind::notChosen;
    if (status == WatcherStatus::volumeNotConnected)
        return Kind::disconnected;
    // Any other status counts as watching only while isWatching is true; a chosen folder that is
    // not being watched shows problem.
    return isWatching ? Kind::watching : Kind::problem;
}

WatcherStatusLabel::Symbol WatcherStatusLabel::symbolFor(Kind kind)
{
    switch (kind) {
    case Kind::watching:
        return {QStringLiteral("checkmark.circle.fill"), Symbol::Style::green};
    case Kind::notChosen:
        return {QStringLiteral("folder.badge.questionmark"), Symbol::Style::secondary};
    case Kind::problem:
        return {QStringLiteral("exclamationmark.triangle.fill"), Symbol::Style::multicolour};
    case Kind::disconnected:
        return {QStringLiteral("externaldrive.badge.xmark"), Symbol::Style::secondary};
    }
    // Reached only with a value outside the enum, and gives an empty name.
    return {};
}

QColor WatcherStatusLabel::watchingGreen(const QPalette& palette)
{
    return QColor(isDarkPalette(palette) ? kGreenOnDark : kGreen);
}

WatcherStatusLabel::WatcherStatusLabel(WatcherStatus status, Kind kind, QWidget* parent)
    : QWidget(parent)
    , status_(status)
    , kind_(kind)
    , label_(new SettingsLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    SettingsAccessibility::makeCombinedElement(this);
    setStatus(status, kind);
}

void WatcherStatusLabel::setStatus(WatcherStatus status, Kind kind)
{
    status_ = status;
    kind_ = kind;
    const Symbol symbol = symbolFor(kind);
    label_->setSymbol(symbol.name, tintFor(symbol.style));
    label_->setText(message(status));
    // The accessible name follows the label's text, so a screen reader reads the status and not
    // the symbol.
    setAccessibleName(label_->text());
}

} // namespace quillfern
