#include "platform/LiveFolderPicker.h"

#include "platform/FileBrowserDialog.h"
#include "platform/MainThread.h"

#include <QDir>

namespace quillfern {

LiveFolderPicker::LiveFolderPicker(std::function<QDBusConnection()> bus)
    : dialog_(std::move(bus))
{
}

std::unique_ptr<FileBrowserDialog> LiveFolderPicker::makeDialog(const Request& request, const QString& refusal)
{
    auto dialog = DesktopFileDialog::ownDialogFor(FileBrowserDialog::Purpose::folder, request.title,
                                                  request.acceptLabel, request.message, refusal);
    dialog->openFolder(request.directory ? request.directory->toLocalFile() : QDir::homePath());
    return dialog;
}

void LiveFolderPicker::chooseFolder(const Request& request, Done done)
{
    assertMainThread();
    dialog_.open(
        [request](PortalFileChooser& portal, const QString& parent, PortalFileChooser::Done answer) {
            portal.openFolder(parent, {request.title, request.acceptLabel,
                                       request.directory ? request.directory->toLocalFile() : QString()},
                              std::move(answer));
        },
        [request](const QString& refusal) { return makeDialog(request, refusal); }, std::move(done));
}

} // namespace quillfern
