#include "records/ScreenshotRecordStore.h"

#include "platform/Clock.h"
#include "platform/FileSystemError.h"
#include "platform/JsonCoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {
namespace {

using json::Json;

// Reads the whole record file without ever blocking: a FIFO or folder at the path is refused.
// None when the file is missing; an empty optional payload when it cannot be read.
struct ReadOutcome {
    bool missing = false;
    std::optional<QByteArray> bytes;
};

ReadOutcome readRecordFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ReadOutcome{errno == ENOENT, std::nullopt};
    ReadOutcome outcome;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray bytes;
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            if (got == 0) {
                outcome.bytes = std::move(bytes);
                break;
            }
            bytes.append(buffer, got);
        }
    }
    ::close(fd);
    return outcome;
}

QString withoutLastExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0 || dot == fileName.size() - 1)
        return fileName;
    return fileName.left(dot);
}

Date liveNow()
{
    return LiveClock().now();
}

} // namespace

ScreenshotRecordStore::ScreenshotRecordStore(QString filePath, NowFunction now, QTimeZone timeZone,
                                             FileSystemCalls calls)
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

QByteArray ScreenshotRecordStore::Envelope::encoded() const
{
    Json records = Json::array();
    for (const ScreenshotItem& item : items)
        records.push_back(encodeRecord(item));
    Json envelope = Json::object();
    envelope["version"] = version;
    envelope["items"] = std::move(records);
    return json::serialize(envelope);
}

ScreenshotRecordStore::Decoded ScreenshotRecordStore::decode(const QByteArray& bytes)
{
    const auto parsed = json::parse(bytes);
    if (!parsed)
        throw DecodeError{QStringLiteral("The record file is not JSON.")};

    StoredEnvelope stored;
    const Json* elements = nullptr;
    if (parsed->is_array()) {
        elements = &*parsed;
        stored.version = 0;
    } else if (parsed->is_object()) {
        const auto version = parsed->find("version");
        const auto items = parsed->find("items");
        if (version == parsed->end() || items == parsed->end())
            throw DecodeError{QStringLiteral("The record file lacks \"version\" or \"items\".")};
        const auto number = json::readInt64(*version);
        if (!number || !items->is_array())
            throw DecodeError{QStringLiteral("The record file's \"version\" or \"items\" has the wrong type.")};
        stored.version = *number;
        elements = &*items;
    } else {
        throw DecodeError{QStringLiteral("The record file holds neither a list nor an object.")};
    }

    stored.items.reserve(elements->size());
    for (const Json& element : *elements) {
        LossyItem lossy;
        try {
            lossy.item = decodeRecord(element);
        } catch (const RecordDecodeError&) {
        }
        stored.items.push_back(std::move(lossy));
    }

    Decoded decoded;
    decoded.version = stored.version;
    for (LossyItem& lossy : stored.items) {
        if (lossy.item)
            decoded.items.push_back(std::move(*lossy.item));
        else
            ++decoded.dropped;
    }
    return decoded;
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
    if (decoded.dropped > 0 || decoded.version > 1) {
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
    const QDir folder = info.dir();
    for (int n = 1; n <= 100; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".json") : QStringLiteral("%1-%2.json").arg(base).arg(n);
        const QString candidate = folder.filePath(name);
        try {
            copyFileExclusively(m_filePath, candidate, m_calls);
            return QUrl::fromLocalFile(candidate);
        } catch (const FileSystemError& error) {
            if (!error.isDestinationExists())
                return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace quillfern
