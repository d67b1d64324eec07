#include "inbox/LiteralText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillfern {
namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The explicit direction marks, embeddings, overrides and isolates.
bool isDirectionControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString literalText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (isLineBreak(c.unicode()))
            shown.append(QChar(0x23CE));
        else if (isDirectionControl(c.unicode()))
            shown.append(QChar(0xFFFD));
        else
            shown.append(c);
    }
    return shown;
}

QString boundedText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // The last grapheme boundary at or before the limit, searched from there: never the whole text.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, QStringView(text).left(limit + 1).toString());
    boundaries.setPosition(static_cast<qsizetype>(limit));
    const qsizetype cut = boundaries.isAtBoundary() ? limit : std::max<qsizetype>(0, boundaries.toPreviousBoundary());
    return text.left(cut) + QChar(0x2026);
}

} // namespace quillfern
