/*
 * Fills translated texts with their arguments and installs the translators. localized() looks the
 * key up, with the plural form taken from the first signed number. It then copies the text between
 * the placeholders that nextPlaceholder finds and puts each argument's text in place of its
 * placeholder.
 */
#include "platform/Localization.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

namespace quillfern {
namespace {

QString argumentText(const LocalizedArgument& argument)
{
    if (const auto* text = std::get_if<QString>(&argument))
        return *text;
    if (const auto* number = std::get_if<long long>(&argument))
        return QString::number(*number);
    return QString::number(std::get<unsigned>(argument));
}

struct Placeholder {
    qsizetype start = -1;
    qsizetype length = 0;
    int position = -1; // explicit "%N$" position, 0-based; -1 when sequential
};

// Finds the next "%@", "%lld", "%u" (optionally "%N$@" etc.) at or after `from`; "%%" is skipped.
Placeholder nextPlaceholder(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        qsizetype j = i + 1;
        if (j < text.size() && text[j] == u'%') {
            i = j;
            continue;
        }
        int position = -1;
        qsizetype digitsEnd = j;
        while (digitsEnd < text.size() && text[digitsEnd].isDigit())
            ++digitsEnd;
        // Digits count as a position only before a '$': "%1$@" gets position 0, while "%10"
        // matches no kind and is passed over.
        if (digitsEnd > j && digitsEnd < text.size() && text[digitsEnd] == u'$') {
            position = text.mid(j, digitsEnd - j).toInt() - 1;
            j = digitsEnd + 1;
        }
        static const QString kinds[] = {QStringLiteral("@"), QStringLiteral("lld"), QStringLiteral("u")};
        for (const QString& kind : kinds) {
            if (text.mid(j, kind.size()) == kind)
                return Placeholder{i, j + kind.size() - i, position};
        }
    }
    return {};
}

} // namespace

QString localized(const char* key, std::initializer_list<LocalizedArgument> arguments)
{
    int pluralNumber = -1;
    for (const auto& argument : arguments) {
        if (const auto* number = std::get_if<long long>(&argument)) {
            // A count beyond int is clamped, so 5000000000 picks the plural form for INT_MAX; with
            // no signed number -1 is passed, which asks for no plural form.
            pluralNumber = static_cast<int>(std::clamp<long long>(*number, INT_MIN, INT_MAX));
            break;
        }
    }
    QString text = QCoreApplication::translate(kTranslationContext, key, nullptr, pluralNumber);
    if (arguments.size() == 0)
        return text;

    const std::vector<LocalizedArgument> values(arguments);
    QString result;
    qsizetype cursor = 0;
    int sequential = 0;
    for (Placeholder p = nextPlaceholder(text, 0); p.start >= 0; p = nextPlaceholder(text, cursor)) {
        result += text.mid(cursor, p.start - cursor);
        // Positional and sequential placeholders count apart: for "%2$@ of %lld" with arguments
        // (3, "files"), the first takes "files" and the second, the first sequential one, takes 3,
        // giving "files of 3".
        const int index = p.position >= 0 ? p.position : sequential++;
        // A placeholder with no matching argument stays in the result as written.
        result += (index >= 0 && index < static_cast<int>(values.size())) ? argumentText(values[index])
                                                                           : text.mid(p.start, p.length);
        cursor = p.start + p.length;
    }
    result += text.mid(cursor);
    return result;
}

void installTranslations()
{
    static std::once_flag once;
    // Without an application object the lambda returns normally, which still spends the flag, so
    // later calls install nothing.
    std::call_once(once, [] {
        auto* app = QCoreApplication::instance();
        if (!app)
            return;
        auto* fallback = new QTranslator(app);
        if (fallback->load(QStringLiteral(":/i18n/quillfern_en.qm")))
            QCoreApplication::installTranslator(fallback);
        auto* system = new QTranslator(app);
        // Qt searches the translator installed last first, so the system language's wins over the
        // English fallback; it is left out when it loaded the same file as the fallback.
        if (system->load(QLocale(), QStringLiteral("quillfern"), QStringLiteral("_"), QStringLiteral(":/i18n"))
            && system->filePath() != fallback->filePath())
            QCoreApplication::installTranslator(system);
    });
}

} // namespace quillfern
