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
    auto dialog = std::make_unique<FileBrowserDialog>(FileBrowserDialog::Purpose::folder);
    dialog->setWindowTitle(request.title);
    dialog->setAcceptLabel(request.acceptLabel);
    dialog->setMessage(refusal.isEmpty() ? request.message : refusal + QStringLiteral("\n\n") + request.message);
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
