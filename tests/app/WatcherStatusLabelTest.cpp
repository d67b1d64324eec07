/*
 * Tests WatcherStatusLabel: each Kind maps to a fixed symbol name and style, and that symbol must
 * exist as a bundled icon. The shown text and accessible name come from the status message alone,
 * whichever kind is paired with it, and the widget is exposed to accessibility as a single
 * element. A last check compares the watching green on a light and a dark palette.
 */
#include "app/SettingsLabel.h"
#include "app/WatcherStatusLabel.h"
#include "platform/SymbolIcon.h"
#include "platform/SystemColor.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using Kind = WatcherStatusLabel::Kind;
using Style = WatcherStatusLabel::Symbol::Style;

TEST(WatcherStatusLabel, EachKindHasItsSymbolAndStyle)
{
    struct Case {
        Kind kind;
        const char* symbol;
        Style style;
    };
    const Case cases[] = {
        {Kind::watching, "checkmark.circle.fill", Style::green},
        {Kind::notChosen, "folder.badge.questionmark", Style::secondary},
        {Kind::problem, "exclamationmark.triangle.fill", Style::multicolour},
        {Kind::disconnected, "externaldrive.badge.xmark", Style::secondary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        // symbolFor is static and depends only on the kind; the case table fixes one symbol and
        // style for each of the four kinds.
        const WatcherStatusLabel::Symbol symbol = WatcherStatusLabel::symbolFor(c.kind);
        EXPECT_EQ(symbol, (WatcherStatusLabel::Symbol{QString::fromLatin1(c.symbol), c.style}));
        // A null SymbolIcon for the name would mean the symbol is not among the bundled icons.
        EXPECT_FALSE(SymbolIcon(symbol.name).isNull()) << "the symbol is bundled";
        // Only the multicolour style may use a multicolour icon, and every multicolour case must.
        EXPECT_EQ(SymbolIcon(symbol.name).isMulticolour(), c.style == Style::multicolour);
    }
}

TEST(WatcherStatusLabel, TheTextIsTheStatusWhateverTheKindAndItIsOneElement)
{
    // A status and a kind that do not belong together on purpose, showing that the text follows
    // the status and the symbol follows the kind.
    WatcherStatusLabel label(WatcherStatus::notFound, Kind::watching);
    EXPECT_EQ(label.label()->text(), message(WatcherStatus::notFound));
    EXPECT_EQ(label.label()->symbol(), QStringLiteral("checkmark.circle.fill"));
    label.setStatus(WatcherStatus::volumeNotConnected, Kind::disconnected);
    EXPECT_EQ(label.label()->text(), message(WatcherStatus::volumeNotConnected));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    // No accessible children: assistive tools read the label as one element whose name is the
    // status message.
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_EQ(accessible->text(QAccessible::Name), message(WatcherStatus::volumeNotConnected));
}

TEST(WatcherStatusLabel, TheWatchingGreenIsLighterOnADarkPalette)
{
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    QPalette dark;
    // A window colour of 30,30,30 is what isDarkPalette must read as dark; the asserts fix that
    // before the greens are compared.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    ASSERT_FALSE(isDarkPalette(light));
    ASSERT_TRUE(isDarkPalette(dark));
    const QColor onLight = WatcherStatusLabel::watchingGreen(light);
    const QColor onDark = WatcherStatusLabel::watchingGreen(dark);
    EXPECT_GT(onLight.green(), onLight.red());
    EXPECT_GT(onDark.lightness(), onLight.lightness());
}

} // namespace
} // namespace quillfern
