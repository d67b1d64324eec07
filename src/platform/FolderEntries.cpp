#include "platform/FolderEntries.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QStyle>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillfern {

QByteArray FolderEntries::Entry::bytes() const
{
    return rawName.isEmpty() ? QFile::encodeName(name) : rawName;
}

FolderEntries::Entry FolderEntries::entry(const QByteArray& bytes, bool isFolder)
{
    Entry made{QFile::decodeName(bytes), isFolder, {}};
    // A name that is not UTF-8 would come back as another: its bytes go with it.
    if (QFile::encodeName(made.name) != bytes)
        made.rawName = bytes;
    return made;
}

FolderEntries::Listing FolderEntries::list(const QByteArray& folder, bool foldersOnly)
{
    Listing listing;
    // Read with the system's own calls: they say when a folder cannot be read (and why), and they
    // give every name as its bytes, whatever text it holds.
    DIR* directory = ::opendir(folder.constData());
    if (!directory) {
        listing.error = errno;
        return listing;
    }
    const int descriptor = ::dirfd(directory);
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(directory);
        if (!item) {
            listing.error = errno;
            break;
        }
        const QByteArray name(item->d_name);
        if (name.startsWith('.'))
            continue;
        // The kind comes with the name from the folder's own listing, where the file system gives
        // it; a link is listed as what it leads to.
        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
            struct stat status {};
            isFolder = ::fstatat(descriptor, item->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (foldersOnly && !isFolder)
            continue;
        listing.entries.push_back(entry(name, isFolder));
    }
    ::closedir(directory);

    // The person's language orders names; the C locale orders no numbers, so English stands in for it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(listing.entries.begin(), listing.entries.end(), [&](const Entry& left, const Entry& right) {
        if (left.isFolder != right.isFolder)
            return left.isFolder;
        return collator.compare(left.name, right.name) < 0;
    });
    return listing;
}

FolderEntries::FolderEntries(QObject* parent)
    : QAbstractListModel(parent)
    , folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirIcon))
    , fileIcon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{
}

void FolderEntries::setEntries(std::vector<Entry> entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int FolderEntries::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant FolderEntries::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry& entry = entries_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.name;
    case Qt::DecorationRole:
        return entry.isFolder ? folderIcon_ : fileIcon_;
    default:
        return {};
    }
}

} // namespace quillfern
