/*
 * Cleans a model's description and suggested filename for a screenshot against the text recognized
 * in it. Vocabulary::of collects the recognized words, indexed by first character and length;
 * corrected swaps a longer word that is neither common nor in the text for the one vocabulary word
 * nearest by edit distance. clean applies that to each token's letter core, drops name-like
 * filename words the text never shows, turns em dashes into commas, and passes the filename twice
 * through sanitizedFilename with filteredFilenameWords between.
 */
#include "imaging/ModelAnswerCleaner.h"

#include "records/FilenameRules.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quillfern::ModelAnswerCleaner {

namespace {

// Split on white space and line breaks, once.
constexpr const char* kCommonWordText =
    "about above after again alert apps application article audio background banner before black blank\n"
    "block blue board browser build button calendar camera cancel capture card cart chart chat check\n"
    "checkout clock cloud code color column comment compiler confirm console contact content conversation\n"
    "copy could create dark dashboard data date decide delete design desktop detail details dialog\n"
    "document documents does download draft each edit editor else email empty entry error event every\n"
    "export failed failure feed file files filter folder font footer form forms from game general graph\n"
    "green grid group header help here home icon image images inbox info input install into invoice item\n"
    "items just keep label landing large later layout light like line link list live loading local\n"
    "location lock login logo mail main many menu message messages mobile mode modal more most much music\n"
    "must name navigation network note notes notification number offline online only open option options\n"
    "order other output over page pages pane panel panels part password payment people phone photo photos\n"
    "place player please popup preview price pricing print privacy product program programs profile\n"
    "progress project prompt purchase query quote recipe record reply report request reset result results\n"
    "review right same save scene screen screenshot script scroll search section select server service\n"
    "session setting settings setup share sheet shop show showing shown should sidebar sign signup site\n"
    "slide small some sound source space spreadsheet start state status step store story stream software\n"
    "steps style submit success summary support switch system table tabs tagline task team terminal test\n"
    "text texts than that their them then there these they this thread time title tool toolbar tools\n"
    "total track update upload used user username using value very video view visible wait warning\n"
    "website were what when where which while white will window windows with work would your\n"
    ;

// A character as a reader perceives it. Its properties are those of its first code point, so a
// letter followed by combining marks is still a letter.
struct Character {
    // One grapheme cluster of the source, never empty.
    QString text;
    char32_t first = 0;

    bool isLetterOrNumber() const { return QChar::isLetterOrNumber(first); }
    bool isNumber() const { return QChar::isNumber(first); }
    bool isSpace() const { return QChar::isSpace(first); }
};

// Joins a surrogate pair so that a letter outside the Basic Multilingual Plane is tested as
// itself; a lone surrogate is returned as its own unit.
char32_t firstCodePoint(const QString& text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// Grapheme clusters in order: an 'e' followed by a combining acute is one Character. When the
// finder gives no boundary past `start`, the rest becomes one piece, so the loop always ends.
std::vector<Character> characters(const QString& text)
{
    std::vector<Character> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = text.size();
        const QString piece = text.mid(start, end - start);
        result.push_back({piece, firstCodePoint(piece)});
        start = end;
    }
    return result;
}

qsizetype characterCount(const QString& text) { return static_cast<qsizetype>(characters(text).size()); }

// Tested per code point, so an upper-case letter outside the Basic Multilingual Plane counts.
bool hasUpperCase(const QString& text)
{
    const auto points = text.toUcs4();
    return std::any_of(points.begin(), points.end(), [](char32_t point) { return QChar::isUpper(point); });
}

// The form in which two words are compared: default lower-case mapping, then canonical
// composition, so that a decomposed and a precomposed letter are one letter.
QString comparable(const QString& word) { return word.toLower().normalized(QString::NormalizationForm_C); }

QString join(const std::vector<Character>& chars, std::size_t from, std::size_t to)
{
    QString result;
    for (std::size_t i = from; i < to; ++i)
        result += chars[i].text;
    return result;
}

// The edit distance, or any number above `limit` once it is sure to exceed it.
int levenshtein(const std::vector<QString>& a, const std::vector<QString>& b, int limit)
{
    // Two rows of the usual table over character strings, so a letter with combining marks is one
    // edit.
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        int rowLeast = current[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            rowLeast = std::min(rowLeast, current[j]);
        }
        // No cell of a later row can be smaller than this row's least, so once that passes `limit`
        // the result cannot come back within it: "cat" against "dog" with limit 1 stops after the
        // second row with 2.
        if (rowLeast > limit)
            return limit + 1;
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

// Words are runs of letters, digits and straight or curly apostrophes, keyed by their comparable
// form. A repeated key takes the later spelling for display while the kept one has no upper-case
// letter: "invoice" then "INVOICE" shows "INVOICE". Keys of fewer than two characters are not
// kept; no text gives an empty vocabulary.
Vocabulary Vocabulary::of(const std::optional<QString>& text)
{
    Vocabulary result;
    if (!text)
        return result;
    auto add = [&result](const QString& word) {
        if (word.isEmpty())
            return;
        const QString key = comparable(word);
        auto found = result.entries_.find(key);
        if (found != result.entries_.end()) {
            if (!hasUpperCase(found->second.display))
                found->second.display = word;
            return;
        }
        std::vector<QString> keyCharacters;
        for (auto& c : characters(key))
            keyCharacters.push_back(std::move(c.text));
        if (keyCharacters.size() < 2)
            return;
        const QString first = keyCharacters.front();
        const std::size_t length = keyCharacters.size();
        // The index holds pointers into `entries_`, so it relies on `entries_` never moving an
        // element when later words are added.
        const auto inserted = result.entries_.emplace(key, Entry{word, std::move(keyCharacters)}).first;
        auto& byLength = result.byFirstCharacter_[first];
        // Grows the per-length lists so that index `length` exists.
        if (byLength.size() <= length)
            byLength.resize(length + 1);
        byLength[length].push_back(&*inserted);
    };
    QString word;
    for (const auto& c : characters(*text)) {
        if (c.isLetterOrNumber() || c.first == U'\'' || c.first == U'\u2019') {
            word += c.text;
        } else {
            add(word);
            word.clear();
        }
    }
    add(word);
    return result;
}

bool Vocabulary::contains(const QString& key) const { return entries_.count(key) > 0; }

// `lower` must be in comparable form. Only words with the same first character and a length within
// `limit` are tried, since the edit distance is at least the difference in length. A word is
// returned only when exactly one is at the best distance; a tie gives none.
std::optional<QString> Vocabulary::closest(const QString& lower, int limit) const
{
    const auto lowerCharacters = characters(lower);
    if (lowerCharacters.empty())
        return std::nullopt;
    const auto candidates = byFirstCharacter_.find(lowerCharacters.front().text);
    if (candidates == byFirstCharacter_.end())
        return std::nullopt;
    std::vector<QString> lowerTexts;
    lowerTexts.reserve(lowerCharacters.size());
    for (const auto& c : lowerCharacters)
        lowerTexts.push_back(c.text);
    const auto length = static_cast<long>(lowerTexts.size());
    const QString singular = lower.endsWith(u's') ? lower.chopped(1) : QString();

    int best = limit + 1;
    int bestCount = 0;
    const Entry* bestEntry = nullptr;
    const auto& byLength = candidates->second;
    const long shortest = std::max(0L, length - limit);
    // Clamped so that `byLength` is never indexed past its end.
    const long longest = std::min(static_cast<long>(byLength.size()) - 1, length + limit);
    for (long keyLength = shortest; keyLength <= longest; ++keyLength) {
        for (const auto* candidate : byLength[static_cast<std::size_t>(keyLength)]) {
            const QString& key = candidate->first;
            // Singular and plural never replace each other.
            if (!singular.isEmpty() && key == singular)
                continue;
            // With `singular` above: "files" skips the key "file", and here "file" skips "files".
            if (key.size() == lower.size() + 1 && key.endsWith(u's') && key.startsWith(lower))
                continue;
            const int distance = levenshtein(candidate->second.characters, lowerTexts, limit);
            if (distance > limit)
                continue;
            if (distance < best) {
                best = distance;
                bestCount = 1;
                bestEntry = &candidate->second;
            } else if (distance == best) {
                ++bestCount;
            }
        }
    }
    if (bestCount != 1)
        return std::nullopt;
    return bestEntry->display;
}

namespace {

// `lower` must be in comparable form; the list holds lower-case ASCII words.
bool isCommon(const QString& lower) { return commonWords().contains(lower); }

// A possessive ending is taken off, the stem corrected and the ending put back. Words under 5
// characters, common words and words the text contains stay as they are; others may change by 1
// edit at 5 to 7 characters and by 2 from 8, so "Recieved" becomes "Received" when the text has
// it.
QString corrected(const QString& word, const Vocabulary& vocabulary)
{
    for (const QString& suffix : {QStringLiteral("'s"), QStringLiteral("\u2019s")}) {
        if (word.endsWith(suffix))
            return corrected(word.chopped(suffix.size()), vocabulary) + suffix;
    }
    const auto wordChars = characters(word);
    if (wordChars.size() < 5)
        return word;
    const QString lower = comparable(word);
    if (isCommon(lower) || vocabulary.contains(lower))
        return word;
    const int limit = wordChars.size() < 8 ? 1 : 2;
    return vocabulary.closest(lower, limit).value_or(word);
}

// Used on filenames only: "Kestrel" counts as a name, "Login" does not, being a common word.
bool looksLikeName(const QString& word)
{
    return characterCount(word) >= 4 && hasUpperCase(word) && !isCommon(comparable(word));
}

// Splits on white-space characters; runs of them and spaces at either end give no empty token.
std::vector<QString> whiteSpaceTokens(const QString& text)
{
    std::vector<QString> tokens;
    QString token;
    for (const auto& c : characters(text)) {
        if (c.isSpace()) {
            if (!token.isEmpty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c.text;
        }
    }
    if (!token.isEmpty())
        tokens.push_back(token);
    return tokens;
}

// Passes each token's core, from its first to its last letter or digit, through `rule` and puts
// the surrounding marks back: "(Recieved)," keeps its parentheses and comma. Tokens with no letter
// or digit, and those whose core `rule` empties, are dropped; the rest are joined by single
// spaces.
template <typename Rule>
QString rewriteTokens(const QString& field, Rule rule)
{
    QStringList kept;
    for (const QString& token : whiteSpaceTokens(field)) {
        const auto chars = characters(token);
        std::size_t first = chars.size();
        std::size_t last = 0;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars[i].isLetterOrNumber()) {
                first = std::min(first, i);
                last = i;
            }
        }
        if (first == chars.size())
            continue;
        const QString core = rule(join(chars, first, last + 1));
        if (core.isEmpty())
            continue;
        kept.append(join(chars, 0, first) + core + join(chars, last + 1, chars.size()));
    }
    return kept.join(u' ');
}

// Drops tokens with an '@', with four or more digits such as "12345", or with two or more
// non-empty parts between dots such as "v1.2"; "report." stays.
QString filteredFilenameWords(const QString& filename)
{
    QStringList kept;
    for (const QString& token : whiteSpaceTokens(filename)) {
        if (token.contains(u'@'))
            continue;
        const auto chars = characters(token);
        if (std::count_if(chars.begin(), chars.end(), [](const Character& c) { return c.isNumber(); }) >= 4)
            continue;
        if (token.split(u'.', Qt::SkipEmptyParts).size() >= 2)
            continue;
        kept.append(token);
    }
    return kept.join(u' ');
}

} // namespace

const QSet<QString>& commonWords()
{
    // Made once, safely under concurrent first use.
    static const QSet<QString> words = [] {
        const auto list = QString::fromLatin1(kCommonWordText).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

// Without any recognized word of two or more characters both texts keep their words unchanged.
// Name-like filename words are dropped only with at least five vocabulary words, and only when the
// corrected word is not in the text. None when the description is empty after trimming or either
// filename pass fails; otherwise the filename's first word is capitalized.
std::optional<Result> clean(const QString& description, const QString& filename,
                            const std::optional<QString>& recognizedText)
{
    const Vocabulary words = Vocabulary::of(recognizedText);
    QString cleanDescription = description;
    QString cleanFilename = filename;
    if (!words.isEmpty()) {
        cleanDescription = rewriteTokens(description, [&words](const QString& core) { return corrected(core, words); });
        const bool dropsNames = words.size() >= 5;
        cleanFilename = rewriteTokens(filename, [&words, dropsNames](const QString& core) {
            const QString word = corrected(core, words);
            if (dropsNames && looksLikeName(word) && !words.contains(comparable(word)))
                return QString();
            return word;
        });
    }

    // An em dash with any white space around it becomes ", ". When the vocabulary was not empty,
    // rewriteTokens has already dropped an em dash standing alone as a token, so then only one
    // touching a word is left for this.
    static const QRegularExpression emDash(QStringLiteral("\\s*\\x{2014}\\s*"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    cleanDescription.replace(emDash, QStringLiteral(", "));
    cleanDescription = cleanDescription.trimmed();
    if (cleanDescription.isEmpty())
        return std::nullopt;

    const auto firstPass = sanitizedFilename(cleanFilename);
    if (!firstPass)
        return std::nullopt;
    const auto secondPass = sanitizedFilename(filteredFilenameWords(*firstPass));
    if (!secondPass)
        return std::nullopt;
    return Result{cleanDescription, capitalizingFirstWord(*secondPass)};
}

} // namespace quillfern::ModelAnswerCleaner
