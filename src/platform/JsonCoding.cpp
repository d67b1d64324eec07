#include "platform/JsonCoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillfern::json {
namespace {

// Deeper nesting than any record file has; refusing it keeps every recursive walk of a parsed
// value (copy, compare, print) far from the stack's end.
constexpr int kMaximumNesting = 64;

bool nestingWithinLimit(const QByteArray& bytes)
{
    int depth = 0;
    const char* at = bytes.constData();
    const char* const end = at + bytes.size();
    while (at < end) {
        const char c = *at++;
        if (c == '"') {
            // Most of a record file is the text inside strings: its end is found a block at a
            // time, not byte by byte. A quote ends the string unless an odd number of backslashes
            // stands before it (the opening quote stops the count).
            for (;;) {
                const void* quote = std::memchr(at, '"', std::size_t(end - at));
                if (!quote)
                    return true;
                const char* close = static_cast<const char*>(quote);
                std::size_t backslashes = 0;
                while (close[-1 - std::ptrdiff_t(backslashes)] == '\\')
                    ++backslashes;
                at = close + 1;
                if (backslashes % 2 == 0)
                    break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > kMaximumNesting)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString toQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Json encodeString(const QString& text)
{
    return Json(text.toStdString());
}

Json encodeUuid(const QUuid& uuid)
{
    return encodeString(uuid.toString(QUuid::WithoutBraces).toUpper());
}

Json encodeUrl(const QUrl& url)
{
    // A URL made with QUrl::fromLocalFile comes out fully percent-encoded ("%20", "%23", "%25",
    // "%3F", UTF-8 escapes); a URL read from the file goes back as it was read.
    return encodeString(url.toString(QUrl::FullyEncoded));
}

Json encodeDate(Date date)
{
    return Json(date.secondsSinceReferenceDate);
}

Json encodeBytes(const QByteArray& bytes)
{
    return Json(bytes.toBase64(QByteArray::Base64Encoding).toStdString());
}

QByteArray serialize(const Json& value)
{
    // Strings made from QString are valid UTF-8; replacing keeps a stray byte from throwing.
    const std::string text = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    // A "/" can only occur inside a string, so escaping every one is exact.
    const auto slashes = static_cast<qsizetype>(std::count(text.begin(), text.end(), '/'));
    QByteArray result(static_cast<qsizetype>(text.size()) + slashes, Qt::Uninitialized);
    char* out = result.data();
    for (const char c : text) {
        if (c == '/')
            *out++ = '\\';
        *out++ = c;
    }
    return result;
}

std::optional<Json> parse(const QByteArray& bytes)
{
    return parse(bytes, nullptr);
}

std::optional<Json> parse(const QByteArray& bytes, const Json::parser_callback_t& callback)
{
    if (!nestingWithinLimit(bytes))
        return std::nullopt;
    Json value = Json::parse(bytes.cbegin(), bytes.cend(), callback, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<QString> readString(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return toQString(value.get_ref<const std::string&>());
}

std::optional<QUuid> readUuid(const Json& value)
{
    const auto text = readString(value);
    if (!text || text->size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? (*text)[i] != u'-' : !isHex((*text)[i]))
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(*text);
    if (uuid.isNull() && *text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

std::optional<QUrl> readUrl(const Json& value)
{
    const auto text = readString(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    // The URL is kept in the form its own written text reads back as, so that reading, writing
    // and reading again gives an equal URL. A text can differ from that form: a "#" inside the
    // fragment ("file:///tmp/a#b#c.png") is kept as read but written as "%23". One more reading
    // of the written text settles it; a URL that still moves is refused rather than kept in two
    // forms.
    for (int round = 0; round < 2; ++round) {
        const QUrl again(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
        if (!again.isValid() || again.isRelative())
            return std::nullopt;
        if (again == url)
            return url;
        url = again;
    }
    return std::nullopt;
}

std::optional<Date> readDate(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds))
        return std::nullopt;
    return Date{seconds};
}

std::optional<QByteArray> readBytes(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return decodeBase64(QByteArray::fromStdString(value.get_ref<const std::string&>()));
}

std::optional<QByteArray> decodeBase64(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                        || c == '/' || c == '=';
        if (!ok)
            return std::nullopt;
    }
    // Padding only at the end, at most two characters of it.
    const auto firstPad = text.indexOf('=');
    const auto isPad = [](char c) { return c == '='; };
    if (firstPad >= 0 && (text.size() - firstPad > 2 || !std::all_of(text.cbegin() + firstPad, text.cend(), isPad)))
        return std::nullopt;
    auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<bool> readBool(const Json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<std::uint64_t> readUInt64(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        if (signedValue >= 0)
            return static_cast<std::uint64_t>(signedValue);
    }
    return std::nullopt;
}

std::optional<std::int64_t> readInt64(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(unsignedValue);
        return std::nullopt;
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

} // namespace quillfern::json
