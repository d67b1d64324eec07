#include "platform/FolderEntries.h"

#include <QApplication>
#include <QCollator>
#include <QDirIterator>
#include <QStyle>

#include <algorithm>

namespace quillfern {

std::vector<FolderEntries::Entry> FolderEntries::list(const QString& folder, bool foldersOnly)
{
    std::vector<Entry> entries;
    const QDir::Filters filters = (foldersOnly ? QDir::Dirs : QDir::Dirs | QDir::Files) | QDir::NoDotAndDotDot;
    // The kind comes with the name from the folder's own listing, where the file system gives it.
    for (QDirIterator it(folder, filters); it.hasNext();) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.push_back({info.fileName(), info.isDir()});
    }
    // The person's language orders names; the C locale orders no numbers, so English stands in for it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&](const Entry& left, const Entry& right) {
        if (left.isFolder != right.isFolder)
            return left.isFolder;
        return collator.compare(left.name, right.name) < 0;
    });
    return entries;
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
