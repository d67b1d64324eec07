#pragma once

#include "platform/FolderEntries.h"

#include <QDialog>
#include <QUrl>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListView;
class QThreadPool;

namespace quillfern {

// The program's own file dialog, for where the desktop offers none: a message, the folder shown
// (typed in, or reached by opening a listed folder or going up), its entries, and for a save a
// name field. A folder is read and sorted off the window's thread and shown in one step, and typing
// a name looks at nothing, so a folder of 50,000 screenshots opens and answers keys at once; the
// window's thread makes no file-system call at all.
class FileBrowserDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Purpose {
        // A folder and a name for a file: accepted with a name.
        save,
        // A folder: the one selected in the list, or else the one shown. Only folders are listed.
        folder,
    };

    explicit FileBrowserDialog(Purpose purpose, QWidget* parent = nullptr);
    ~FileBrowserDialog() override;

    Purpose purpose() const { return purpose_; }
    void setMessage(const QString& message);
    void setAcceptLabel(const QString& label);
    QString acceptLabel() const;
    void setName(const QString& name);
    QString name() const;
    // Shows `folder` (an absolute path), listed in the background.
    void openFolder(const QString& folder);
    QString folder() const { return folder_; }
    // Whether the folder shown is still being read.
    bool isListing() const { return listing_; }
    const FolderEntries& entries() const { return *entries_; }

    // Where folders are read: threads of their own, never Qt's global pool. A reading on a share
    // whose server has stopped holds its thread until the server answers, and Qt's painting hands
    // long lines and spans to the global pool and waits for them: two stuck readings there on a
    // two-core machine would freeze every window of the program at its next repaint.
    static QThreadPool& listingPool();

    // What accepting now would give: for a save the name in the folder shown (a name with slashes
    // is taken relative to it), none without a name; for a folder the one selected, else the one
    // shown.
    std::optional<QUrl> chosen() const;

signals:
    // The folder shown has been read and its entries are in the list.
    void listed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openEntry(const QModelIndex& index);
    void takeSelectedName();
    void updateAcceptButton();

    const Purpose purpose_;
    QString folder_;
    bool listing_ = false;
    // Answers from readings of a folder shown before are dropped.
    quint64 generation_ = 0;
    FolderEntries* entries_;
    QLabel* message_;
    QLineEdit* folderField_;
    QListView* list_;
    QLineEdit* nameField_ = nullptr;
    QDialogButtonBox* buttons_;
};

} // namespace quillfern
