#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

namespace quillfern {

// Holds the model's answer to what it was asked: words it misspelled are spelled as the
// screenshot's own text spells them, names the text does not confirm leave the filename, and
// addresses, long numbers and dotted words leave it too. Pure text processing.
namespace ModelAnswerCleaner {

struct Result {
    QString description;
    QString filename;
    friend bool operator==(const Result&, const Result&) = default;
};

// None when the description ends up empty or the filename unusable. `recognizedText` is the
// whole trimmed text read in the screenshot (not cut to what the prompt carried).
std::optional<Result> clean(const QString& description, const QString& filename,
                            const std::optional<QString>& recognizedText);

// The lower-case words the model may use freely: interface words and frequent function words.
const QSet<QString>& commonWords();

// The words of one recognized text, by their lower-case form, each with the form the text writes
// it in (the first one with an upper-case letter). Made for one cleaning.
class Vocabulary {
public:
    static Vocabulary of(const std::optional<QString>& text);

    bool isEmpty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    bool contains(const QString& key) const;
    // The written form of the one key within `limit` edits of `lower` (a word in lower case,
    // composed) that starts with its first character, is not its singular or plural, and is
    // nearer than any other; none when there is no such key or two tie.
    std::optional<QString> closest(const QString& lower, int limit) const;

private:
    struct Entry {
        QString display;
        // The key split into characters once: every word of the answer is compared with it.
        std::vector<QString> characters;
    };
    struct Hash {
        std::size_t operator()(const QString& text) const { return qHash(text); }
    };
    using Entries = std::unordered_map<QString, Entry, Hash>;
    Entries entries_;
    // Keys by their first character, then by their length in characters: a word is only ever
    // compared with keys that share its first character and are about as long. The entries stay
    // where they are while the map grows.
    std::unordered_map<QString, std::vector<std::vector<const Entries::value_type*>>, Hash> byFirstCharacter_;
};

} // namespace ModelAnswerCleaner

} // namespace quillfern
