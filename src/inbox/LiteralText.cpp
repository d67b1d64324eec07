#include "inbox/LiteralText.h"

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

} // namespace quillfern
