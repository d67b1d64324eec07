/*
 * Lets the person choose a folder, through the desktop portal's chooser or, when that is refused,
 * through a dialog of this program's own. chooseFolder gives dialog_ three steps, asking the
 * portal, building the own dialog with the refusal text, and checking the chosen path, plus the
 * callback that receives the outcome.
 */
#include "platform/LiveFolderPicker.h"

#include "platform/FileBrowserDialog.h"
#include "platform/FileDialogChoice.h"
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
    // With no start folder given, the own dialog opens in the home folder.
    dialog->openFolder(request.directory ? request.directory->toLocalFile() : QDir::homePath());
    return dialog;
}

void LiveFolderPicker::chooseFolder(const Request& request, Done done)
{
    assertMainThread();
    // A portal that would drop the start folder opens somewhere the person did not ask for; ours
    // opens there.
    const uint portalVersion = request.directory ? PortalFileChooser::kFolderStartVersion : 1u;
    dialog_.open(
        portalVersion,
        [request](PortalFileChooser& portal, const QString& parent, PortalFileChooser::Done answer) {
            // An empty start folder is passed when the request names none.
            portal.openFolder(parent, {request.title, request.acceptLabel,
                                       request.directory ? request.directory->toLocalFile() : QString()},
                              std::move(answer));
        },
        [request](const QString& refusal) { return makeDialog(request, refusal); },
        [](const QByteArray& path) { return FileDialogChoice::checkFolder(path); }, std::move(done));
}

} // namespace quillfern
