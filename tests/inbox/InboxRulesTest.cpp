// The Inbox's rules that need no window: wordings, choices of panes, notices and notes.

#include "inbox/ContentView.h"
#include "inbox/DeletionConfirmation.h"
#include "inbox/DetailMetadata.h"
#include "inbox/DownloadStatusRow.h"
#include "inbox/InboxBanners.h"
#include "inbox/InboxDetail.h"
#include "inbox/InboxFilterMenu.h"
#include "inbox/LiteralText.h"
#include "inbox/NoMatchesView.h"
#include "inbox/ScreenshotDetailView.h"
#include "inbox/ScreenshotRow.h"
#include "inbox/ScreenshotSelectionView.h"
#include "inbox/ScreenshotStatusIcon.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace quillfern {

// Google Test looks this overload up by argument-dependent lookup in the type's namespace. A
// failing comparison of row texts then prints all six fields between braces, separated by " | ",
// instead of raw bytes.
inline void PrintTo(const ScreenshotRowTexts& t, std::ostream* os)
{
    *os << "{" << t.name.toStdString() << " | " << t.status.toStdString() << " | " << t.time.toStdString() << " | "
        << t.secondLine.toStdString() << " | " << t.accessibilityValue.toStdString() << " | " << t.accessibilityHint.toStdString()
        << "}";
}

namespace {

using testing::RecordBuilder;
using State = ScreenshotItem::State;

// A fixed US English locale, used with UTC in every call below, keeps the expected times and month
// names the same on any machine.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
// 2025-12-14 10:00:00 UTC, the records' capture time.
constexpr Date kRulesTaken{787399200.0};

// Expected times are written with an underscore where the formatted text holds a narrow no-break
// space (U+202F). For example, "10:00_AM" becomes "10:00", U+202F, "AM". Every underscore is
// replaced, so no expectation passed through here can hold a real underscore.
QString narrowSpaces(const char* text)
{
    return QString::fromUtf8(text).replace(u'_', QChar(0x202F));
}

// Sets the six most-used banner inputs by position. Every other field of Inputs keeps its default,
// and the cases below assign those fields afterwards. The issue defaults to none, so only the
// cases that pass one get a background-issue banner.
InboxBanners::Inputs inputs(bool hasFolder, bool watching, bool mismatch, std::optional<QUrl> differing, bool showsFolder,
                            std::optional<BackgroundIssue> issue = std::nullopt)
{
    InboxBanners::Inputs result;
    result.hasWatchFolder = hasFolder;
    result.isWatching = watching;
    result.showsLocationMismatch = mismatch;
    result.differingFolder = std::move(differing);
    result.showsFolderBanner = showsFolder;
    result.issue = issue;
    return result;
}

// The item is taken by value, so the builder's record is copied, marked as being disposed of and
// returned. A case table can then mark a record inline without a named variable.
ScreenshotItem withDisposalUnderWay(ScreenshotItem item, ScreenshotItem::Disposal disposal)
{
    item.pendingDisposal = disposal;
    return item;
}

// Each case feeds a record, two flags and a current time to ScreenshotRowTexts::of and compares
// all six texts at once. The flags are whether the file is unavailable and whether a file is at
// hand.
TEST(InboxRowTextsTest, NameStatusTimeAndWhatAScreenReaderHears)
{
    struct Case {
        const char* name;
        ScreenshotItem item;
        bool unavailable;
        bool hasFile;
        Date now;
        ScreenshotRowTexts expected;
    };
    // One hour after capture is still the same UTC day, so only the time is shown. A full day
    // later (86400 s), the month and day are added before the time.
    const Date today = kRulesTaken.addingSeconds(3600);
    const Date tomorrow = kRulesTaken.addingSeconds(86400);
    // Across every case below, this hint appears exactly when hasFile is true. When hasFile is
    // false it is the empty string, whatever the state.
    const QString hint = QStringLiteral("Drag this screenshot into another app to put its file there. Ctrl+C copies it.");
    // The second line joins status and time with " · ", and the spoken value joins them with ", ".
    // Only the spoken value carries a temporary record's expiry: 300 s after 10:00 reads
    // "Temporary until 10:05 AM". Being unavailable, or a pending trash or deletion, replaces the
    // state word and drops the expiry. The name loses only its last extension, and a leading
    // period stays.
    const Case cases[] = {
        {"pending, today", RecordBuilder().path("/s/Shot.png").createdAt(kRulesTaken), false, true, today,
         {"Shot", "Pending decision", narrowSpaces("10:00_AM"), narrowSpaces("Pending decision · 10:00_AM"),
          narrowSpaces("Pending decision, 10:00_AM"), hint}},
        {"another day shows the month and day", RecordBuilder().path("/s/Shot.png").createdAt(kRulesTaken), false, true, tomorrow,
         {"Shot", "Pending decision", narrowSpaces("Dec 14, 10:00_AM"), narrowSpaces("Pending decision · Dec 14, 10:00_AM"),
          narrowSpaces("Pending decision, Dec 14, 10:00_AM"), hint}},
        {"a leading period is part of the name", RecordBuilder().path("/s/.hidden").state(State::permanent).createdAt(kRulesTaken),
         false, false, today, {".hidden", "Saved", narrowSpaces("10:00_AM"), narrowSpaces("Saved · 10:00_AM"), narrowSpaces("Saved, 10:00_AM"), ""}},
        {"only the last extension goes", RecordBuilder().path("/s/a.b.png").createdAt(kRulesTaken), false, false, today,
         {"a.b", "Pending decision", narrowSpaces("10:00_AM"), narrowSpaces("Pending decision · 10:00_AM"),
          narrowSpaces("Pending decision, 10:00_AM"), ""}},
        {"markup stays text", RecordBuilder().path("/s/<b>x<br>.png").createdAt(kRulesTaken), false, false, today,
         {"<b>x<br>", "Pending decision", narrowSpaces("10:00_AM"), narrowSpaces("Pending decision · 10:00_AM"),
          narrowSpaces("Pending decision, 10:00_AM"), ""}},
        {"temporary with an expiry is spoken with it",
         RecordBuilder().path("/s/T.png").state(State::temporary).expiresAt(kRulesTaken.addingSeconds(300)).createdAt(kRulesTaken), false,
         true, today,
         {"T", "Temporary", narrowSpaces("10:00_AM"), narrowSpaces("Temporary · 10:00_AM"), narrowSpaces("Temporary until 10:05_AM, 10:00_AM"),
          hint}},
        {"temporary without an expiry", RecordBuilder().path("/s/T.png").state(State::temporary).createdAt(kRulesTaken), false, true,
         today, {"T", "Temporary", narrowSpaces("10:00_AM"), narrowSpaces("Temporary · 10:00_AM"), narrowSpaces("Temporary, 10:00_AM"), hint}},
        {"unavailable temporary: no expiry, no hint",
         RecordBuilder().path("/s/T.png").state(State::temporary).expiresAt(kRulesTaken.addingSeconds(300)).createdAt(kRulesTaken), true,
         false, today,
         {"T", "Unavailable", narrowSpaces("10:00_AM"), narrowSpaces("Unavailable · 10:00_AM"), narrowSpaces("Unavailable, 10:00_AM"), ""}},
        {"on its way to the Trash: says so in place of its state and expiry",
         withDisposalUnderWay(RecordBuilder().path("/s/T.png").state(State::temporary).expiresAt(kRulesTaken.addingSeconds(300)).createdAt(kRulesTaken),
                 ScreenshotItem::Disposal::trash),
         false, true, today,
         {"T", "Moving to Trash…", narrowSpaces("10:00_AM"), narrowSpaces("Moving to Trash… · 10:00_AM"),
          narrowSpaces("Moving to Trash…, 10:00_AM"), hint}},
        {"on its way to the Trash while its disk is away: still says so, its symbol says the disk is away",
         withDisposalUnderWay(RecordBuilder().path("/s/T.png").createdAt(kRulesTaken), ScreenshotItem::Disposal::trash), true, false,
         today,
         {"T", "Moving to Trash…", narrowSpaces("10:00_AM"), narrowSpaces("Moving to Trash… · 10:00_AM"),
          narrowSpaces("Moving to Trash…, 10:00_AM"), ""}},
        {"being deleted", withDisposalUnderWay(RecordBuilder().path("/s/Shot.png").createdAt(kRulesTaken), ScreenshotItem::Disposal::deletion), false,
         true, today,
         {"Shot", "Deleting…", narrowSpaces("10:00_AM"), narrowSpaces("Deleting… · 10:00_AM"), narrowSpaces("Deleting…, 10:00_AM"), hint}},
    };
    // Streaming the case name into the expectation labels each failure with the case that broke.
    for (const Case& c : cases)
        EXPECT_EQ(ScreenshotRowTexts::of(c.item, c.unavailable, c.hasFile, c.now, kEnglish, QTimeZone::utc()), c.expected)
            << c.name;
}

// literalText makes a name show what it holds. Markup stays as characters, each line-break
// character becomes a visible mark, and bidirectional controls become U+FFFD.
TEST(InboxRowTextsTest, NamesShowWhatTheyHold)
{
    struct Case {
        const char* name;
        QString text;
        QString shown;
    };
    // "\r\n" is two characters, so it yields two marks: "a\nb\r\nc" becomes a, mark, b, mark,
    // mark, c. Replacing the right-to-left override keeps "gnp.exe" from being displayed reversed
    // as if it were the extension. Text in another script passes through unchanged.
    const Case cases[] = {
        {"plain", QStringLiteral("Shot"), QStringLiteral("Shot")},
        {"markup is text", QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>")},
        {"line breaks", QStringLiteral("a\nb\r\nc"), QString::fromUtf8("a⏎b⏎⏎c")},
        {"a direction override can't disguise the extension", QString::fromUtf8("invoice\u202Egnp.exe"),
         QString::fromUtf8("invoice\uFFFDgnp.exe")},
        {"isolates and marks", QString::fromUtf8("\u2067x\u2069\u200F"), QString::fromUtf8("\uFFFDx\uFFFD\uFFFD")},
        {"other scripts stay", QString::fromUtf8("لقطة شاشة"), QString::fromUtf8("لقطة شاشة")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(literalText(c.text), c.shown) << c.name;
    // The row name runs both rules: ".png" is dropped as the last extension, and the override
    // inside the rest is still replaced.
    const ScreenshotItem item = RecordBuilder().path(QString::fromUtf8("/s/a\u202Egnp.exe.png"));
    EXPECT_EQ(ScreenshotRowTexts::of(item, false, false, kRulesTaken, kEnglish, QTimeZone::utc()).name,
              QString::fromUtf8("a\uFFFDgnp.exe"));
}

// boundedText counts the limit in UTF-16 code units. If the cut would split a user-perceived
// character, it moves back to the previous boundary. An ellipsis is added only when something was
// cut, so "abc" at limit 3 stays whole.
TEST(InboxRowTextsTest, LongTextsAreCutBetweenCharactersAPersonSees)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString shown;
    };
    const QString e = QString::fromUtf8("e\u0301"); // e and a combining accent: one character seen
    // One character outside the Basic Multilingual Plane, so it takes two UTF-16 units, a
    // surrogate pair.
    const QString face = QString::fromUtf8("\U0001F600");
    // Tracing the cuts at limit 3: "ab", e, accent, "f" would end between e and its accent, so it
    // falls back to "ab…". "ab", face, "c" would end inside the pair, giving "ab…". With "a",
    // face, "cd", unit 3 ends right after the pair, so the face is kept and then the ellipsis
    // follows.
    const Case cases[] = {
        {"short stays whole", QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {"long is cut", QStringLiteral("abcdef"), 3, QString::fromUtf8("abc…")},
        {"an accent stays with its letter", QStringLiteral("ab") + e + QStringLiteral("f"), 3, QString::fromUtf8("ab…")},
        {"a pair of halves stays whole", QStringLiteral("ab") + face + QStringLiteral("c"), 3, QString::fromUtf8("ab…")},
        {"at a boundary", QStringLiteral("a") + face + QStringLiteral("cd"), 3, QStringLiteral("a") + face + QString::fromUtf8("…")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boundedText(c.text, c.limit), c.shown) << c.name;
}

// Unavailability decides the symbol before the state does: a temporary record that is unavailable
// gets the warning triangle, not the clock.
TEST(InboxRowTextsTest, StatusSymbols)
{
    struct Case {
        State state;
        bool unavailable;
        const char* symbol;
    };
    const Case cases[] = {
        {State::temporary, true, "exclamationmark.triangle.fill"},
        {State::pending, false, "circle.dashed"},
        {State::temporary, false, "clock"},
        {State::permanent, false, "checkmark.circle"},
    };
    for (const Case& c : cases) {
        const auto symbol = ScreenshotStatusIcon::symbol(c.state, c.unavailable);
        EXPECT_EQ(symbol.name, QLatin1String(c.symbol));
        // Loading each name into a SymbolIcon and requiring it to be non-null makes a misspelled
        // or missing symbol name fail here, not only show a blank icon.
        EXPECT_FALSE(SymbolIcon(symbol.name).isNull()) << c.symbol;
    }
    // The tint is a variant. std::get throws std::bad_variant_access if it holds another
    // alternative, and Google Test reports that as a failure of this test.
    EXPECT_EQ(std::get<SystemColor>(ScreenshotStatusIcon::symbol(State::temporary, false).tint), SystemColor::orange);
}

// content takes an optional download state and whether a download can be offered. It returns a
// spinner flag, a symbol name, a button and a note.
TEST(InboxDownloadRowTest, NoteAndButtonByState)
{
    using B = DownloadStatusRow::Button;
    using D = DownloadState;
    struct Case {
        std::optional<D> state;
        bool canDownload;
        bool spinner;
        const char* symbol;
        B button;
        const char* noteStart;
    };
    // Requesting and downloading both show a spinner with an empty symbol and no button, whatever
    // canDownload is. A stalled download keeps Try Again even when canDownload is false. With no
    // state, canDownload alone chooses between the Download button and no button, and the two
    // cases also get different notes.
    const Case cases[] = {
        {D::requesting, false, true, "", B::none, "Downloading from the cloud drive"},
        {D::downloading, true, true, "", B::none, "Downloading from the cloud drive"},
        {D::stalled, true, false, "icloud", B::tryAgain, "The image hasn’t arrived yet."},
        // Try Again stays when Download would no longer apply.
        {D::stalled, false, false, "icloud", B::tryAgain, "The image hasn’t arrived yet."},
        {D::refused, false, false, "exclamationmark.icloud", B::tryAgain, "The cloud drive couldn’t start"},
        {std::nullopt, true, false, "icloud", B::download, "Not downloaded. The image is in the cloud drive"},
        // Another provider's placeholder: the file manager's note and no Download.
        {std::nullopt, false, false, "icloud", B::none, "Not downloaded. The image isn’t on this computer"},
    };
    // Notes are checked only by their opening words, so text after noteStart can change without
    // breaking this test.
    for (const Case& c : cases) {
        const auto content = DownloadStatusRow::content(c.state, c.canDownload);
        // SCOPED_TRACE adds the note's opening words to every failure inside this iteration, since
        // the cases carry no name field.
        SCOPED_TRACE(c.noteStart);
        EXPECT_EQ(content.showsSpinner, c.spinner);
        EXPECT_EQ(content.symbol, QLatin1String(c.symbol));
        EXPECT_EQ(content.button, c.button);
        EXPECT_TRUE(content.note.startsWith(QString::fromUtf8(c.noteStart))) << content.note.toStdString();
    }
}

// Banners come back in display order, and the expected kind lists pin that order. Any folder
// banner comes before the background issue, and a folder that is not being watched outranks a
// location mismatch.
TEST(InboxBannersTest, FolderNoticeAboveTheIssue)
{
    using K = InboxBanners::Kind;
    const QUrl desktop = QUrl::fromLocalFile(QStringLiteral("/home/ann/Desktop"));
    struct Case {
        const char* name;
        InboxBanners::Inputs inputs;
        std::vector<K> expected;
    };
    // A background issue that carries a count; the count of 3 later appears in the banner's
    // message.
    const auto expired = BackgroundIssue::expiredScreenshotsNotTrashed(3);
    // A mismatch banner needs all three of: the folder being watched, the mismatch still shown,
    // and a known differing folder. Drop any one and no banner appears. Without a folder,
    // showsFolderBanner alone decides between folderNotChosen and no banner.
    const Case cases[] = {
        {"no folder, nothing selected: the setup screen instead", inputs(false, false, false, std::nullopt, false), {}},
        {"no folder, one selected", inputs(false, false, false, std::nullopt, true), {K::folderNotChosen}},
        {"folder unreachable wins over a mismatch", inputs(true, false, true, desktop, true), {K::folderNotAccessible}},
        {"saves elsewhere", inputs(true, true, true, desktop, false), {K::savesElsewhere}},
        {"mismatch dismissed", inputs(true, true, false, desktop, false), {}},
        {"match unknown", inputs(true, true, true, std::nullopt, false), {}},
        {"both: folder first", inputs(true, false, false, std::nullopt, false, expired), {K::folderNotAccessible, K::backgroundIssue}},
        {"issue alone", inputs(true, true, false, std::nullopt, false, BackgroundIssue::recordsReadOnly()), {K::backgroundIssue}},
    };
    for (const Case& c : cases) {
        std::vector<K> kinds;
        for (const auto& banner : InboxBanners::banners(c.inputs))
            kinds.push_back(banner.kind);
        EXPECT_EQ(kinds, c.expected) << c.name;
    }

    // The tool's folder is named by its last path component, "Desktop", here.
    const auto elsewhere = InboxBanners::banners(inputs(true, true, true, desktop, false)).front();
    EXPECT_EQ(elsewhere.message,
              QStringLiteral("No screenshots have arrived yet. Your screenshot tool saves screenshots to Desktop, not the folder Quillfern watches."));
    EXPECT_EQ(elsewhere.actionTitle, QString::fromUtf8("Use This Folder…"));
    EXPECT_EQ(elsewhere.helpAnchor, QuillfernHelp::Anchor::troubleshooting);
    EXPECT_TRUE(elsewhere.hasCloseButton);
    // Two folders called Screenshots: the tool's is named by its path from the home folder.
    InboxBanners::Inputs sameName = inputs(true, true, true, QUrl::fromLocalFile(QDir::homePath() + "/Pictures/Screenshots"), false);
    // Both folders end in "Screenshots", so the last component would not tell them apart. The
    // message instead gives the path from the home folder, starting with "~".
    sameName.watchFolder = QUrl::fromLocalFile(QDir::homePath() + "/Screenshots");
    EXPECT_EQ(InboxBanners::banners(sameName).front().message,
              QStringLiteral("No screenshots have arrived yet. Your screenshot tool saves screenshots to "
                             "~/Pictures/Screenshots, not the folder Quillfern watches."));
    // A disk that is not connected: plugging it in is what helps.
    InboxBanners::Inputs diskAway = inputs(true, false, false, std::nullopt, false);
    // folderDiskAway changes the not-accessible wording to one about connecting the disk.
    diskAway.folderDiskAway = true;
    EXPECT_EQ(InboxBanners::banners(diskAway).front().message,
              QStringLiteral("The screenshot folder is on a disk that isn’t connected. Connect the disk and Quillfern "
                             "starts watching it again."));
    // A folder that shuts the program out: giving the permission back is what helps.
    InboxBanners::Inputs shutOut = inputs(true, false, false, std::nullopt, false);
    shutOut.folderNotPermitted = true;
    // The message is compared with message(WatcherStatus::notPermitted), so the banner and that
    // function share one wording. The check that follows pins that the wording does not ask the
    // person to choose a folder.
    EXPECT_EQ(InboxBanners::banners(shutOut).front().message, message(WatcherStatus::notPermitted));
    EXPECT_FALSE(InboxBanners::banners(shutOut).front().message.contains(QStringLiteral("Choose")));
    // A folder beside the one that cannot be found holds its screenshots: it is offered, for the
    // person to choose (the picker opens there) or to wave away; never while the folder is watched,
    // nor when the disk is away or the folder shuts the program out.
    const QUrl renamed = QUrl::fromLocalFile(QStringLiteral("/media/ann/STICK/Screenshots 2025"));
    // This input would otherwise give a not-accessible banner, since the folder is not watched.
    // Setting offeredFolder turns the first banner into folderOffered, named by its last path
    // component. The expired-screenshots issue stays second, which is why the size is exactly 2.
    InboxBanners::Inputs offered = inputs(true, false, true, desktop, false, expired);
    offered.offeredFolder = renamed;
    const auto offer = InboxBanners::banners(offered);
    ASSERT_EQ(offer.size(), 2u);
    EXPECT_EQ(offer.front().kind, K::folderOffered);
    EXPECT_EQ(offer.front().message,
              QString::fromUtf8("Quillfern can’t find the screenshot folder, but its screenshots are in Screenshots 2025. If "
                                "that is the same folder renamed, choose it to keep finding new screenshots there."));
    EXPECT_EQ(offer.front().actionTitle, QString::fromUtf8("Use This Folder…"));
    EXPECT_TRUE(offer.front().hasCloseButton);
    // Each named change is applied to a fresh copy of the offering input. It is enough for
    // folderOffered to leave the front, whichever banner takes its place.
    for (const auto& [name, change] : std::initializer_list<std::pair<const char*, std::function<void(InboxBanners::Inputs&)>>>{
             {"watched", [](InboxBanners::Inputs& i) { i.isWatching = true; }},
             {"disk away", [](InboxBanners::Inputs& i) { i.folderDiskAway = true; }},
             {"shut out", [](InboxBanners::Inputs& i) { i.folderNotPermitted = true; }}}) {
        InboxBanners::Inputs notOffered = offered;
        change(notOffered);
        EXPECT_NE(InboxBanners::banners(notOffered).front().kind, K::folderOffered) << name;
    }
    // The not-accessible banner links to troubleshooting but has no close button. The
    // folderNotChosen banner checked next has no help link at all.
    const auto unreachable = InboxBanners::banners(inputs(true, false, false, std::nullopt, false)).front();
    EXPECT_EQ(unreachable.helpAnchor, QuillfernHelp::Anchor::troubleshooting);
    EXPECT_FALSE(unreachable.hasCloseButton);
    EXPECT_EQ(InboxBanners::banners(inputs(false, false, false, std::nullopt, true)).front().helpAnchor, std::nullopt);

    // With the folder watched and no mismatch, the issue banner is first. Its message uses the
    // plural for 3 and the singular for 1, and its action is Try Again. The read-only issue
    // instead offers Dismiss.
    const auto tryAgain = InboxBanners::banners(inputs(true, true, false, std::nullopt, false, expired)).front();
    EXPECT_EQ(tryAgain.actionTitle, QStringLiteral("Try Again"));
    EXPECT_EQ(tryAgain.message, QString::fromUtf8("3 expired screenshots couldn’t be moved to Trash. Quillfern will try again."));
    const auto one = InboxBanners::banners(inputs(true, true, false, std::nullopt, false, BackgroundIssue::expiredScreenshotsNotTrashed(1)));
    EXPECT_EQ(one.front().message, QString::fromUtf8("1 expired screenshot couldn’t be moved to Trash. Quillfern will try again."));
    EXPECT_EQ(InboxBanners::banners(inputs(true, true, false, std::nullopt, false, BackgroundIssue::recordsReadOnly())).front().actionTitle,
              QStringLiteral("Dismiss"));
}

// contentFor gets, in order: whether a record matches the selection, the selected count, whether a
// folder is set, and whether any records exist.
TEST(InboxPanesTest, WhatTheDetailColumnShows)
{
    using C = InboxDetail::Content;
    struct Case {
        bool selectedItem;
        qsizetype selectedCount;
        bool folder;
        bool items;
        C expected;
    };
    // Two or more selected show the selection pane, whatever the other flags are. With nothing
    // usable selected, a missing folder shows the setup pane even when records exist. A folder
    // without records shows noScreenshots. A folder with records shows noSelection.
    const Case cases[] = {
        {false, 2, false, true, C::selection},
        {true, 1, false, true, C::detail},
        // One id selected that no record has: as if nothing were selected.
        {false, 1, true, true, C::noSelection},
        {false, 0, false, true, C::folderSetup},
        {false, 0, true, true, C::noSelection},
        {false, 0, true, false, C::noScreenshots},
        {false, 0, false, false, C::folderSetup},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InboxDetail::contentFor(c.selectedItem, c.selectedCount, c.folder, c.items), c.expected);

    // Singular and plural are chosen by the count. A count of 0, or true as the first argument,
    // gives an empty subtitle rather than "0 screenshots".
    EXPECT_EQ(ContentView::subtitle(false, 10), QStringLiteral("10 screenshots"));
    EXPECT_EQ(ContentView::subtitle(false, 1), QStringLiteral("1 screenshot"));
    EXPECT_EQ(ContentView::subtitle(true, 10), QString());
    EXPECT_EQ(ContentView::subtitle(false, 0), QString());

    // The search text is trimmed before it is quoted: "  lorem \n" appears as “lorem”. Text made
    // only of spaces counts as no search and gets the plain "No Screenshots" title.
    const InboxFilter text{QStringLiteral("  lorem \n"), InboxFilter::Scope::all};
    const InboxFilter blank{QStringLiteral("   "), InboxFilter::Scope::temporary};
    EXPECT_EQ(NoMatchesView::content(text, true, true)->title, QString::fromUtf8("No Results for “lorem”"));
    EXPECT_EQ(NoMatchesView::content(text, true, true)->description, QStringLiteral("Check the spelling or try a new search."));
    EXPECT_EQ(NoMatchesView::content(blank, true, true)->title, QStringLiteral("No Screenshots"));
    // content returns an optional. With this filter, false in either boolean argument gives no
    // view at all.
    EXPECT_EQ(NoMatchesView::content(blank, true, false), std::nullopt);
    EXPECT_EQ(NoMatchesView::content(blank, false, true), std::nullopt);

    // Only the all scope uses the outlined symbol. Each narrower scope uses the same symbol name
    // with ".fill" added.
    EXPECT_EQ(InboxFilterMenu::symbolName(InboxFilter::Scope::all), QStringLiteral("line.3.horizontal.decrease.circle"));
    for (const auto scope : {InboxFilter::Scope::pending, InboxFilter::Scope::temporary, InboxFilter::Scope::saved,
                             InboxFilter::Scope::unavailable})
        EXPECT_EQ(InboxFilterMenu::symbolName(scope), QStringLiteral("line.3.horizontal.decrease.circle.fill"));
}

TEST(InboxPanesTest, ToolbarFollowsTheRecordsReach)
{
    using T = ScreenshotDetailView::ToolbarState;
    // From these calls, true as the first argument turns off sharing, and true as the second turns
    // off the image actions. Sharing stays on when only the second is true.
    EXPECT_TRUE(T::of(false, false).imageActionsEnabled);
    EXPECT_TRUE(T::of(false, false).shareEnabled);
    EXPECT_FALSE(T::of(false, true).imageActionsEnabled);
    EXPECT_TRUE(T::of(false, true).shareEnabled);
    EXPECT_FALSE(T::of(true, true).shareEnabled);
    // The tooltip explaining why there is nothing to send is checked for the case where the first
    // argument is true.
    EXPECT_EQ(T::of(true, false).shareTooltip,
              QString::fromUtf8("Quillfern can’t reach this screenshot’s file, so there’s nothing to send"));
}

// noteKind returns one note by precedence. Unavailable comes first; then eviction, which gives no
// note at all; then arrived, then cropped-from, then the no-text note. The reading flag suppresses
// only the no-text note.
TEST(InboxDetailNotesTest, OneNoteByPrecedence)
{
    using N = DetailMetadata::NoteKind;
    // A fixed id for the record a cropped screenshot came from; its value matters only in that it
    // is set.
    const QUuid source = RecordBuilder::uuid(900);
    struct Case {
        const char* name;
        ScreenshotItem item;
        bool unavailable;
        bool evicted;
        bool reading;
        N expected;
    };
    // Setting recognized text, even to an empty QString, counts as having text and gives no note.
    // A record built without setting it gets the no-text note.
    const Case cases[] = {
        {"unavailable beats arrived and cropped", RecordBuilder().arrivedFromElsewhere(true).sourceItemID(source), true, false,
         false, N::unavailable},
        {"evicted: no note even without text", RecordBuilder(), false, true, false, N::none},
        {"arrived beats no text", RecordBuilder().arrivedFromElsewhere(true), false, false, false, N::arrived},
        {"arrived false counts as not", RecordBuilder().arrivedFromElsewhere(false), false, false, false, N::noText},
        {"cropped beats no text", RecordBuilder().sourceItemID(source), false, false, false, N::croppedFrom},
        {"no text", RecordBuilder(), false, false, false, N::noText},
        {"no text, but reading", RecordBuilder(), false, false, true, N::none},
        {"empty text is text", RecordBuilder().recognizedText(QString()), false, false, false, N::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetailMetadata::noteKind(c.item, c.unavailable, c.evicted, c.reading), c.expected) << c.name;

    // The cropped-from note drops only the last extension, so "Original.shot.png" is quoted as
    // “Original.shot”. With no source record it uses a generic wording instead.
    const ScreenshotItem original = RecordBuilder().path("/s/Original.shot.png");
    EXPECT_EQ(DetailMetadata::noteText(N::croppedFrom, original), QString::fromUtf8("Cropped from “Original.shot”."));
    EXPECT_EQ(DetailMetadata::noteText(N::croppedFrom, std::nullopt),
              QString::fromUtf8("Cropped from a screenshot that’s no longer in the Inbox."));
    EXPECT_EQ(DetailMetadata::noteText(N::arrived, std::nullopt),
              QString::fromUtf8("Arrived in your screenshot folder instead of being taken on this computer, so Quillfern saved it without asking."));
}

// An expiry later the same UTC day shows only its time. One a full day ahead adds the month and
// day. A temporary record without an expiry, or a saved one, shows the bare state word.
TEST(InboxDetailNotesTest, StatusTextNamesTheExpiry)
{
    const Date now = kRulesTaken;
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(DetailMetadata::statusText(RecordBuilder().state(State::temporary).expiresAt(kRulesTaken.addingSeconds(300)), now,
                                         kEnglish, utc),
              narrowSpaces("Temporary until 10:05_AM"));
    EXPECT_EQ(DetailMetadata::statusText(RecordBuilder().state(State::temporary).expiresAt(kRulesTaken.addingSeconds(86400)), now,
                                         kEnglish, utc),
              narrowSpaces("Temporary until Dec 15, 10:00_AM"));
    EXPECT_EQ(DetailMetadata::statusText(RecordBuilder().state(State::temporary), now, kEnglish, utc), QStringLiteral("Temporary"));
    EXPECT_EQ(DetailMetadata::statusText(RecordBuilder().state(State::permanent), now, kEnglish, utc), QStringLiteral("Saved"));
}

TEST(InboxSelectionSummaryTest, RowsCountsAndButtons)
{
    // Each builder call yields a separate record with its own id. The unavailable sets below
    // depend on this to mark one record and not another.
    const ScreenshotItem pendingA = RecordBuilder();
    const ScreenshotItem pendingB = RecordBuilder();
    const ScreenshotItem saved = RecordBuilder().state(State::permanent);
    const ScreenshotItem temporary = RecordBuilder().state(State::temporary);
    const ScreenshotItem gonePending = RecordBuilder();
    const ScreenshotItem goneSaved = RecordBuilder().state(State::permanent);
    using Kind = ScreenshotSelectionView::Kind;
    struct Case {
        const char* name;
        std::vector<ScreenshotItem> items;
        QSet<QUuid> unavailable;
        std::vector<Kind> kinds;
        bool canKeep;
        bool canMarkTemporary;
    };
    // Groups are ordered pending, temporary, saved, whatever the input order, with the unavailable
    // group (no state) last. An unreachable record is counted only there, never under its state.
    // In these cases Keep needs a reachable pending or temporary record, and Mark Temporary needs
    // a reachable pending one.
    const Case cases[] = {
        {"two pending above one saved", {saved, pendingA, pendingB}, {}, {{State::pending, 2}, {State::permanent, 1}}, true, true},
        {"temporary only", {temporary}, {}, {{State::temporary, 1}}, true, false},
        {"saved only", {saved}, {}, {{State::permanent, 1}}, false, false},
        {"all unreachable", {gonePending, goneSaved}, {gonePending.id, goneSaved.id}, {{std::nullopt, 2}}, false, false},
        {"an unreachable pending one counts only as unavailable", {gonePending, saved}, {gonePending.id},
         {{State::permanent, 1}, {std::nullopt, 1}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = ScreenshotSelectionView::Summary::of(c.items, c.unavailable);
        // count is the number of records passed in, unreachable ones included.
        EXPECT_EQ(summary.count, static_cast<std::int64_t>(c.items.size()));
        EXPECT_EQ(summary.kinds(), c.kinds);
        EXPECT_EQ(summary.canKeep(), c.canKeep);
        EXPECT_EQ(summary.canMarkTemporary(), c.canMarkTemporary);
    }
    // Of all the records, the chosen ones only; an id no record has counts for nothing.
    const QSet<QUuid> chosen{pendingA.id, gonePending.id, QUuid::createUuid()};
    // Passing a set of chosen ids restricts the summary to those records: pendingA and gonePending
    // give a count of 2, split into one pending and one unavailable.
    const auto summary = ScreenshotSelectionView::Summary::of({pendingA, pendingB, saved, gonePending}, {gonePending.id}, &chosen);
    EXPECT_EQ(summary.count, 2);
    EXPECT_EQ(summary.kinds(), (std::vector<Kind>{{State::pending, 1}, {std::nullopt, 1}}));
    // Pending records are worded as waiting for a decision, not by their state name. identity
    // gives the lower-case state name, or "unavailable" when the kind has no state.
    EXPECT_EQ((Kind{State::pending, 2}).summaryText(), QStringLiteral("2 waiting for a decision"));
    EXPECT_EQ((Kind{State::temporary, 1}).summaryText(), QStringLiteral("1 Temporary"));
    EXPECT_EQ((Kind{State::permanent, 3}).summaryText(), QStringLiteral("3 Saved"));
    EXPECT_EQ((Kind{std::nullopt, 1}).summaryText(), QStringLiteral("1 unavailable"));
    EXPECT_EQ((Kind{std::nullopt, 1}).identity(), QStringLiteral("unavailable"));
    EXPECT_EQ((Kind{State::permanent, 1}).identity(), QStringLiteral("permanent"));
}

TEST(InboxDeletionWordingTest, ReasonAndSettingsChooseTheWords)
{
    using R = DisposalReason;
    struct Case {
        R reason;
        bool chosenImmediately;
        bool expiredImmediately;
        bool deletes;
    };
    // deletes follows chosenImmediately for chosen disposals and expiredImmediately for expired
    // ones; the other flag is ignored. deleteImmediately deletes even with both flags false.
    const Case cases[] = {
        {R::chosen, false, true, false},  {R::chosen, true, false, true},           {R::expired, true, false, false},
        {R::expired, false, true, true},  {R::deleteImmediately, false, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletionConfirmation::deletes(c.reason, c.chosenImmediately, c.expiredImmediately), c.deletes);

    // With false, single uses Trash wording; with true, deletion wording. The file name is quoted
    // as given, extension included, unlike the row names above.
    const auto trash = DeletionConfirmation::single(QStringLiteral("Shot.png"), false);
    EXPECT_EQ(trash.title, QStringLiteral("Move Screenshot to Trash?"));
    EXPECT_EQ(trash.message, QString::fromUtf8("“Shot.png” will be removed from its folder and from Quillfern. You can recover it from Trash."));
    EXPECT_EQ(trash.confirmTitle, QStringLiteral("Move to Trash"));
    const auto erase = DeletionConfirmation::single(QStringLiteral("Shot.png"), true);
    EXPECT_EQ(erase.title, QStringLiteral("Delete Screenshot?"));
    EXPECT_EQ(erase.message, QString::fromUtf8("“Shot.png” will be deleted from its folder and removed from Quillfern. This can’t be undone."));
    EXPECT_EQ(erase.confirmTitle, QStringLiteral("Delete"));
    // Beyond five, the count alone; up to five, the names follow, one a line, as they are.
    const QStringList six{QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("3.png"),
                          QStringLiteral("4.png"), QStringLiteral("5.png"), QStringLiteral("6.png")};
    // Six names pass the limit of five, so the message gives only the count and lists no names.
    EXPECT_EQ(DeletionConfirmation::batch(six, false).title, QStringLiteral("Move Screenshots to Trash?"));
    EXPECT_EQ(DeletionConfirmation::batch(six, false).message,
              QStringLiteral("6 screenshots will be removed from their folders and from Quillfern. You can recover them from Trash."));
    EXPECT_EQ(DeletionConfirmation::batch(six, true).message,
              QString::fromUtf8("6 screenshots will be deleted from their folders and removed from Quillfern. This can’t be undone."));
    // Names are listed verbatim after a blank line, one per line, so the markup in the first name
    // stays as text.
    const QStringList three{QStringLiteral("Shot <b>1</b>.png"), QStringLiteral("Shot 2.png"), QStringLiteral("Shot 3.png")};
    EXPECT_EQ(DeletionConfirmation::batch(three, false).message,
              QStringLiteral("3 screenshots will be removed from their folders and from Quillfern. You can recover them from Trash."
                             "\n\nShot <b>1</b>.png\nShot 2.png\nShot 3.png"));
    // Five, the largest count that still lists names, shown with the deletion wording.
    EXPECT_EQ(DeletionConfirmation::batch(six.mid(0, 5), true).message,
              QString::fromUtf8("5 screenshots will be deleted from their folders and removed from Quillfern. This can’t be undone."
                                "\n\n1.png\n2.png\n3.png\n4.png\n5.png"));
}

} // namespace
} // namespace quillfern
