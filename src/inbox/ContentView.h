#pragma once

#include "inbox/InboxPresentation.h"
#include "inbox/InboxServices.h"
#include "model/ScopedError.h"

#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QMessageBox;
class QSplitter;
class QToolBar;

namespace quillfern {

class AppModel;
class DeletionConfirmationBox;
class InboxDetail;
class InboxListModel;
class InboxSidebar;
class Pasteboard;
class QuickLookWindow;
class RecognizedTextSheet;
class RedrawCoalescer;
class RenameSessionGuard;
class ScreenshotCommands;

// The Inbox window: the searchable list of screenshot records beside the detail of the selection,
// with the title and a subtitle that counts the listed records, and everything shown over the
// window: the confirmations before screenshots are moved to the Trash or deleted, the alert for
// the Inbox's errors, the crop editor, the recognized-text sheet and Quick Look. Each of these
// follows one property of the window's presentation: setting it shows it, and closing it clears
// it. The window reconciles the records with the disk whenever it is shown and whenever one of
// the program's windows becomes active.
//
// It runs on the model's runtime (its loop, clock and background runner). It keeps its own menu
// bar with the Edit and Screenshot menus until the application's menus take them over. Main thread.
class ContentView final : public QMainWindow {
    Q_OBJECT
public:
    // The model and the presentation are shared with whoever made them; both outlive the window's
    // use of them only as far as the model's pointer allows (the window holds it weakly).
    ContentView(AppModel& model, std::shared_ptr<InboxPresentation> presentation, InboxServices services,
                QWidget* parent = nullptr);
    // With the desktop's own file manager and file handler, and `pasteboard` for copies.
    ContentView(AppModel& model, std::shared_ptr<InboxPresentation> presentation, std::shared_ptr<Pasteboard> pasteboard,
                QWidget* parent = nullptr);
    ~ContentView() override;

    const std::shared_ptr<InboxPresentation>& presentation() const { return presentation_; }
    // The subtitle: empty while one record is selected and shown, or when the list is empty; else
    // the number of listed records.
    static QString subtitle(bool hasSelectedItem, std::size_t listedCount);

    // Draws everything again from the model and the presentation now (it also happens once per
    // turn after a change).
    void redraw();

    InboxSidebar* sidebar() const { return sidebar_; }
    InboxDetail* detail() const { return detail_; }
    InboxListModel* listModel() const { return listModel_; }
    ScreenshotCommands* commands() const { return commands_; }
    QSplitter* splitter() const { return splitter_; }
    // The toolbar and what it holds, the bar built first if the window has not yet shown it.
    QToolBar* toolbar();
    QLabel* subtitleLabel();
    QAction* toolbarAction(const char* name);
    QMessageBox* deletionDialog() const;
    QMessageBox* batchDialog() const;
    QMessageBox* errorAlert() const;
    RecognizedTextSheet* textSheet() const;
    QuickLookWindow* quickLook() const;
    QMenu* contextMenu() const;
    // Opens the actions menu for the ids at a place on the screen.
    void openContextMenu(const std::vector<QUuid>& ids, const QPoint& globalPosition);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The button that wears the default frame while no button has the focus: the detail's Keep, or
    // the folder set-up's Choose; none when neither is shown, or while the search field has the focus.
    QPushButton* restingDefault() const;
    void buildToolbar();
    // Brings the bar up to date; a bar not built yet is built when it has something to show and the
    // window is shown, or `showing`.
    void updateToolbar(bool showing = false);
    // Opens a dialog or sheet over the window.
    void presentOver(QDialog* dialog);
    // The deletion wording rule: whether the pending deletion deletes rather than trashes.
    bool deletesNow() const;
    void presentDeletion();
    void presentBatchDeletion();
    void presentError();
    void presentRecognizedText();
    void presentQuickLook();
    void presentEditor();
    // The crop editor's sheet for a request; none while the window can't show one.
    QDialog* makeEditorSheet(const InboxPresentation::EditorRequest& request);

    QPointer<AppModel> model_;
    std::shared_ptr<InboxPresentation> presentation_;
    InboxServices services_;
    RedrawCoalescer* coalescer_ = nullptr;
    InboxListModel* listModel_ = nullptr;
    InboxSidebar* sidebar_ = nullptr;
    InboxDetail* detail_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* subtitle_ = nullptr;
    ScreenshotCommands* commands_ = nullptr;
    RenameSessionGuard* renameGuard_ = nullptr;

    QPointer<DeletionConfirmationBox> singleDialog_;
    std::optional<ScreenshotItem> shownCandidate_;
    QPointer<DeletionConfirmationBox> batchDialog_;
    QUuid shownBatchID_;
    QPointer<QMessageBox> errorAlert_;
    QUuid shownErrorID_;
    QPointer<RecognizedTextSheet> textSheet_;
    QUuid shownTextID_;
    QPointer<QuickLookWindow> quickLook_;
    QPointer<QDialog> editorSheet_;
    // The editor request whose record this window holds protected, until the request ends.
    std::optional<InboxPresentation::EditorRequest> heldEditor_;
    QPointer<QMenu> contextMenu_;
};

} // namespace quillfern
