#pragma once

#include "inbox/ImageEditorState.h"

#include <QWidget>

class QPushButton;

namespace quillfern {

// The crop editor's action row: Keep Full Screenshot and Copy Cropped Image at the leading end,
// Replace Original…, Cancel and Save as New Screenshot at the trailing end; the two groups stack
// when the window is too narrow for one line. Save as New Screenshot is the default button. Each
// button runs the action of the values last shown.
class CropEditorActionRow final : public QWidget {
    Q_OBJECT

public:
    explicit CropEditorActionRow(QWidget* parent = nullptr);

    void showActions(const CropEditorAlternateActions& alternate, const CropEditorConfirmActions& confirm);

    QPushButton* keepButton() const { return keep_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* replaceButton() const { return replace_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

private:
    CropEditorAlternateActions alternate_;
    CropEditorConfirmActions confirm_;
    QPushButton* keep_;
    QPushButton* copy_;
    QPushButton* replace_;
    QPushButton* cancel_;
    QPushButton* save_;
};

} // namespace quillfern
