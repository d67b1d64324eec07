#pragma once

#include <QSet>
#include <QString>

#include <optional>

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

} // namespace ModelAnswerCleaner

} // namespace quillfern
