#include "platform/LiveSavePanel.h"

#include "platform/FileDialogSetup.h"
#include "platform/MainThread.h"
#include "platform/PrivateFiles.h"

#include <QFileDialog>

namespace quillfern {

void LiveSavePanel::configure(QFileDialog& dialog, const Request& request)
{
    FileDialogSetup{request.title, request.prompt, request.message, request.directory}.applyTo(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.allowedContentTypes.isEmpty())
        dialog.setMimeTypeFilters(request.allowedContentTypes);
    dialog.selectFile(request.name);
}

std::optional<QUrl> LiveSavePanel::run(const Request& request)
{
    assertMainThread();
    QFileDialog dialog;
    keepDialogHistoryPrivate(dialog);
    configure(dialog, request);
    // Modal by its nature: the caller holds the screenshot until the person has answered.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace quillfern
