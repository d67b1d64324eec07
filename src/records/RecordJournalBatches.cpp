// The journal's batches: how one is taken from two lists, written, read back and applied.

#include "records/RecordJournal.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace quillfern {

namespace {

using json::Json;

constexpr QByteArrayView kMagic = "QFJ1 ";

QByteArray digest(QByteArrayView payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
}

// The record's fields whose text is long (and which most changes leave alone), by their key in
// the record's coding: a patch applied to thousands of records at a start does not encode and
// decode them again. A field not named here is encoded and decoded with the rest, as it stands.
struct LongField {
    const char* key;
    std::optional<QString> ScreenshotItem::*text = nullptr;
    std::optional<QByteArray> ScreenshotItem::*bytes = nullptr;
};
constexpr std::array<LongField, 4> kLongFields{{
    {"suggestedName", &ScreenshotItem::suggestedName, nullptr},
    {"recognizedText", &ScreenshotItem::recognizedText, nullptr},
    {"imageDescription", &ScreenshotItem::imageDescription, nullptr},
    {"fileBookmark", nullptr, &ScreenshotItem::fileBookmark},
}};

void clearLongField(ScreenshotItem& item, const LongField& field)
{
    if (field.text)
        (item.*field.text).reset();
    else
        (item.*field.bytes).reset();
}

void copyLongField(ScreenshotItem& to, const ScreenshotItem& from, const LongField& field)
{
    if (field.text)
        to.*field.text = from.*field.text;
    else
        to.*field.bytes = from.*field.bytes;
}

// A field of the record that is the same in `now` and in every one of `before` is left out of
// each (made its empty value), so that their codings hold only what differs and cost little to
// make: a Keep of a hundred thousand records compares their states, not their texts. The fields
// not named here are coded and compared as they stand.
template <class Field>
void leaveOutIfSame(Field ScreenshotItem::*field, ScreenshotItem& now, std::vector<ScreenshotItem>& before, const Field& empty)
{
    for (const ScreenshotItem& old : before) {
        if (!(old.*field == now.*field))
            return;
    }
    now.*field = empty;
    for (ScreenshotItem& old : before)
        old.*field = empty;
}

// The keys of `now`'s coding that differ from the coding of one of `before` (with their values
// in `now`), and those one of them has that `now` has not.
RecordJournal::Patch patchOf(const ScreenshotItem& item, const std::vector<const ScreenshotItem*>& olds)
{
    ScreenshotItem now = item;
    std::vector<ScreenshotItem> before;
    before.reserve(olds.size());
    for (const ScreenshotItem* old : olds)
        before.push_back(*old);
    leaveOutIfSame(&ScreenshotItem::url, now, before, QUrl());
    leaveOutIfSame(&ScreenshotItem::createdAt, now, before, Date());
    leaveOutIfSame(&ScreenshotItem::expiresAt, now, before, std::optional<Date>());
    leaveOutIfSame(&ScreenshotItem::suggestedName, now, before, std::optional<QString>());
    leaveOutIfSame(&ScreenshotItem::recognizedText, now, before, std::optional<QString>());
    leaveOutIfSame(&ScreenshotItem::imageDescription, now, before, std::optional<QString>());
    leaveOutIfSame(&ScreenshotItem::analysisFailure, now, before, std::optional<AnalysisFailureCode>());
    leaveOutIfSame(&ScreenshotItem::analysisRetryable, now, before, std::optional<bool>());
    leaveOutIfSame(&ScreenshotItem::sourceItemID, now, before, std::optional<QUuid>());
    leaveOutIfSame(&ScreenshotItem::fileBookmark, now, before, std::optional<QByteArray>());
    leaveOutIfSame(&ScreenshotItem::fileIdentity, now, before, std::optional<FileIdentity>());
    leaveOutIfSame(&ScreenshotItem::arrivedFromElsewhere, now, before, std::optional<bool>());
    leaveOutIfSame(&ScreenshotItem::captureKind, now, before, std::optional<CaptureKind>());

    RecordJournal::Patch patch;
    const Json coded = encodeRecord(now);
    std::vector<std::string> unset;
    for (const ScreenshotItem& old : before) {
        const Json was = encodeRecord(old);
        for (auto field = coded.begin(); field != coded.end(); ++field) {
            const auto previous = was.find(field.key());
            if (previous == was.end() || *previous != field.value())
                patch.set[field.key()] = field.value();
        }
        for (auto field = was.begin(); field != was.end(); ++field) {
            if (!coded.contains(field.key()))
                unset.push_back(field.key());
        }
    }
    std::sort(unset.begin(), unset.end());
    unset.erase(std::unique(unset.begin(), unset.end()), unset.end());
    patch.unset = std::move(unset);
    return patch;
}

// `item` with `patch`'s fields; throws RecordDecodeError when the result is no record.
ScreenshotItem patched(const ScreenshotItem& item, const RecordJournal::Patch& patch)
{
    ScreenshotItem lighter = item;
    std::array<bool, kLongFields.size()> named{};
    for (std::size_t i = 0; i < kLongFields.size(); ++i) {
        const std::string key = kLongFields[i].key;
        named[i] = patch.set.contains(key) || std::find(patch.unset.begin(), patch.unset.end(), key) != patch.unset.end();
        if (!named[i])
            clearLongField(lighter, kLongFields[i]);
    }
    Json coded = encodeRecord(lighter);
    for (auto field = patch.set.begin(); field != patch.set.end(); ++field)
        coded[field.key()] = field.value();
    for (const std::string& key : patch.unset)
        coded.erase(key);
    ScreenshotItem result = decodeRecord(coded);
    for (std::size_t i = 0; i < kLongFields.size(); ++i) {
        if (!named[i])
            copyLongField(result, item, kLongFields[i]);
    }
    // A patch names the records it is for: never another's.
    result.id = item.id;
    return result;
}

std::optional<RecordJournal::Patch> decodePatch(const Json& entry, std::int64_t& ignored)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto ids = entry.find("ids");
    const auto set = entry.find("set");
    const auto unset = entry.find("unset");
    if (ids == entry.end() || !ids->is_array() || (set != entry.end() && !set->is_object())
        || (unset != entry.end() && !unset->is_array()))
        return std::nullopt;
    RecordJournal::Patch patch;
    if (set != entry.end())
        patch.set = *set;
    if (unset != entry.end()) {
        for (const Json& key : *unset) {
            if (!key.is_string())
                return std::nullopt;
            patch.unset.push_back(key.get<std::string>());
        }
    }
    for (const Json& id : *ids) {
        if (const std::optional<QUuid> read = json::readUuid(id))
            patch.ids.push_back(*read);
        else
            ++ignored;
    }
    return patch;
}

// One payload line; none when it is no batch at all. Entries that do not decode are counted.
std::optional<RecordJournal::Batch> decodeBatch(const QByteArray& payload, std::int64_t& ignored)
{
    const std::optional<Json> parsed = json::parse(payload);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    RecordJournal::Batch batch;
    const auto each = [&](const char* key, const auto& take) {
        const auto list = parsed->find(key);
        if (list == parsed->end())
            return;
        if (!list->is_array()) {
            ++ignored;
            return;
        }
        for (const Json& entry : *list) {
            if (!take(entry))
                ++ignored;
        }
    };
    each("records", [&](const Json& entry) {
        if (!entry.is_object())
            return false;
        const auto at = entry.find("at");
        const auto record = entry.find("record");
        if (at == entry.end() || record == entry.end())
            return false;
        const std::optional<std::uint64_t> position = json::readUInt64(*at);
        if (!position)
            return false;
        try {
            batch.records.emplace_back(std::size_t(*position), decodeRecord(*record));
        } catch (const RecordDecodeError&) {
            return false;
        }
        return true;
    });
    each("patches", [&](const Json& entry) {
        std::optional<RecordJournal::Patch> patch = decodePatch(entry, ignored);
        if (patch)
            batch.patches.push_back(std::move(*patch));
        return patch.has_value();
    });
    each("removed", [&](const Json& entry) {
        const std::optional<QUuid> id = json::readUuid(entry);
        if (id)
            batch.removed.push_back(*id);
        return id.has_value();
    });
    each("arrivals", [&](const Json& entry) {
        std::optional<SeenArrival> arrival = SeenArrival::decoded(entry);
        if (arrival)
            batch.arrivals.push_back(std::move(*arrival));
        return arrival.has_value();
    });
    if (const auto lost = parsed->find("lost"); lost != parsed->end()) {
        // A quit's word that changes were lost stands even when its reason does not read.
        batch.lostReason = json::readString(*lost).value_or(QString());
    }
    return batch;
}

} // namespace

bool RecordJournal::Contents::lostSomething() const
{
    return ignoredEntries > 0 || damagedBytes > 0 || truncated || lostReason().has_value();
}

std::optional<QString> RecordJournal::Contents::lostReason() const
{
    for (auto batch = batches.rbegin(); batch != batches.rend(); ++batch) {
        if (batch->lostReason)
            return batch->lostReason;
    }
    return std::nullopt;
}

QByteArray RecordJournal::frame(const Batch& batch)
{
    Json payload = Json::object();
    if (!batch.records.empty()) {
        Json records = Json::array();
        for (const auto& [at, item] : batch.records) {
            Json entry = Json::object();
            entry["at"] = std::uint64_t(at);
            entry["record"] = encodeRecord(item);
            records.push_back(std::move(entry));
        }
        payload["records"] = std::move(records);
    }
    if (!batch.patches.empty()) {
        Json patches = Json::array();
        for (const Patch& patch : batch.patches) {
            Json ids = Json::array();
            for (const QUuid& id : patch.ids)
                ids.push_back(json::encodeUuid(id));
            Json entry = Json::object();
            entry["ids"] = std::move(ids);
            if (!patch.set.empty())
                entry["set"] = patch.set;
            if (!patch.unset.empty())
                entry["unset"] = patch.unset;
            patches.push_back(std::move(entry));
        }
        payload["patches"] = std::move(patches);
    }
    if (!batch.removed.empty()) {
        Json removed = Json::array();
        for (const QUuid& id : batch.removed)
            removed.push_back(json::encodeUuid(id));
        payload["removed"] = std::move(removed);
    }
    if (!batch.arrivals.empty()) {
        Json arrivals = Json::array();
        for (const SeenArrival& arrival : batch.arrivals)
            arrivals.push_back(arrival.encoded());
        payload["arrivals"] = std::move(arrivals);
    }
    if (batch.lostReason)
        payload["lost"] = json::encodeString(*batch.lostReason);
    // Compact JSON holds no line break: the payload is one line, and a header can only start one.
    const QByteArray text = json::serialize(payload);
    return kMagic.toByteArray() + QByteArray::number(text.size()) + ' ' + digest(text) + '\n' + text + '\n';
}

RecordJournal::Contents RecordJournal::parse(const QByteArray& bytes)
{
    Contents contents;
    qsizetype at = 0;
    const qsizetype end = bytes.size();
    // Skips damage up to the next header, wherever it starts: a batch cut short has no line end.
    // A payload that holds the header's text is checked as one and skipped the same way.
    const auto resync = [&](qsizetype from) {
        const qsizetype next = bytes.indexOf(kMagic, from + 1);
        const qsizetype to = next < 0 ? end : next;
        contents.damagedBytes += to - at;
        at = to;
    };
    while (at < end) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(at);
        const qsizetype headerEnd = rest.indexOf('\n');
        if (!rest.startsWith(kMagic) || headerEnd < 0) {
            resync(at);
            continue;
        }
        const QByteArrayView header = rest.first(headerEnd).sliced(kMagic.size());
        const qsizetype space = header.indexOf(' ');
        bool numeric = false;
        const qsizetype length = space > 0 ? header.first(space).toLongLong(&numeric) : 0;
        const qsizetype payloadAt = headerEnd + 1;
        if (!numeric || length < 0 || length > rest.size() - payloadAt - 1 || rest[payloadAt + length] != '\n'
            || header.sliced(space + 1) != digest(rest.sliced(payloadAt, length))) {
            resync(at);
            continue;
        }
        std::optional<Batch> batch = decodeBatch(rest.sliced(payloadAt, length).toByteArray(), contents.ignoredEntries);
        if (batch)
            contents.batches.push_back(std::move(*batch));
        else
            ++contents.ignoredEntries;
        at += payloadAt + length + 1;
    }
    return contents;
}

void RecordJournal::apply(const Contents& contents, std::vector<ScreenshotItem>& items,
                          std::vector<SeenArrival>& arrivals)
{
    for (const Batch& batch : contents.batches) {
        if (!batch.removed.empty()) {
            const QSet<QUuid> removed(batch.removed.begin(), batch.removed.end());
            std::erase_if(items, [&](const ScreenshotItem& item) { return removed.contains(item.id); });
        }
        if (!batch.records.empty() || !batch.patches.empty()) {
            QHash<QUuid, std::size_t> positions;
            positions.reserve(qsizetype(items.size()));
            for (std::size_t at = 0; at < items.size(); ++at)
                positions.insert(items[at].id, at);
            // A record the list no longer has (a batch that came before its removal, applied
            // over a list written after it) has nothing to patch.
            for (const Patch& patch : batch.patches) {
                for (const QUuid& id : patch.ids) {
                    const auto found = positions.constFind(id);
                    if (found == positions.cend())
                        continue;
                    try {
                        items[*found] = patched(items[*found], patch);
                    } catch (const RecordDecodeError&) {
                        qWarning().noquote() << "record journal: a change of" << id.toString(QUuid::WithoutBraces)
                                             << "does not make a record; it is left out";
                    }
                }
            }
            std::vector<std::pair<std::size_t, const ScreenshotItem*>> added;
            // A batch names each record once; a damaged one that names it twice gives it once, the last.
            QHash<QUuid, std::size_t> addedAt;
            for (const auto& [at, item] : batch.records) {
                if (const auto found = positions.constFind(item.id); found != positions.cend()) {
                    items[*found] = item;
                } else if (const auto again = addedAt.constFind(item.id); again != addedAt.cend()) {
                    added[*again] = {at, &item};
                } else {
                    addedAt.insert(item.id, added.size());
                    added.emplace_back(at, &item);
                }
            }
            // In the order of their places, so that each lands where it stood among the others.
            std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [at, item] : added)
                items.insert(items.begin() + std::ptrdiff_t(std::min(at, items.size())), *item);
        }
        QSet<QString> known;
        for (const SeenArrival& arrival : arrivals)
            known.insert(arrival.path);
        for (const SeenArrival& arrival : batch.arrivals) {
            if (!known.contains(arrival.path)) {
                known.insert(arrival.path);
                arrivals.push_back(arrival);
            }
        }
    }
}

RecordJournal::Batch RecordJournal::changes(const std::vector<RecordRuns::Snapshot>& bases,
                                            const RecordRuns::Snapshot& now, std::vector<SeenArrival> arrivals)
{
    Batch batch;
    batch.arrivals = std::move(arrivals);
    // Runs are shared between lists and never change: only the runs one list has and the other has
    // not can hold a difference, so the walk costs the runs that changed, not the list.
    std::unordered_set<const RecordRuns::Run*> nowRuns;
    nowRuns.reserve(now.size());
    for (const auto& run : now)
        nowRuns.insert(run.get());
    struct Changed {
        std::size_t at = 0;
        const ScreenshotItem* item = nullptr;
        // New to one of the bases: written whole.
        bool whole = false;
        // The record as each base that differs holds it.
        std::vector<const ScreenshotItem*> before;
    };
    QHash<QUuid, Changed> changed;
    QSet<QUuid> removed;
    const auto differencesFrom = [&](const RecordRuns::Snapshot* base) {
        std::unordered_set<const RecordRuns::Run*> baseRuns;
        // The base's records outside the runs it shares with `now`.
        QHash<QUuid, const ScreenshotItem*> before;
        if (base) {
            baseRuns.reserve(base->size());
            for (const auto& run : *base) {
                baseRuns.insert(run.get());
                if (!nowRuns.contains(run.get())) {
                    for (const ScreenshotItem& item : *run)
                        before.insert(item.id, &item);
                }
            }
        }
        QSet<QUuid> outsideShared;
        std::size_t position = 0;
        for (const auto& run : now) {
            if (baseRuns.contains(run.get())) {
                position += run->size();
                continue;
            }
            for (const ScreenshotItem& item : *run) {
                outsideShared.insert(item.id);
                const ScreenshotItem* old = before.value(item.id);
                if (!old || !(*old == item)) {
                    Changed& entry = changed[item.id];
                    entry.at = position;
                    entry.item = &item;
                    if (old)
                        entry.before.push_back(old);
                    else
                        entry.whole = true;
                }
                ++position;
            }
        }
        // A record of the base in none of the shared runs nor among the others is gone.
        for (auto entry = before.cbegin(); entry != before.cend(); ++entry) {
            if (!outsideShared.contains(entry.key()))
                removed.insert(entry.key());
        }
    };
    if (bases.empty())
        differencesFrom(nullptr);
    for (const RecordRuns::Snapshot& base : bases)
        differencesFrom(&base);

    std::vector<const Changed*> inOrder;
    inOrder.reserve(std::size_t(changed.size()));
    for (const Changed& entry : std::as_const(changed))
        inOrder.push_back(&entry);
    std::sort(inOrder.begin(), inOrder.end(), [](const Changed* a, const Changed* b) { return a->at < b->at; });
    // Records changed alike share one patch: the same fields, the same values.
    std::unordered_map<std::string, std::size_t> patchOfChange;
    for (const Changed* entry : inOrder) {
        if (entry->whole) {
            batch.records.emplace_back(entry->at, *entry->item);
            continue;
        }
        Patch patch = patchOf(*entry->item, entry->before);
        std::string key = json::serialize(patch.set).toStdString();
        for (const std::string& field : patch.unset)
            key.append(1, '\n').append(field);
        const auto [group, added] = patchOfChange.try_emplace(std::move(key), batch.patches.size());
        if (added) {
            patch.ids = {entry->item->id};
            batch.patches.push_back(std::move(patch));
        } else {
            batch.patches[group->second].ids.push_back(entry->item->id);
        }
    }
    batch.removed.assign(removed.begin(), removed.end());
    return batch;
}

} // namespace quillfern
