#pragma once

#include <QString>
#include <QUrl>

class QFileDialog;

namespace quillfern {

// What every file dialog of the program shows beside its file view: a title, the default button's
// label, a line of explanation under the view, and the folder it starts in. The program's own
// dialog, not the desktop's, so that it looks and behaves alike everywhere and the line can be shown.
struct FileDialogSetup {
    QString title;
    QString acceptLabel;
    QString message;
    QUrl directory;

    // Applies the set-up to `dialog`, which must not be shown yet. The message is a plain-text label
    // named "fileDialogMessage", added once.
    void applyTo(QFileDialog& dialog) const;
};

} // namespace quillfern
