#pragma once

#include "platform/FilePlaces.h"
#include "platform/FolderEntries.h"

#include <QByteArray>
#include <QDialog>
#include <QUrl>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QThreadPool;
class QToolButton;

namespace quillfern {

// The program's own file dialog, for where the desktop offers none: a message, the folder shown
// (typed in, reached by opening a listed folder or a place, or going up), its entries, and for a
// save a name field. A folder is read and sorted off the window's thread and shown in one step,
// and typing a name looks at nothing, so a folder of 50,000 screenshots opens and answers keys at
// once; the window's thread makes no file-system call at all: what the accept button takes is
// looked at on a worker, and a refusal is shown in the dialog, which stays open with what was typed.
//
// Keys do what they do in the desktop's dialogs: Return on a folder in the list (or a place) opens
// it and does nothing else; Return in the folder field shows the folder typed; Return on a button
// (Enclosing Folder, New Folder) presses that button; Return anywhere else presses the accept
// button. A name typed stays through focus moves; a file gives it its name only when picked. Paths are kept as their bytes, so a name that is not UTF-8 text
// is listed and opened as it is, and refused (never renamed) where it would have to become text.
class FileBrowserDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Purpose {
        // A folder and a name for a file: accepted with a name.
        save,
        // A folder: the one the field names when the person typed one, else the one selected in
        // the list, else the one shown. Only folders are listed.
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
    // The extension a saved file keeps whatever name is typed (the move gives it back), so the
    // name looked at is the one the file will have.
    void setKeptExtension(const QString& extension) { keptExtension_ = extension; }
    // The file being moved: a save to its own place and name is no clash.
    void setMovedFile(const QString& path);
    // Shows `folder` (an absolute path), listed in the background.
    void openFolder(const QString& folder);
    void openFolderPath(const QByteArray& folder);
    QString folder() const;
    QByteArray folderPath() const { return folder_; }
    // Whether the folder shown is still being read.
    bool isListing() const { return listing_; }
    const FolderEntries& entries() const { return *entries_; }
    // Why the folder shown could not be read; empty when it was.
    QString listingProblem() const;
    // Why the last press of the accept button was refused; empty when it was not.
    QString refusal() const;
    // Whether what the accept button took is being looked at.
    bool isChecking() const { return checking_; }
    const std::vector<FilePlace>& places() const { return places_; }

    // Where folders are read: threads of their own, never Qt's global pool. A reading on a share
    // whose server has stopped holds its thread until the server answers, and Qt's painting hands
    // long lines and spans to the global pool and waits for them: two stuck readings there on a
    // two-core machine would freeze every window of the program at its next repaint.
    static QThreadPool& listingPool();

    // What accepting now would ask for, before anything is looked at: for a save the name in the
    // folder the field names (a name with slashes is taken relative to it, never out of it), none
    // without a name; for a folder the one typed, else the one selected, else the one shown.
    std::optional<QUrl> chosen() const;
    // What the dialog was accepted with, once it was; none before.
    std::optional<QUrl> answer() const { return answer_; }

signals:
    // The folder shown has been read and its entries are in the list.
    void listed();
    // The places are in their list.
    void placesListed();
    // A press of the accept button was refused; the reason is shown.
    void refused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The path chosen() would answer with, as bytes.
    std::optional<QByteArray> chosenPath() const;
    QString resolutionRefusal() const;
    void openEntry(const QModelIndex& index);
    void openPlace(int row);
    void takeSelectedName();
    void updateAcceptButton();
    void tryAccept();
    void showRefusal(const QString& refusal);
    // Whatever was typed or opened since: an answer on its way is for what is no longer shown.
    void inputChanged();
    void startNewFolder();
    void makeNewFolder();
    bool folderFieldEdited() const;

    const Purpose purpose_;
    QByteArray folder_;
    QString keptExtension_;
    QByteArray movedFile_;
    bool listing_ = false;
    int listingError_ = 0;
    bool checking_ = false;
    std::optional<QUrl> answer_;
    std::vector<FilePlace> places_;
    // Answers from readings of a folder shown before are dropped.
    quint64 generation_ = 0;
    // Answers to a check of what is no longer typed are dropped.
    quint64 checkGeneration_ = 0;
    FolderEntries* entries_;
    QLabel* message_;
    QLineEdit* folderField_;
    QToolButton* newFolderButton_;
    QLineEdit* newFolderField_;
    QListWidget* placesList_;
    QListView* list_;
    QLabel* listingProblem_;
    QLineEdit* nameField_ = nullptr;
    QLabel* refusal_;
    QDialogButtonBox* buttons_;
};

} // namespace quillfern
