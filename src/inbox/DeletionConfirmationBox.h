#pragma once

#include "inbox/DeletionConfirmation.h"

#include <QMessageBox>

class QPushButton;

namespace quillfern {

// The Inbox's window-modal question before screenshots go to the Trash or are deleted. Its words
// are given again on every draw of the window (`setWords`), so a setting changed while it is open
// changes what it says; `deletes()` is what it says now, the choice a confirmation carries out.
// Cancel is the default and the Escape button, so that Return deletes only on the confirming
// button, once the person has moved the focus there. Texts are plain.
class DeletionConfirmationBox final : public QMessageBox {
    Q_OBJECT
public:
    explicit DeletionConfirmationBox(QWidget* parent);

    // Shows `words`, which say whether the files are deleted (`deletes`) or go to the Trash.
    void setWords(const DeletionConfirmation& words, bool deletes);
    bool deletes() const { return deletes_; }
    // Whether the person chose the destructive button (once finished).
    bool isConfirmed() const;
    // The reason a confirmation hands the model: the choice shown, not the settings of the moment.
    DisposalReason confirmedReason() const;
    QPushButton* confirmButton() const { return confirm_; }

private:
    QPushButton* confirm_ = nullptr;
    bool deletes_ = false;
    DeletionConfirmation shown_;
};

} // namespace quillfern
