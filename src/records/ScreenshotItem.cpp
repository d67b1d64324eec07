/*
 * Turns one Inbox record into a JSON object and back, and gives the record its labels, display
 * name and hash. Encoding writes each field that is present. Decoding goes through RecordReader,
 * which throws RecordDecodeError when a required key is missing or a key holds the wrong type.
 * Unknown enum strings are handled field by field: an unknown state fails the record, an unknown
 * disposal or failure code does not. Keys written by older versions are still accepted. The
 * raw-value functions map State and Disposal to and from the strings stored in the file.
 */
#include "records/ScreenshotItem.h"

#include "platform/JsonCoding.h"
#include "platform/Localization.h"

#include <QFileInfo>

namespace quillfern {

QString withoutLastExtension(const QString& fileName)
{
    // Traced: "a.b.png" has its last dot at 3, giving "a.b"; ".hidden" has its dot at 0 and
    // "Shot." has its dot at size-1, so both come back whole; a name with no dot gets -1 and also
    // comes back whole.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0 || dot == fileName.size() - 1)
        return fileName;
    return fileName.left(dot);
}

namespace {

using json::Json;

// The presence flag is combined before the value, so an absent optional and one holding a default
// value (such as an empty string) feed different inputs to the hash.
template <typename T>
void combineOptional(QtPrivate::QHashCombine& combine, size_t& seed, const std::optional<T>& value)
{
    seed = combine(seed, value.has_value());
    if (value)
        seed = combine(seed, *value);
}

// Holds the object by reference, so the object must outlive the reader. Every read function it is
// given returns an optional, which is empty when the JSON value has the wrong type.
class RecordReader {
public:
    explicit RecordReader(const Json& object) : m_object(object) {}

    // The member, or null when absent.
    const Json* find(const char* key) const
    {
        const auto it = m_object.find(key);
        return it == m_object.end() ? nullptr : &*it;
    }

    // Returns the unwrapped value. It throws when the key is absent or when `read` yields nothing;
    // a JSON null counts as ill-typed here, not as absent.
    template <typename Reader>
    auto required(const char* key, Reader read) const
    {
        const Json* value = find(key);
        if (!value)
            fail(key, "missing");
        auto result = read(*value);
        if (!result)
            fail(key, "ill-typed");
        return *result;
    }

    // Absent or null: none. Present with the wrong type: the record is undecodable.
    template <typename Reader>
    auto optional(const char* key, Reader read) const -> decltype(read(std::declval<const Json&>()))
    {
        const Json* value = find(key);
        if (!value || value->is_null())
            return std::nullopt;
        auto result = read(*value);
        if (!result)
            fail(key, "ill-typed");
        return result;
    }

    // Gives messages of the form "\"state\" missing" or "\"id\" ill-typed", quoting the key first.
    [[noreturn]] static void fail(const char* key, const char* what)
    {
        throw RecordDecodeError{QStringLiteral("\"%1\" %2").arg(QLatin1String(key), QLatin1String(what))};
    }

private:
    const Json& m_object;
};

// The nested identity; any defect makes it absent rather than failing the record.
std::optional<FileIdentity> readFileIdentity(const Json* value)
{
    // Errors are caught here rather than passed on, so a damaged nested identity costs only the
    // identity. Inside the nested object only "file" is required.
    if (!value || !value->is_object())
        return std::nullopt;
    try {
        const RecordReader reader(*value);
        FileIdentity identity;
        // If "file" is missing or ill-typed, the whole identity is dropped, even when its optional
        // members are well formed.
        identity.file = reader.required("file", json::readUInt64);
        identity.volume = reader.optional("volume", json::readString);
        identity.creationDate = reader.optional("creationDate", json::readDate);
        identity.size = reader.optional("size", json::readInt64);
        identity.modificationDate = reader.optional("modificationDate", json::readDate);
        return identity;
    } catch (const RecordDecodeError&) {
        return std::nullopt;
    }
}

} // namespace

QString rawValue(ScreenshotItem::State state)
{
    switch (state) {
    case ScreenshotItem::State::pending:
        return QStringLiteral("pending");
    case ScreenshotItem::State::temporary:
        return QStringLiteral("temporary");
    case ScreenshotItem::State::permanent:
        return QStringLiteral("permanent");
    }
    return {};
}

// Works as the inverse of rawValue by trying each state in turn; a string that matches none gives
// none, which decodeRecord turns into a failure.
std::optional<ScreenshotItem::State> stateFromRawValue(const QString& raw)
{
    for (const auto state : kAllScreenshotStates) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

std::optional<QString> ScreenshotItem::disposalLabel() const
{
    if (!pendingDisposal)
        return std::nullopt;
    if (*pendingDisposal == Disposal::deletion)
        //: Status of a screenshot the person chose to delete, while its file is being deleted.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Deleting…"));
    //: Status of a screenshot the person chose to move to the Trash, while its file is on its way there.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Moving to Trash…"));
}

QString rawValue(ScreenshotItem::Disposal disposal)
{
    // Stores deletion as "delete" and trash as "trash"; disposalFromRawValue below reverses this
    // mapping by trying both values.
    return disposal == ScreenshotItem::Disposal::deletion ? QStringLiteral("delete") : QStringLiteral("trash");
}

std::optional<ScreenshotItem::Disposal> disposalFromRawValue(const QString& raw)
{
    // Tries both disposals, so an unknown string gives none and does not throw.
    for (const auto disposal : {ScreenshotItem::Disposal::trash, ScreenshotItem::Disposal::deletion}) {
        if (rawValue(disposal) == raw)
            return disposal;
    }
    return std::nullopt;
}

QString statusLabel(ScreenshotItem::State state)
{
    switch (state) {
    case ScreenshotItem::State::pending:
        //: Status of a screenshot that is waiting for the person to decide what to do with it.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Pending decision"));
    case ScreenshotItem::State::temporary:
        //: Status of a screenshot that will be moved to the Trash when its time is up.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Temporary"));
    case ScreenshotItem::State::permanent:
        //: Status of a screenshot the person decided to keep.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Saved"));
    }
    return {};
}

QString ScreenshotItem::statusLabel() const
{
    return quillfern::statusLabel(state);
}

QString ScreenshotItem::displayName(ScreenshotNaming naming) const
{
    // The suggestion is used only when the record also has an image description. If
    // sanitizedFilename rejects the suggestion, the code falls back to the file name.
    if (naming == ScreenshotNaming::suggested && imageDescription && suggestedName) {
        if (auto name = sanitizedFilename(*suggestedName))
            return *name;
    }
    // Takes the last path component of the URL's path, so ".../Shot 1.png" gives "Shot 1".
    return withoutLastExtension(QFileInfo(url.path()).fileName());
}

size_t qHash(const ScreenshotItem& item, size_t seed) noexcept
{
    // Combines every field of the record in declaration order. Each optional contributes a
    // presence flag before its value, and enums are hashed as their int values.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, item.url);
    seed = combine(seed, item.createdAt.secondsSinceReferenceDate);
    seed = combine(seed, static_cast<int>(item.state));
    seed = combine(seed, item.expiresAt.has_value());
    if (item.expiresAt)
        seed = combine(seed, item.expiresAt->secondsSinceReferenceDate);
    combineOptional(combine, seed, item.suggestedName);
    combineOptional(combine, seed, item.recognizedText);
    combineOptional(combine, seed, item.imageDescription);
    seed = combine(seed, item.analysisFailure.has_value());
    if (item.analysisFailure)
        seed = combine(seed, static_cast<int>(*item.analysisFailure));
    combineOptional(combine, seed, item.analysisRetryable);
    combineOptional(combine, seed, item.sourceItemID);
    combineOptional(combine, seed, item.fileBookmark);
    combineOptional(combine, seed, item.fileIdentity);
    combineOptional(combine, seed, item.arrivedFromElsewhere);
    seed = combine(seed, item.captureKind.has_value());
    if (item.captureKind)
        seed = combine(seed, static_cast<int>(*item.captureKind));
    seed = combine(seed, item.pendingDisposal.has_value());
    if (item.pendingDisposal)
        seed = combine(seed, static_cast<int>(*item.pendingDisposal));
    combineOptional(combine, seed, item.pendingName);
    return seed;
}

Json encodeRecord(const ScreenshotItem& item)
{
    // Absent optionals get no key at all, so decodeRecord's optional() reads them back as none.
    Json object = Json::object();
    object["id"] = json::encodeUuid(item.id);
    object["url"] = json::encodeUrl(item.url);
    object["createdAt"] = json::encodeDate(item.createdAt);
    object["state"] = json::encodeString(rawValue(item.state));
    if (item.expiresAt)
        object["expiresAt"] = json::encodeDate(*item.expiresAt);
    if (item.suggestedName)
        object["suggestedName"] = json::encodeString(*item.suggestedName);
    if (item.recognizedText)
        object["recognizedText"] = json::encodeString(*item.recognizedText);
    if (item.imageDescription)
        object["imageDescription"] = json::encodeString(*item.imageDescription);
    if (item.analysisFailure)
        object["analysisFailure"] = json::encodeString(rawValue(*item.analysisFailure));
    if (item.analysisRetryable)
        object["analysisRetryable"] = *item.analysisRetryable;
    if (item.sourceItemID)
        object["sourceItemID"] = json::encodeUuid(*item.sourceItemID);
    if (item.fileBookmark)
        object["fileBookmark"] = json::encodeBytes(*item.fileBookmark);
    if (item.fileIdentity) {
        const FileIdentity& identity = *item.fileIdentity;
        Json nested = Json::object();
        if (identity.volume)
            nested["volume"] = json::encodeString(*identity.volume);
        // The file number is always written because readFileIdentity requires it; the other
        // identity members appear only when present.
        nested["file"] = identity.file;
        if (identity.creationDate)
            nested["creationDate"] = json::encodeDate(*identity.creationDate);
        if (identity.size)
            nested["size"] = *identity.size;
        if (identity.modificationDate)
            nested["modificationDate"] = json::encodeDate(*identity.modificationDate);
        object["fileIdentity"] = std::move(nested);
    }
    if (item.arrivedFromElsewhere)
        object["arrivedFromElsewhere"] = *item.arrivedFromElsewhere;
    if (item.captureKind)
        object["captureKind"] = json::encodeString(rawValue(*item.captureKind));
    if (item.pendingDisposal)
        object["pendingDisposal"] = json::encodeString(rawValue(*item.pendingDisposal));
    if (item.pendingName)
        object["pendingName"] = json::encodeString(*item.pendingName);
    return object;
}

ScreenshotItem decodeRecord(const Json& object)
{
    // Anything other than an object fails at once, before any key is looked at.
    if (!object.is_object())
        throw RecordDecodeError{QStringLiteral("not an object")};
    const RecordReader reader(object);
    ScreenshotItem item;

    item.id = reader.required("id", json::readUuid);
    item.url = reader.required("url", json::readUrl);
    item.createdAt = reader.required("createdAt", json::readDate);
    // The state must be present, must be a string and must name a known state; each of these three
    // failures throws.
    const QString state = reader.required("state", json::readString);
    const auto parsedState = stateFromRawValue(state);
    if (!parsedState)
        RecordReader::fail("state", "names no state");
    item.state = *parsedState;

    item.expiresAt = reader.optional("expiresAt", json::readDate);
    item.suggestedName = reader.optional("suggestedName", json::readString);
    item.recognizedText = reader.optional("recognizedText", json::readString);
    item.imageDescription = reader.optional("imageDescription", json::readString);
    item.analysisRetryable = reader.optional("analysisRetryable", json::readBool);
    item.sourceItemID = reader.optional("sourceItemID", json::readUuid);
    item.fileBookmark = reader.optional("fileBookmark", json::readBytes);
    item.arrivedFromElsewhere = reader.optional("arrivedFromElsewhere", json::readBool);

    // A captureKind or pendingDisposal of the wrong JSON type still throws through optional(). A
    // string that names no known value is passed to the FromRawValue function, so an unknown
    // disposal leaves pendingDisposal empty and the record still loads.
    if (const auto kind = reader.optional("captureKind", json::readString))
        item.captureKind = captureKindFromRawValue(*kind);
    if (const auto disposal = reader.optional("pendingDisposal", json::readString))
        item.pendingDisposal = disposalFromRawValue(*disposal);
    item.pendingName = reader.optional("pendingName", json::readString);

    // When both are present, the newer "analysisFailure" key wins over "analysisNote". An
    // unrecognised failure code becomes `other` rather than failing the record.
    if (const auto failure = reader.optional("analysisFailure", json::readString)) {
        item.analysisFailure = analysisFailureCodeFromRawValue(*failure).value_or(AnalysisFailureCode::other);
    } else if (reader.optional("analysisNote", json::readString)) {
        // Earlier versions kept only a free-text note of the failure.
        item.analysisFailure = AnalysisFailureCode::other;
    }

    // The older "fileIdentifier" key is consulted only when the nested identity is absent or was
    // dropped as defective. For example, {"fileIdentifier": 42} yields an identity with only its
    // file number, 42, set.
    item.fileIdentity = readFileIdentity(reader.find("fileIdentity"));
    if (!item.fileIdentity) {
        // Earlier versions kept the bare file number; such an identity is never complete.
        if (const auto file = reader.optional("fileIdentifier", json::readUInt64))
            item.fileIdentity = FileIdentity{std::nullopt, *file, std::nullopt, std::nullopt};
    }
    return item;
}

} // namespace quillfern
