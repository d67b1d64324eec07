#pragma once

#include "platform/Date.h"
#include "services/SecurityScopeAccess.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace quillfern {

// What a bookmark records of an item, so that it can be found again after a rename in its folder.
struct BookmarkRecord {
    QString path;   // canonical, absolute
    QString volume; // as FileIdentity names volumes
    std::uint64_t inode = 0;
    std::optional<Date> birthTime;
    std::int64_t size = 0;
    bool isDirectory = false;
    QString parentPath;
    std::uint64_t parentInode = 0;
    // Where the volume records it: on a volume that renumbers, it tells the folder the item was made
    // in from another made later at that folder's path. Blobs made before it was kept lack it.
    std::optional<Date> parentBirthTime = std::nullopt;

    // A small versioned blob: magic "QFBM", version, flags, then the fields with explicit lengths.
    QByteArray encoded() const;
    // None for a blob that is truncated, of another version, or whose lengths exceed the data or
    // PATH_MAX.
    static std::optional<BookmarkRecord> decode(const QByteArray& blob);

    friend bool operator==(const BookmarkRecord&, const BookmarkRecord&) = default;
};

// Bookmarks as our own blobs. Nothing is ever mounted and no sandbox exists, so access always
// succeeds; starts and stops are counted so tests can check that callers keep them balanced.
class LiveSecurityScopeAccess final : public SecurityScopeAccess {
public:
    static constexpr int kMaximumScannedEntries = 100000;

    // Throws FileSystemError when the item cannot be examined.
    QByteArray makeBookmark(const QUrl& url) override;
    std::optional<Resolution> resolveBookmark(const QByteArray& bookmark) override;
    std::optional<Recorded> recorded(const QByteArray& bookmark) const override;
    bool startAccessing(const QUrl& url) override;
    void stopAccessing(const QUrl& url) override;

    int accessStarts() const { return starts_.load(); }
    int accessStops() const { return stops_.load(); }

    // The record of the item at a file URL; throws FileSystemError.
    static BookmarkRecord recordOf(const QUrl& url);

private:
    std::optional<QUrl> locate(const BookmarkRecord& record, bool& isStale) const;
    Resolution staleResolution(const QUrl& url);

    std::atomic<int> starts_{0};
    std::atomic<int> stops_{0};
};

} // namespace quillfern
