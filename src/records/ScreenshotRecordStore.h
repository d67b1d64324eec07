#pragma once

#include "platform/Date.h"
#include "platform/NoReplaceWrite.h"
#include "records/RecordRuns.h"
#include "records/SeenArrival.h"
#include "records/ScreenshotItem.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Where the records live, how the record file is read, and the backups made before anything
// could be lost. It never writes the record file itself.
class ScreenshotRecordStore {
public:
    // What the writer puts down: version first, then the records.
    struct Envelope {
        std::int64_t version = 1;
        std::vector<ScreenshotItem> items;

        QByteArray encoded() const;
    };
    // The same text for a list taken in runs.
    static QByteArray encoded(std::int64_t version, const RecordRuns::Snapshot& runs);
    // The same text in place of what `into` held, in the room it already has; with the files the
    // watcher saw arrive and that have no record yet, after the records ("arrivals", left out when
    // there are none; an older reader ignores it).
    static void encode(std::int64_t version, const RecordRuns::Snapshot& runs, QByteArray& into,
                       const std::vector<SeenArrival>& arrivals = {});
    // The "arrivals" member as it stands after the records, its comma first; empty when there are none.
    static QByteArray arrivalsText(const std::vector<SeenArrival>& arrivals);
    // One element of the stored array: the record when it decodes, none when it does not.
    struct LossyItem {
        std::optional<ScreenshotItem> item;
    };
    struct StoredEnvelope {
        std::int64_t version = 0;
        std::vector<LossyItem> items;
    };

    struct Decoded {
        std::vector<ScreenshotItem> items;
        std::int64_t dropped = 0;
        std::int64_t version = 0;
        // What "arrivals" held, up to kArrivalsTaken entries; an entry that does not read is left out.
        std::vector<SeenArrival> arrivals;
    };
    // The most "arrivals" a start takes: more than any quit leaves behind a burst, and a bound on
    // what a damaged or hand-made list can make the next start look at.
    static constexpr std::size_t kArrivalsTaken = 100000;
    // The bytes are neither a bare array nor an object with "version" and "items".
    struct DecodeError {
        QString message;
    };

    struct LoadResult {
        std::vector<ScreenshotItem> items;
        // The file needed a backup and none could be made: the caller must not write it.
        bool keepFileUntouched = false;
        // The copy that loading made, if any.
        std::optional<QUrl> backupURL;
        // Files seen arriving that the last run did not record before it ended.
        std::vector<SeenArrival> arrivals;
    };

    using NowFunction = std::function<Date()>;

    explicit ScreenshotRecordStore(QString filePath, NowFunction now = {},
                                   QTimeZone timeZone = QTimeZone::systemTimeZone(),
                                   NoReplaceWriteCalls calls = NoReplaceWriteCalls::live());

    // The one store of the process: <GenericDataLocation>/Quillfern/screenshots.json.
    static const ScreenshotRecordStore& live();

    QString filePath() const { return m_filePath; }
    QUrl fileURL() const { return QUrl::fromLocalFile(m_filePath); }

    // Reads the record file (read-only, never blocking on a FIFO) and backs it up when it is
    // unreadable, lossy or from a newer version, or names one path or one id twice (the records
    // are then made consistent: RecordListConsistency). The file itself is never changed.
    LoadResult load() const;

    // Throws DecodeError.
    static Decoded decode(const QByteArray& bytes);

    // Copies the record file to "<name>.<suffix>-yyyyMMdd-HHmmss[-n].json" beside it, n from 2 to
    // 100 on a clash, with its permission bits and times. The copy appears under its name only
    // once it is complete and synced (NoReplaceWrite), and never replaces anything. None when no
    // copy could be made.
    std::optional<QUrl> backUp(const QString& suffix, Date date) const;

    // Removes every copy backUp() made beside the record file (named as it names them, regular
    // files only): they hold the recognized texts and descriptions of every record, which clearing
    // the records promises to forget. Any thread; the number removed.
    int removeBackups() const;

private:
    QString m_filePath;
    NowFunction m_now;
    QTimeZone m_timeZone;
    NoReplaceWriteCalls m_calls;
};

} // namespace quillfern
