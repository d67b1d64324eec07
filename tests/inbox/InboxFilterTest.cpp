/*
 * Checks InboxFilter, which keeps the records that both its scope and its query text let through,
 * in the order they were given. Most cases run one filter over a fixed five-record Inbox through
 * both apply and applyIDs. The scope picks records by state or by whether their id is in the
 * unavailable set. The query is trimmed and folded for case and diacritics, then matched as a run
 * of whole characters against the file name, description, recognized text and capture-kind label.
 * Further tests cover foldedForSearch, narrows, equality as typed and the scope helpers.
 */
#include "inbox/InboxFilter.h"
#include "support/RecordBuilder.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::RecordBuilder;
using Scope = InboxFilter::Scope;
using State = ScreenshotItem::State;

// A small Inbox whose records each answer to one kind of search.
struct Inbox {
    // No state is set, so the record keeps the builder's default, which the table shows is listed
    // under Scope::pending; its upper-case name and extension let "invoice" and "png" show that
    // file names are folded too.
    ScreenshotItem pending = RecordBuilder().path(QStringLiteral("/shots/Invoice.PNG")).build();
    ScreenshotItem accented = RecordBuilder()
                                  .path(QStringLiteral("/shots/one.png"))
                                  .state(State::temporary)
                                  .imageDescription(QString::fromUtf8("A Café menu"))
                                  .build();
    ScreenshotItem window = RecordBuilder()
                                .path(QStringLiteral("/shots/two.jpg"))
                                .state(State::permanent)
                                .captureKind(CaptureKind::window)
                                .build();
    ScreenshotItem text = RecordBuilder()
                              .path(QStringLiteral("/shots/three.jpg"))
                              .recognizedText(QStringLiteral("error: undefined reference"))
                              .suggestedName(QStringLiteral("never searched"))
                              .build();
    // Built like pending, but its id is what unavailable() returns, so Scope::pending leaves it
    // out and Scope::unavailable keeps it alone: "png" under pending yields only Invoice.PNG.
    ScreenshotItem unavailablePending = RecordBuilder().path(QStringLiteral("/shots/gone.png")).build();

    // The order here is the order the expected name lists use, since apply keeps the input order.
    std::vector<ScreenshotItem> items() const { return {pending, accented, window, text, unavailablePending}; }
    QSet<QUuid> unavailable() const { return {unavailablePending.id}; }
};

// Maps filter output to file names, in order, so a failed expectation prints readable names
// instead of ids.
std::vector<QString> names(const std::vector<ScreenshotItem>& items)
{
    std::vector<QString> result;
    for (const auto& item : items)
        result.push_back(item.url.fileName());
    return result;
}

TEST(InboxFilterTest, KeepsWhatTheScopeAndTheTextLetThrough)
{
    struct Case {
        const char* text;
        Scope scope;
        std::vector<QString> expected;
    };
    const std::vector<QString> all = {"Invoice.PNG", "one.png", "two.jpg", "three.jpg", "gone.png"};
    // Whitespace alone counts as no query, so "   \n\t" keeps all five records; "never" finds
    // nothing although the text record's suggested name contains it.
    const Case cases[] = {
        {"", Scope::all, all},
        {"   \n\t", Scope::all, all},
        {"   ", Scope::pending, {"Invoice.PNG", "three.jpg"}},
        {"", Scope::temporary, {"one.png"}},
        {"", Scope::saved, {"two.jpg"}},
        {"", Scope::unavailable, {"gone.png"}},
        // Case and diacritics are ignored, and spaces around the query do not count.
        {"  cafe ", Scope::all, {"one.png"}},
        {"invoice", Scope::all, {"Invoice.PNG"}},
        // The extension is part of the searched name.
        {"png", Scope::all, {"Invoice.PNG", "one.png", "gone.png"}},
        // The capture kind's label is searched; a record without one is not found by it.
        {"window", Scope::all, {"two.jpg"}},
        {"UNDEFINED", Scope::all, {"three.jpg"}},
        // Suggested names, dates and states are not searched.
        {"never", Scope::all, {}},
        {"pending", Scope::all, {}},
        {"png", Scope::unavailable, {"gone.png"}},
        {"png", Scope::pending, {"Invoice.PNG"}},
    };
    const Inbox inbox;
    for (const Case& c : cases) {
        const InboxFilter filter{QString::fromUtf8(c.text), c.scope};
        EXPECT_EQ(names(filter.apply(inbox.items(), inbox.unavailable())), c.expected)
            << "\"" << c.text << "\" in " << rawValue(c.scope).toStdString();
        // Only the count of ids is compared, as the two calls must keep the same records.
        const auto ids = filter.applyIDs(inbox.items(), inbox.unavailable());
        EXPECT_EQ(ids.size(), c.expected.size());
    }
}

TEST(InboxFilterTest, SeesARecordsChangedTextsOnTheNextPass)
{
    // Folded texts are kept per record; a changed description must not be matched from the old one.
    ScreenshotItem item = RecordBuilder().path(QStringLiteral("/shots/a.png")).imageDescription("A red car").build();
    const InboxFilter red{QStringLiteral("red"), Scope::all};
    // "red" is found in the description "A red car".
    EXPECT_EQ(red.apply({item}, {}).size(), 1u);
    item.imageDescription = QStringLiteral("A blue car");
    // The same filter object must not answer from the earlier description once it changed to "A
    // blue car".
    EXPECT_TRUE(red.apply({item}, {}).empty());
    item.imageDescription.reset();
    item.recognizedText = QStringLiteral("RED");
    // The description is gone, and "RED" in the recognized text matches the folded query.
    EXPECT_EQ(red.apply({item}, {}).size(), 1u);
    item.url = QUrl::fromLocalFile(QStringLiteral("/shots/redo.png"));
    item.recognizedText.reset();
    // With no texts left, "redo.png" still holds "red" in its file name.
    EXPECT_EQ(red.apply({item}, {}).size(), 1u);
}

TEST(InboxFilterTest, FoldsCaseAndMarks)
{
    // Both case and marks fold away while spaces stay: "Café ÉTÉ" becomes "cafe ete".
    EXPECT_EQ(foldedForSearch(QString::fromUtf8("Café ÉTÉ")), QStringLiteral("cafe ete"));
    EXPECT_EQ(foldedForSearch(QString::fromUtf8("naïve")), foldedForSearch(QStringLiteral("NAIVE")));
}

TEST(InboxFilterTest, FindsWholeCharactersOfEveryScript)
{
    ScreenshotItem item = RecordBuilder().path(QStringLiteral("/shots/x.png"));
    item.recognizedText = QString::fromUtf8("Ελληνικά 日本語の写真 a 🦊 fox ÅNGSTRÖM");
    struct Case {
        const char* query;
        bool found;
    };
    // Matches are runs of whole characters in the same order: "本語の" is found, while "写日" and "fox
    // 🦊" reverse the order and "🦁" is absent.
    const Case cases[] = {{"日本", true},   {"本語の", true},  {"🦊 fox", true}, {"ελληνικα", true},
                          {"angstrom", true}, {"写日", false}, {"🦁", false},     {"fox 🦊", false}};
    for (const Case& c : cases) {
        const InboxFilter filter{QString::fromUtf8(c.query), Scope::all};
        EXPECT_EQ(filter.apply({item}, {}).size(), c.found ? 1u : 0u) << c.query;
    }
}

TEST(InboxFilterTest, NarrowsAnotherWhenItCanOnlyKeepFewer)
{
    struct Case {
        InboxFilter previous;
        InboxFilter next;
        bool narrows;
    };
    // As the cases show, next narrows previous only under the same scope and when next's trimmed,
    // folded text contains previous's: "  re " then "RÉD" narrows, while "r e", a shorter query or
    // an empty one does not.
    const Case cases[] = {
        {{QStringLiteral("re"), Scope::all}, {QStringLiteral("red"), Scope::all}, true},
        {{QStringLiteral("ed"), Scope::all}, {QStringLiteral("red"), Scope::all}, true},
        {{QString(), Scope::pending}, {QStringLiteral("x"), Scope::pending}, true},
        {{QStringLiteral("  re "), Scope::all}, {QString::fromUtf8("RÉD"), Scope::all}, true},
        {{QStringLiteral("red"), Scope::all}, {QStringLiteral("re"), Scope::all}, false},
        {{QStringLiteral("re"), Scope::all}, {QStringLiteral("r e"), Scope::all}, false},
        {{QStringLiteral("re"), Scope::all}, {QStringLiteral("red"), Scope::saved}, false},
        {{QStringLiteral("re"), Scope::all}, {QString(), Scope::all}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.next.narrows(c.previous), c.narrows) << c.previous.text.toStdString() << " then " << c.next.text.toStdString();
}

TEST(InboxFilterTest, ComparesTheTextAsTypedAndKnowsItsScopes)
{
    // Equality compares the text as typed, so "a" and "a " differ even though both search for the
    // same thing.
    EXPECT_NE((InboxFilter{QStringLiteral("a"), Scope::all}), (InboxFilter{QStringLiteral("a "), Scope::all}));
    EXPECT_EQ(InboxFilter{}, (InboxFilter{QString(), Scope::all}));
    // Every scope in kAllInboxFilterScopes round-trips through its raw value, and the capitalized
    // "All" is not accepted.
    for (const auto scope : kAllInboxFilterScopes)
        EXPECT_EQ(inboxFilterScopeFromRawValue(rawValue(scope)), scope);
    EXPECT_EQ(inboxFilterScopeFromRawValue(QStringLiteral("All")), std::nullopt);
    EXPECT_EQ(title(Scope::all), QStringLiteral("All Screenshots"));
    EXPECT_EQ(title(Scope::unavailable), QStringLiteral("Unavailable Screenshots"));
}

} // namespace
} // namespace quillfern
