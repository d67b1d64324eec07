#include "records/ScreenshotRecordStore.h"

#include "records/RecordListConsistency.h"

#include "platform/Clock.h"
#include "platform/FileSystemError.h"
#include "platform/JsonCoding.h"
#include "platform/JsonQuickReader.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace quillfern {
namespace {

using json::Json;

// The whole record file, read without ever blocking: a FIFO or folder at the path counts as
// unreadable. `missing` when nothing is there; no bytes when it cannot be read.
struct ReadOutcome {
    bool missing = false;
    std::optional<QByteArray> bytes;
};

ReadOutcome readRecordFile(const QString& path)
{
    const RegularFile file = RegularFile::open(path);
    return ReadOutcome{file.failure() == RegularFile::Failure::missing, file.readAll()};
}

Date liveNow()
{
    return LiveClock().now();
}

} // namespace

ScreenshotRecordStore::ScreenshotRecordStore(QString filePath, NowFunction now, QTimeZone timeZone,
                                             NoReplaceWriteCalls calls)
    : m_filePath(std::move(filePath))
    , m_now(now ? std::move(now) : NowFunction(liveNow))
    , m_timeZone(std::move(timeZone))
    , m_calls(std::move(calls))
{
}

const ScreenshotRecordStore& ScreenshotRecordStore::live()
{
    static const ScreenshotRecordStore store(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Quillfern/screenshots.json"));
    return store;
}

namespace {

// Written record by record rather than as one document: the same text, without holding a tree of
// every record in memory at once. `forEach` hands every record, in order, to its argument.
// The text replaces what `text` held and keeps the room it had.
template <class ForEach>
void encodeEnvelope(std::int64_t version, std::size_t count, ForEach forEach, QByteArray& text,
                    const std::vector<SeenArrival>& arrivals = {})
{
    text.resize(0);
    text.reserve(static_cast<qsizetype>(count) * 512 + 64);
    text.append(R"({"version":)");
    text.append(json::serialize(Json(version)));
    text.append(R"(,"items":[)");
    bool first = true;
    forEach([&](const ScreenshotItem& item) {
        if (!first)
            text.append(',');
        first = false;
        text.append(json::serialize(encodeRecord(item)));
    });
    text.append("]");
    text.append(ScreenshotRecordStore::arrivalsText(arrivals));
    text.append("}");
}

} // namespace

QByteArray ScreenshotRecordStore::Envelope::encoded() const
{
    QByteArray text;
    encodeEnvelope(
        version, items.size(),
        [&](const auto& append) {
            for (const ScreenshotItem& item : items)
                append(item);
        },
        text);
    return text;
}

QByteArray ScreenshotRecordStore::encoded(std::int64_t version, const RecordRuns::Snapshot& runs)
{
    QByteArray text;
    encode(version, runs, text);
    return text;
}

void ScreenshotRecordStore::encode(std::int64_t version, const RecordRuns::Snapshot& runs, QByteArray& into,
                                  const std::vector<SeenArrival>& arrivals)
{
    encodeEnvelope(
        version, RecordRuns::count(runs),
        [&](const auto& append) {
            for (const auto& run : runs) {
                for (const ScreenshotItem& item : *run)
                    append(item);
            }
        },
        into, arrivals);
}

QByteArray ScreenshotRecordStore::arrivalsText(const std::vector<SeenArrival>& arrivals)
{
    if (arrivals.empty())
        return {};
    Json list = Json::array();
    for (const SeenArrival& arrival : arrivals)
        list.push_back(arrival.encoded());
    return QByteArray(R"(,"arrivals":)") + json::serialize(list);
}

namespace {

// One element of the list of records: a record when it decodes, else counted as dropped.
void takeRecord(const Json& element, ScreenshotRecordStore::Decoded& decoded)
{
    ScreenshotRecordStore::LossyItem lossy;
    if (element.is_object()) {
        try {
            lossy.item = decodeRecord(element);
        } catch (const RecordDecodeError&) {
        }
    }
    if (lossy.item)
        decoded.items.push_back(std::move(*lossy.item));
    else
        ++decoded.dropped;
}

// One element of "arrivals". Entries past the bound are read through and left: the next start's
// scan sees their files as present, as it would without the list.
void takeArrival(const Json& element, ScreenshotRecordStore::Decoded& decoded)
{
    if (decoded.arrivals.size() >= ScreenshotRecordStore::kArrivalsTaken)
        return;
    if (std::optional<SeenArrival> arrival = SeenArrival::decoded(element))
        decoded.arrivals.push_back(std::move(*arrival));
}

// The file as the writer makes it, read without the parser's lexer: each element is built as a
// value and decoded as the parser's would be. None when the text is anything the quick reader
// refuses, or lacks what decoding needs: the parser then reads it and says what is wrong.
std::optional<ScreenshotRecordStore::Decoded> decodeQuickly(const QByteArray& bytes)
{
    json::QuickReader reader(bytes);
    ScreenshotRecordStore::Decoded decoded;
    const auto takeItems = [&] {
        if (!reader.take('['))
            return false;
        if (reader.take(']'))
            return true;
        Json element;
        do {
            if (!reader.value(element, 1))
                return false;
            takeRecord(element, decoded);
        } while (reader.take(','));
        return reader.take(']');
    };
    if (reader.peek() == '[') {
        if (!takeItems() || !reader.atEnd())
            return std::nullopt;
        decoded.version = 0;
        return decoded;
    }
    if (!reader.take('{'))
        return std::nullopt;
    bool sawItems = false;
    std::optional<std::int64_t> version;
    bool sawArrivals = false;
    std::string key;
    Json value;
    if (!reader.take('}')) {
        do {
            if (!reader.string(key) || !reader.take(':'))
                return std::nullopt;
            // A repeated key of these three is left to the parser's reading, where the last counts.
            if (key == "items") {
                if (sawItems || !takeItems())
                    return std::nullopt;
                sawItems = true;
                continue;
            }
            if (!reader.value(value, 1))
                return std::nullopt;
            if (key == "version") {
                if (version)
                    return std::nullopt;
                version = json::readInt64(value);
                if (!version)
                    return std::nullopt;
            } else if (key == "arrivals") {
                if (sawArrivals)
                    return std::nullopt;
                sawArrivals = true;
                // One that is no list holds no arrival.
                if (value.is_array()) {
                    for (const Json& element : value)
                        takeArrival(element, decoded);
                }
            }
        } while (reader.take(','));
        if (!reader.take('}'))
            return std::nullopt;
    }
    if (!reader.atEnd() || !sawItems || !version)
        return std::nullopt;
    decoded.version = *version;
    return decoded;
}

ScreenshotRecordStore::Decoded decodeByParser(const QByteArray& bytes)
{
    // The elements of the lists (the whole text when it is a bare list, else "items" and
    // "arrivals") are decoded as the parser completes each one and then dropped from the parsed
    // tree, so a long file never stands in memory as one tree of every record, and each element
    // costs the same however many came before it (the parser looks through a kept element's list
    // for dropped values at each element's end). An element that does not decode is only counted:
    // a damaged file of millions of them costs no more memory than a short one.
    enum class Shape { unknown, list, envelope };
    enum class List { none, items, arrivals };
    Shape shape = Shape::unknown;
    List list = List::none;
    std::string topKey;
    ScreenshotRecordStore::Decoded decoded;
    const auto collect = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 0 && shape == Shape::unknown) {
            if (event == Event::array_start)
                shape = Shape::list;
            else if (event == Event::object_start)
                shape = Shape::envelope;
            return true;
        }
        if (shape == Shape::envelope && depth == 1) {
            if (event == Event::key) {
                topKey = parsed.is_string() ? parsed.get<std::string>() : std::string();
                // A repeated key: the last one counts, as in the tree.
                if (topKey == "items") {
                    decoded.items.clear();
                    decoded.dropped = 0;
                } else if (topKey == "arrivals") {
                    decoded.arrivals.clear();
                }
            } else if (event == Event::array_start && topKey == "items") {
                list = List::items;
            } else if (event == Event::array_start && topKey == "arrivals") {
                list = List::arrivals;
            } else if (event == Event::array_end) {
                list = List::none;
            }
            return true;
        }
        const bool inItems = shape == Shape::list || list == List::items;
        const int elementDepth = shape == Shape::list ? 1 : (list != List::none ? 2 : -1);
        const bool elementDone = event == Event::object_end || event == Event::array_end || event == Event::value;
        if (depth != elementDepth || !elementDone)
            return true;
        if (!inItems)
            takeArrival(parsed, decoded);
        else
            takeRecord(parsed, decoded);
        return false;
    };

    const auto parsed = json::parse(bytes, collect);
    if (!parsed)
        throw ScreenshotRecordStore::DecodeError{QStringLiteral("The record file is not JSON.")};
    if (parsed->is_object()) {
        const auto version = parsed->find("version");
        const auto items = parsed->find("items");
        if (version == parsed->end() || items == parsed->end())
            throw ScreenshotRecordStore::DecodeError{QStringLiteral("The record file lacks \"version\" or \"items\".")};
        const auto number = json::readInt64(*version);
        if (!number || !items->is_array())
            throw ScreenshotRecordStore::DecodeError{QStringLiteral("The record file's \"version\" or \"items\" has the wrong type.")};
        decoded.version = *number;
        // A last "arrivals" that is no list holds no arrival.
        if (const auto arrivals = parsed->find("arrivals"); arrivals != parsed->end() && !arrivals->is_array())
            decoded.arrivals.clear();
    } else if (parsed->is_array()) {
        decoded.version = 0;
        decoded.arrivals.clear();
    } else {
        throw ScreenshotRecordStore::DecodeError{QStringLiteral("The record file holds neither a list nor an object.")};
    }
    return decoded;
}

} // namespace

ScreenshotRecordStore::Decoded ScreenshotRecordStore::decode(const QByteArray& bytes)
{
    if (std::optional<Decoded> decoded = decodeQuickly(bytes))
        return std::move(*decoded);
    return decodeByParser(bytes);
}

ScreenshotRecordStore::LoadResult ScreenshotRecordStore::load() const
{
    const ReadOutcome read = readRecordFile(m_filePath);
    if (read.missing)
        return {};

    Decoded decoded;
    bool readable = read.bytes.has_value();
    if (readable) {
        try {
            decoded = decode(*read.bytes);
        } catch (const DecodeError&) {
            readable = false;
        }
    }
    if (!readable) {
        LoadResult result;
        result.backupURL = backUp(QStringLiteral("unreadable"), m_now());
        result.keepFileUntouched = !result.backupURL;
        return result;
    }

    LoadResult result;
    result.items = std::move(decoded.items);
    result.arrivals = std::move(decoded.arrivals);
    // A file that names one path or one id twice was damaged or written by someone else: what
    // loading leaves out or renumbers is said in the log, and the file as found is kept as a copy.
    const RecordListConsistency repaired = RecordListConsistency::apply(result.items);
    for (const QUuid& id : repaired.dropped)
        qWarning().noquote() << "record file: dropped record" << id.toString(QUuid::WithoutBraces)
                             << "because another record has its path";
    for (const auto& [old, fresh] : repaired.renumbered)
        qWarning().noquote() << "record file: a second record with id" << old.toString(QUuid::WithoutBraces)
                             << "now has id" << fresh.toString(QUuid::WithoutBraces);
    if (decoded.dropped > 0 || decoded.version > 1 || repaired.changed()) {
        result.backupURL = backUp(QStringLiteral("backup"), m_now());
        result.keepFileUntouched = !result.backupURL;
    }
    return result;
}

std::optional<QUrl> ScreenshotRecordStore::backUp(const QString& suffix, Date date) const
{
    const QFileInfo info(m_filePath);
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::floor(date.unixSeconds())) * 1000, m_timeZone);
    const QString base = withoutLastExtension(info.fileName()) + u'.' + suffix + u'-'
                         + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));

    const ReadOutcome read = readRecordFile(m_filePath);
    struct stat original;
    if (!read.bytes || ::stat(QFile::encodeName(m_filePath).constData(), &original) != 0)
        return std::nullopt;
    try {
        // The copy is written in full and synced before it takes a name, so a process that dies
        // during the copy leaves no truncated file under a backup's name.
        NoReplaceWrite copy(info.absolutePath(), *read.bytes, m_calls, CopiedFileAttributes::of(original));
        for (int n = 1; n <= 100; ++n) {
            const QString name =
                n == 1 ? base + QStringLiteral(".json") : QStringLiteral("%1-%2.json").arg(base).arg(n);
            if (copy.publish(name))
                return QUrl::fromLocalFile(copy.publishedPath());
        }
    } catch (const FileSystemError&) {
    }
    return std::nullopt;
}

int ScreenshotRecordStore::removeBackups() const
{
    const QFileInfo info(m_filePath);
    const QRegularExpression copyName(
        QStringLiteral("^%1\\.(?:backup|unreadable)-[0-9]{8}-[0-9]{6}(?:-[0-9]{1,3})?\\.json$")
            .arg(QRegularExpression::escape(withoutLastExtension(info.fileName()))));
    const QDir folder = info.absoluteDir();
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!copyName.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat entry;
        if (::lstat(path.constData(), &entry) == 0 && S_ISREG(entry.st_mode) && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace quillfern
