#pragma once

#include <QAbstractListModel>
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
        QString name;
        bool isFolder = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The entries of `folder`, hidden ones left out; with `foldersOnly`, folders alone. Empty when
    // the folder cannot be read. Any thread.
    static std::vector<Entry> list(const QString& folder, bool foldersOnly);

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
