/*
 * Writes one arrival as a JSON object with "url", "firstSeen" and "fromElsewhere", and reads such
 * an object back, giving none for a non-object, a missing "url" or "firstSeen", an unreadable date
 * or a url that is not a local file.
 */
#include "records/SeenArrival.h"

#include <QUrl>

namespace quillfern {

json::Json SeenArrival::encoded() const
{
    json::Json entry = json::Json::object();
    entry["url"] = json::encodeUrl(QUrl::fromLocalFile(path));
    entry["firstSeen"] = json::encodeDate(firstSeen);
    entry["fromElsewhere"] = fromElsewhere;
    return entry;
}

std::optional<SeenArrival> SeenArrival::decoded(const json::Json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto url = entry.find("url");
    const auto seen = entry.find("firstSeen");
    const auto elsewhere = entry.find("fromElsewhere");
    if (url == entry.end() || seen == entry.end())
        return std::nullopt;
    const std::optional<QUrl> file = json::readUrl(*url);
    const std::optional<Date> firstSeen = json::readDate(*seen);
    if (!file || !file->isLocalFile() || !firstSeen)
        return std::nullopt;
    // A missing "fromElsewhere" reads as false, and so does one that does not read as a bool;
    // neither drops the entry.
    const std::optional<bool> fromElsewhere =
        elsewhere == entry.end() ? std::optional(false) : json::readBool(*elsewhere);
    return SeenArrival{file->toLocalFile(), *firstSeen, fromElsewhere.value_or(false)};
}

} // namespace quillfern
