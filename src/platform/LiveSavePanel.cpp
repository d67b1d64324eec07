#include "platform/LiveSavePanel.h"

#include "platform/FileBrowserDialog.h"
#include "platform/FileDialogChoice.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace quillfern {

LiveSavePanel::LiveSavePanel(std::function<QDBusConnection()> bus)
    : dialog_(std::move(bus))
{
}

std::unique_ptr<FileBrowserDialog> LiveSavePanel::makeDialog(const Request& request, const QString& refusal)
{
    auto dialog = DesktopFileDialog::ownDialogFor(FileBrowserDialog::Purpose::save, request.title, request.prompt,
                                                  request.message, refusal);
    dialog->setName(request.name);
    // The name without its extension is selected, so that what the person types replaces it.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setSelection(0, static_cast<int>(QFileInfo(request.name).completeBaseName().size()));
    // The move keeps the file's extension and leaves a file on its own place alone: the dialog
    // looks at the name the file will have, and lets it stay where it is.
    dialog->setKeptExtension(QFileInfo(request.name).suffix());
    dialog->setMovedFile(QDir(request.directory.toLocalFile()).filePath(request.name));
    dialog->openFolder(request.directory.toLocalFile());
    return dialog;
}

void LiveSavePanel::run(const Request& request, Done done)
{
    assertMainThread();
    dialog_.open(
        1u,
        [request](PortalFileChooser& portal, const QString& parent, PortalFileChooser::Done answer) {
            portal.saveFile(parent, {request.title, request.prompt, request.name, request.directory.toLocalFile()},
                            std::move(answer));
        },
        [request](const QString& refusal) { return makeDialog(request, refusal); },
        // The portal's dialog may have let the person replace a file; a move never does.
        [moved = QFile::encodeName(QDir(request.directory.toLocalFile()).filePath(request.name))](const QByteArray& path) {
            return FileDialogChoice::checkNewFile(path, moved);
        },
        std::move(done));
}

} // namespace quillfern
