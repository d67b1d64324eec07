/*
 * Keeps a journal file for each move or rename of a record's file, so that the next start can
 * settle a move that was interrupted. writeMoveJournal runs before the move: it stores the cleaned
 * source and destination paths and the source's size and modification time as five NUL-separated
 * fields, and syncs them to disk. removeMoveJournal deletes the journal once the record holds the
 * new place. finishInterruptedMoves scans a folder for both kinds of journal and decodes each one.
 * It finds the record by the id after the prefix, returns the moves whose source is gone and whose
 * destination matches the stored size and time, and deletes every other journal it reads.
 */
#include "imaging/MoveJournal.h"

#include "imaging/ImageReplacement.h"
#include "platform/FileSystemError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {
namespace {

constexpr char kMovingPrefix[] = ".quillfern-moving-";
constexpr char kRenamedPrefix[] = ".quillfern-renamed-";
// Larger than two paths and two numbers can make it: anything longer is not one of ours.
constexpr qint64 kLongestJournal = 16384;

// What the journal says: the fields are separated by NUL, which no path holds.
struct MoveJournalText {
    QString source;
    QString destination;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    QByteArray encoded() const
    {
        // For example, source "/a/x.png" and destination "/b/x.png" become "/a/x.png", NUL,
        // "/b/x.png", NUL, then the size, seconds and nanoseconds, each in decimal.
        return QFile::encodeName(source) + '\0' + QFile::encodeName(destination) + '\0' + QByteArray::number(size) + '\0'
            + QByteArray::number(seconds) + '\0' + QByteArray::number(nanoseconds);
    }

    static std::optional<MoveJournalText> decoded(const QByteArray& bytes)
    {
        // Exactly five pieces are accepted, so a truncated or extra-field journal decodes to none
        // and is then removed.
        const QList<QByteArray> fields = bytes.split('\0');
        if (fields.size() != 5)
            return std::nullopt;
        MoveJournalText text;
        // The paths are cleaned so that they compare equal to the cleaned record path in
        // finishInterruptedMoves.
        text.source = QDir::cleanPath(QFile::decodeName(fields[0]));
        text.destination = QDir::cleanPath(QFile::decodeName(fields[1]));
        bool sized = false, timed = false, fine = false;
        text.size = fields[2].toLongLong(&sized);
        text.seconds = fields[3].toLongLong(&timed);
        text.nanoseconds = fields[4].toLongLong(&fine);
        if (!sized || !timed || !fine || text.source.isEmpty() || text.destination.isEmpty())
            return std::nullopt;
        return text;
    }
};

// lstat does not follow links, so a symbolic link, a folder or a missing path all give none.
std::optional<struct stat> regularFileAt(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status;
}

bool isMissingPath(const QString& path)
{
    struct stat status {};
    // Only ENOENT counts as gone. A permission or other lstat failure keeps the source from being
    // treated as missing, so its move is not followed.
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}

} // namespace

QString moveJournalPath(const QString& folder, const QUuid& id)
{
    // The name is the data folder, the moving prefix, then the id in upper case without braces.
    // finishInterruptedMoves parses it back from the part after the prefix.
    return QDir::cleanPath(folder) + QLatin1Char('/') + QLatin1String(kMovingPrefix) + id.toString(QUuid::WithoutBraces).toUpper();
}

QString renameJournalPath(const QString& folder, const QUuid& id)
{
    return QDir::cleanPath(folder) + QLatin1Char('/') + QLatin1String(kRenamedPrefix) + id.toString(QUuid::WithoutBraces).toUpper();
}

void writeMoveJournal(const QString& journalPath, const QString& source, const QString& destination)
{
    // The size and time are taken before anything moves. The copy found at the destination must
    // match them exactly to be believed.
    const std::optional<struct stat> original = regularFileAt(source);
    // If the lstat succeeded on a non-regular file, errno may hold zero, and EINVAL is reported
    // instead.
    if (!original)
        throw FileSystemError{errno ? errno : EINVAL, source};
    const MoveJournalText text{QDir::cleanPath(source), QDir::cleanPath(destination), qint64(original->st_size),
                               qint64(original->st_mtim.tv_sec), qint64(original->st_mtim.tv_nsec)};
    const QByteArray bytes = text.encoded();
    if (!makePrivateFolder(QFileInfo(journalPath).absolutePath()))
        throw FileSystemError{errno ? errno : EIO, journalPath};
    const QByteArray path = QFile::encodeName(journalPath);
    // O_NOFOLLOW refuses a link planted at the journal path. O_TRUNC replaces an earlier journal
    // for the same id.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw FileSystemError{errno, journalPath};
    // A short write counts as failure, and so does a failed fsync. The journal must be on disk
    // before the move it protects starts.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    // errno is saved before close can overwrite it.
    const int code = errno;
    ::close(fd);
    if (!written) {
        ::unlink(path.constData());
        throw FileSystemError{code ? code : EIO, journalPath};
    }
}

void removeMoveJournal(const QString& journalPath)
{
    // Only a regular file is removed. A folder or link under the name stays.
    if (regularFileAt(journalPath))
        ::unlink(QFile::encodeName(journalPath).constData());
}

std::vector<InterruptedMove> finishInterruptedMoves(const QString& folderPath, const std::vector<ReplacementOwner>& records)
{
    const QString folder = QDir::cleanPath(folderPath);
    // Hidden is needed because both prefixes start with a dot.
    const QStringList names = QDir(folder).entryList(
        {QLatin1String(kMovingPrefix) + QLatin1Char('*'), QLatin1String(kRenamedPrefix) + QLatin1Char('*')},
        QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    std::vector<InterruptedMove> followed;
    for (const QString& name : names) {
        const QString journalPath = folder + QLatin1Char('/') + name;
        // A name that is not a regular file is skipped and left in place, not removed.
        if (!regularFileAt(journalPath))
            continue;
        QFile journal(journalPath);
        // A journal that cannot be opened is kept for a later start.
        if (!journal.open(QIODevice::ReadOnly))
            continue;
        const std::optional<MoveJournalText> text = MoveJournalText::decoded(journal.read(kLongestJournal));
        journal.close();
        const bool renamed = name.startsWith(QLatin1String(kRenamedPrefix));
        // A name whose remainder does not parse gives a null id. The lambda never matches a null
        // id, so that journal is removed.
        const QUuid id = QUuid::fromString(QStringView(name).mid(qsizetype(qstrlen(renamed ? kRenamedPrefix : kMovingPrefix))));
        const auto owner = std::find_if(records.begin(), records.end(), [&](const ReplacementOwner& record) {
            return !id.isNull() && record.id == id;
        });
        // A record that no longer names the source already holds the new place, so its journal is
        // only stale.
        if (text && owner != records.end() && QDir::cleanPath(owner->path) == text->source && isMissingPath(text->source)) {
            const std::optional<struct stat> copy = regularFileAt(text->destination);
            // The size and the modification time must match down to the nanosecond. A partial copy
            // or another file at the destination fails this check.
            if (copy && qint64(copy->st_size) == text->size && qint64(copy->st_mtim.tv_sec) == text->seconds
                && qint64(copy->st_mtim.tv_nsec) == text->nanoseconds) {
                // The journal stays. The caller removes it after saving the record's new place.
                followed.push_back({id, text->source, text->destination, journalPath, renamed});
                continue;
            }
        }
        // The destination is left untouched here, whatever it holds.
        removeMoveJournal(journalPath);
    }
    return followed;
}

} // namespace quillfern
