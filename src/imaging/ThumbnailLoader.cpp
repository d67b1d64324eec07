#include "imaging/ThumbnailLoader.h"

#include "imaging/DecodeSlots.h"
#include "imaging/ImageReading.h"
#include "watcher/FileProbes.h"

#include <QCache>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillfern::ThumbnailLoader {

namespace {

constexpr double kReferenceDateUnixSeconds = 978307200.0;

struct Cache {
    QMutex mutex;
    QCache<QString, Box> entries;
    Cache() { entries.setMaxCost(kCacheCostLimit); }
};

Cache& cache()
{
    static Cache instance; // made once, on first use, thread-safely
    return instance;
}

std::atomic<quint64> decodes{0};

QString shortestDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

// path | modification date | size asked for | inode | file size. The inode and size catch a file
// replaced under the same name with the same modification time (cp -p, restores, FAT's 2 s times).
QString cacheKey(const QString& path, int maxPixelSize)
{
    struct statx status {};
    const bool known = ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0,
                               STATX_MTIME | STATX_INO | STATX_SIZE, &status) == 0;
    const bool hasDate = known && (status.stx_mask & STATX_MTIME);
    const double date = hasDate ? double(status.stx_mtime.tv_sec) - kReferenceDateUnixSeconds
                                      + double(status.stx_mtime.tv_nsec) / 1e9
                                : 0.0;
    QString key = path + QLatin1Char('|') + shortestDecimal(date) + QLatin1Char('|') + QString::number(maxPixelSize);
    if (known)
        key += QLatin1Char('|') + QString::number(status.stx_ino) + QLatin1Char('|') + QString::number(status.stx_size);
    return key;
}

std::optional<QImage> cached(const QString& key)
{
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    if (const Box* box = c.entries.object(key))
        return box->image;
    return std::nullopt;
}

void store(const QString& key, const QImage& image)
{
    Cache& c = cache();
    const qsizetype cost = qsizetype(image.bytesPerLine()) * image.height();
    QMutexLocker lock(&c.mutex);
    // insert() deletes a box dearer than the whole limit at once; the caller keeps its own copy.
    c.entries.insert(key, new Box(image), cost);
}

// The scaled size in the file's stored orientation: the larger side at most maxPixelSize, never
// larger than the image itself, never below 1.
QSize scaledSizeFor(QSize stored, int maxPixelSize)
{
    const int larger = qMax(stored.width(), stored.height());
    if (larger <= maxPixelSize)
        return stored;
    const double factor = double(maxPixelSize) / double(larger);
    return QSize(qBound(1, qRound(stored.width() * factor), stored.width()),
                 qBound(1, qRound(stored.height() * factor), stored.height()));
}

} // namespace

Outcome load(const QUrl& fileUrl, int maxPixelSize, std::stop_token stop, const DatalessProbe& isDataless)
{
    if (isDataless ? isDataless(fileUrl) : isDatalessFile(fileUrl))
        return Outcome::notDownloaded();
    if (!fileUrl.isLocalFile())
        return Outcome::unreadable();
    const int pixels = qMax(1, maxPixelSize);
    const QString path = fileUrl.toLocalFile();
    const QString key = cacheKey(path, pixels);
    if (std::optional<QImage> image = cached(key))
        return Outcome::decoded(std::move(*image));
    if (stop.stop_requested())
        return Outcome::unreadable();
    // Opened before a decode slot is taken: whatever is under the name, the slot is never held
    // while the open is refused or waits.
    const std::unique_ptr<OpenImageFile> file = openImageFile(path);
    if (!file)
        return Outcome::unreadable();

    const std::optional<DecodeSlots::Slot> turn = DecodeSlots::shared().acquire(stop);
    if (!turn)
        return Outcome::unreadable();
    decodes.fetch_add(1, std::memory_order_relaxed);
    const QSize stored = file->reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return Outcome::unreadable();
    // A stop ends the decode between rows: its turn and its time go to the load that replaced it.
    std::optional<QImage> image = readCompleteImage(*file, scaledSizeFor(stored, pixels), stop);
    if (!image)
        return Outcome::unreadable();
    store(key, *image);
    if (stop.stop_requested())
        return Outcome::unreadable();
    return Outcome::decoded(std::move(*image));
}

std::optional<QSize> pixelSize(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    const std::unique_ptr<OpenImageFile> file = openImageFile(fileUrl.toLocalFile());
    if (!file)
        return std::nullopt;
    const QSize stored = file->reader.size();
    if (!stored.isValid() || stored.width() < 1 || stored.height() < 1)
        return std::nullopt;
    if (file->reader.transformation() & QImageIOHandler::TransformationRotate90)
        return stored.transposed();
    return stored;
}

void clearCache()
{
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    c.entries.clear();
}

quint64 decodeCount()
{
    return decodes.load(std::memory_order_relaxed);
}

} // namespace quillfern::ThumbnailLoader
