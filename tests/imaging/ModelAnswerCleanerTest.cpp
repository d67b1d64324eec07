/*
 * Pins the rules of ModelAnswerCleaner::clean with a table of description, filename and optional
 * screen text, each with its expected result; an empty expectation means the answer is rejected.
 * With text, misspelled words take the text's spelling, within limits on length, edit count,
 * plurals, common words and ties. Filename names that the text does not confirm are dropped.
 * Without text nothing is corrected. Filenames also lose addresses, long numbers and dotted words,
 * and get a capital first letter. A second test fixes the size and shape of the common-word list.
 */
#include "imaging/ModelAnswerCleaner.h"

#include <gtest/gtest.h>

using namespace quillfern;
using Result = ModelAnswerCleaner::Result;
using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    QString description;
    QString filename;
    std::optional<QString> text;
    // Empty when clean is expected to reject the whole answer, as when nothing is left of the
    // description or of the filename.
    std::optional<Result> expected;
};

// Five distinct words, none of them "quarterly" or "acme".
const QString kFiveWords = QStringLiteral("the monthly sales report figures");

} // namespace

TEST(ModelAnswerCleaner, CleansDescriptionAndFilename)
{
    // The same word in decomposed and composed form. A description word counts as known when it is
    // canonically equal to a word in the text, and a correction takes the text's form.
    const QString nfdZurich = QStringLiteral("Zu\u0308rich");
    const QString nfcZurich = QStringLiteral("Z\u00fcrich");
    // As the cases show, a vocabulary of four distinct words keeps unconfirmed names while five
    // drops them. A non-BMP letter counts as one character, so a five-character word gets a
    // one-edit correction but a four-character one is left alone.
    const Case cases[] = {
        {"misspelling takes the text's spelling", "A page in Safary.", "safary page", QString("Open Safari now"),
            Result{"A page in Safari.", "Safari page"}},
        {"four characters are never corrected", "Safr view", "view", QString("Safe mode"), Result{"Safr view", "View"}},
        {"a tie changes nothing", "Stake here", "stake", QString("stage stale"), Result{"Stake here", "Stake"}},
        {"plural never replaces singular", "Receipts list", "list", QString("receipt"), Result{"Receipts list", "List"}},
        {"singular never replaces plural", "Receipt list", "list", QString("receipts"), Result{"Receipt list", "List"}},
        {"possessive keeps its ending", "Safary's window", "window", QString("Open Safari now"),
            Result{"Safari's window", "Window"}},
        {"curly possessive keeps its ending", u"Safary\u2019s window"_s, "window", QString("Open Safari now"),
            Result{u"Safari\u2019s window"_s, "Window"}},
        {"punctuation around a core stays", "In (Safary), a tab", "tab", QString("Open Safari now"),
            Result{"In (Safari), a tab", "Tab"}},
        {"common word is never corrected", "A title", "x", QString("tittle"), Result{"A title", "X"}},
        {"first capitalised form wins", "safary", "x", QString("safari SAFARI Safari"), Result{"SAFARI", "X"}},
        {"long word allows two edits", "Calandarr open", "x", QString("Calendars"), Result{"Calendars open", "X"}},
        {"long word two edits", "Documentaton", "x", QString("Documentation"), Result{"Documentation", "X"}},
        {"unconfirmed names leave the filename", "Report", "Quarterly Acme report", kFiveWords,
            Result{"Report", "Report"}},
        {"too small a vocabulary keeps names", "Report", "Quarterly Acme report", QString("monthly sales report figures"),
            Result{"Report", "Quarterly Acme report"}},
        {"confirmed names stay", "Report", "Quarterly Acme report", kFiveWords + " ACME quarterly",
            Result{"Report", "Quarterly Acme report"}},
        {"common words are not names", "Login", "Login page", kFiveWords, Result{"Login", "Login page"}},
        {"addresses and long numbers leave", "Receipt", "Receipt from a@b.com 2024-01-31", std::nullopt,
            Result{"Receipt", "Receipt from"}},
        {"dotted words leave, a final period stays", "Notes", "notes 3.1 U.S. Acme Inc. memo", std::nullopt,
            Result{"Notes", "Notes Acme Inc. memo"}},
        {"nothing left of the filename", "Notes", "a@b.com 12345", std::nullopt, std::nullopt},
        {"nothing left of the description", " \n ", "notes", std::nullopt, std::nullopt},
        {"punctuation-only description with text", "- & \u2014", "notes", QString("some words"), std::nullopt},
        {"spaced em dash, no text", u"Mail \u2014 inbox"_s, "mail", std::nullopt, Result{"Mail, inbox", "Mail"}},
        {"spaced em dash, text", u"Mail \u2014 inbox"_s, "mail", QString("hello there"), Result{"Mail inbox", "Mail"}},
        {"em dash inside a word, no text", u"Mail\u2014inbox"_s, "mail", std::nullopt, Result{"Mail, inbox", "Mail"}},
        {"em dash inside a word, text", u"Mail\u2014inbox"_s, "mail", QString("hello there"),
            Result{"Mail, inbox", "Mail"}},
        {"line breaks stay without text", "One\nTwo  three", "x", std::nullopt, Result{"One\nTwo  three", "X"}},
        {"line breaks become spaces with text", "One\nTwo  three", "x", QString("hello there"),
            Result{"One Two three", "X"}},
        {"no text, no corrections", "Safary here", "safary", std::nullopt, Result{"Safary here", "Safary"}},
        {"canonically equal word is known", u"In "_s + nfcZurich, "x", u"Tram "_s + nfdZurich,
            Result{u"In "_s + nfcZurich, "X"}},
        {"decomposed text spells the correction", "In Zurich", "x", u"Tram "_s + nfdZurich,
            Result{u"In "_s + nfdZurich, "X"}},
        {"non-BMP letter is part of the word", u"\U00010400pplx pie"_s, "pie", u"\U00010400pple crumble"_s,
            Result{u"\U00010400pple pie"_s, "Pie"}},
        {"non-BMP letter counts as one character", u"\U00010400ppl pie"_s, "pie", u"\U00010400pple crumble"_s,
            Result{u"\U00010400ppl pie"_s, "Pie"}},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, since the loop runs every case inside one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelAnswerCleaner::clean(c.description, c.filename, c.text), c.expected);
    }
}

TEST(ModelAnswerCleaner, CommonWordsAreThreeHundredShortLowerCaseWords)
{
    // The list must hold exactly 300 entries, each four to twelve characters and lower case, so
    // any edit must keep those bounds; the spot checks below guard a few words it must keep.
    const auto& words = ModelAnswerCleaner::commonWords();
    EXPECT_EQ(words.size(), 300);
    for (const QString& word : words) {
        EXPECT_GE(word.size(), 4) << word.toStdString();
        EXPECT_LE(word.size(), 12) << word.toStdString();
        EXPECT_EQ(word, word.toLower());
    }
    for (const char* word : {"about", "apps", "conversation", "notification", "your", "checkout"})
        EXPECT_TRUE(words.contains(word)) << word;
}
