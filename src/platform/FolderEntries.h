#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QIcon>
#include <QString>

#include <vector>

namespace quillfern {

// The entries of one folder as a file dialog lists them: folders first, then files, each group in
// the order a person reads names ("Shot 2" before "Shot 10"). `list` reads the folder and sorts it
// off the window's thread; the model takes the finished list in one step, so a folder of 50,000
// files costs the window's thread no more than one of ten.
class FolderEntries final : public QAbstractListModel {
    Q_OBJECT
public:
    struct Entry {
        Entry() = default;
        Entry(QString shownName, bool folder, QByteArray raw = {})
            : name(std::move(shownName))
            , isFolder(folder)
            , rawName(std::move(raw))
        {
        }

        // As it is shown; a byte that is not part of UTF-8 text shows as U+FFFD.
        QString name;
        bool isFolder = false;
        // The name's own bytes where they are not UTF-8 text (and `name` cannot give them back);
        // empty otherwise.
        QByteArray rawName;

        // The name as the file system has it.
        QByteArray bytes() const;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // A folder's entries, or why it could not be read.
    struct Listing {
        std::vector<Entry> entries;
        // The errno of opening or reading the folder; 0 when it was read whole.
        int error = 0;
    };

    // The entries of `folder` (its path's bytes), hidden ones left out; with `foldersOnly`,
    // folders alone. Any thread.
    static Listing list(const QByteArray& folder, bool foldersOnly);

    // The entry for a name as the file system has it.
    static Entry entry(const QByteArray& bytes, bool isFolder);

    explicit FolderEntries(QObject* parent = nullptr);

    void setEntries(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Entry> entries_;
    QIcon folderIcon_;
    QIcon fileIcon_;
};

} // namespace quillfern
