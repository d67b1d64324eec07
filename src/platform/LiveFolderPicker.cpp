#include "platform/LiveFolderPicker.h"

#include "platform/FileBrowserDialog.h"
#include "platform/MainThread.h"

#include <QDir>

namespace quillfern {

std::unique_ptr<FileBrowserDialog> LiveFolderPicker::makeDialog(const Request& request)
{
    auto dialog = std::make_unique<FileBrowserDialog>(FileBrowserDialog::Purpose::folder);
    dialog->setWindowTitle(request.title);
    dialog->setAcceptLabel(request.acceptLabel);
    dialog->setMessage(request.message);
    dialog->openFolder(request.directory ? request.directory->toLocalFile() : QDir::homePath());
    return dialog;
}

std::optional<QUrl> LiveFolderPicker::chooseFolder(const Request& request)
{
    assertMainThread();
    const std::unique_ptr<FileBrowserDialog> dialog = makeDialog(request);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->chosen();
}

} // namespace quillfern
