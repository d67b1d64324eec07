#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quillfern::json {

// Keys keep the order they were written in; integers up to 2^64-1 stay exact.
using Json = nlohmann::ordered_json;

// --- Writing ------------------------------------------------------------------------------

// 36 upper-case characters, 8-4-4-4-12.
Json encodeUuid(const QUuid& uuid);
// The absolute URL, fully percent-encoded (a local file as its file URL with escapes).
Json encodeUrl(const QUrl& url);
// Seconds since 2001-01-01 UTC as the shortest number that reads back to the same double.
Json encodeDate(Date date);
// Padded standard Base64 without line breaks.
Json encodeBytes(const QByteArray& bytes);
Json encodeString(const QString& text);

// Compact UTF-8 text with every "/" written as "\/".
QByteArray serialize(const Json& value);

// --- Reading (never throws; each reader checks the value's type before taking it) ------------

// Parses UTF-8 JSON text; none for anything that is not exactly one JSON value, and for arrays
// and objects nested more than 64 deep (so that no recursive walk of the result can exhaust the
// stack).
std::optional<Json> parse(const QByteArray& bytes);
// The same with a callback that sees each value as it is completed and may drop it from the
// result (return false), so that a long list can be consumed element by element.
std::optional<Json> parse(const QByteArray& bytes, const Json::parser_callback_t& callback);

// 36 characters 8-4-4-4-12 in either case; nothing else (no braces).
std::optional<QUuid> readUuid(const Json& value);
// A non-empty string that is a valid absolute URL, in the form that encodeUrl's text reads back
// as: read, written and read again, it is the same URL.
std::optional<QUrl> readUrl(const Json& value);
// Any JSON number (integer or not) that is finite.
std::optional<Date> readDate(const Json& value);
// A string of padded standard Base64.
std::optional<QByteArray> readBytes(const Json& value);
// Padded standard Base64 text, nothing else (no white space, no URL alphabet).
std::optional<QByteArray> decodeBase64(const QByteArray& text);
std::optional<QString> readString(const Json& value);
std::optional<bool> readBool(const Json& value);
// Only an integer token in range: 1.5, -1 and 2^64 are refused.
std::optional<std::uint64_t> readUInt64(const Json& value);
std::optional<std::int64_t> readInt64(const Json& value);

// The text of a JSON string as a QString (the text is UTF-8 as checked by the parser).
QString toQString(const std::string& utf8);

} // namespace quillfern::json
