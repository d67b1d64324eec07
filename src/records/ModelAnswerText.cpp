#include "records/ModelAnswerText.h"

#include "records/FilenameRules.h"

#include <QTextBoundaryFinder>

namespace quillfern::ModelAnswerText {
namespace {

bool isJoiner(char32_t c)
{
    return c == U'\u200C' || c == U'\u200D';
}

// What the text keeps of one code point: itself, a space, or nothing.
std::optional<char32_t> kept(char32_t c)
{
    if (QChar::isSpace(c))
        return U' ';
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Other_Control)
        return std::nullopt;
    // Bidirectional overrides, isolates and marks are format characters: "evil" must never show as "live".
    if (category == QChar::Other_Format && !isJoiner(c))
        return std::nullopt;
    return c;
}

QString withoutControls(const QString& text)
{
    std::u32string result;
    result.reserve(static_cast<size_t>(text.size()));
    bool pendingSpace = false;
    for (const char32_t c : text.toUcs4()) {
        const std::optional<char32_t> k = kept(c);
        if (!k)
            continue;
        if (*k == U' ') {
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace)
            result.push_back(U' ');
        pendingSpace = false;
        result.push_back(*k);
    }
    return QString::fromUcs4(result.data(), static_cast<qsizetype>(result.size()));
}

// The first `limit` user-perceived characters and "…", or the text itself when it is not longer.
QString cutToCharacters(const QString& text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < limit; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next >= text.size())
            return text;
        end = next;
    }
    return text.left(end).trimmed() + QChar(0x2026);
}

} // namespace

std::optional<QString> storedDescription(const QString& text)
{
    const QString cleaned = cutToCharacters(withoutControls(text), kDescriptionCharacterLimit);
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

std::optional<QString> storedSuggestedName(const QString& text)
{
    const std::optional<QString> name = sanitizedFilename(text);
    if (!name)
        return std::nullopt;
    return capitalizingFirstWord(*name);
}

} // namespace quillfern::ModelAnswerText
