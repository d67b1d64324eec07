#include "platform/LiveSavePanel.h"

#include "platform/FileBrowserDialog.h"
#include "platform/MainThread.h"

#include <QFileInfo>
#include <QLineEdit>

namespace quillfern {

std::unique_ptr<FileBrowserDialog> LiveSavePanel::makeDialog(const Request& request)
{
    auto dialog = std::make_unique<FileBrowserDialog>(FileBrowserDialog::Purpose::save);
    dialog->setWindowTitle(request.title);
    dialog->setAcceptLabel(request.prompt);
    dialog->setMessage(request.message);
    dialog->setName(request.name);
    // The name without its extension is selected, so that what the person types replaces it.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setSelection(0, static_cast<int>(QFileInfo(request.name).completeBaseName().size()));
    dialog->openFolder(request.directory.toLocalFile());
    return dialog;
}

std::optional<QUrl> LiveSavePanel::run(const Request& request)
{
    assertMainThread();
    const std::unique_ptr<FileBrowserDialog> dialog = makeDialog(request);
    // Modal by its nature: the caller holds the screenshot until the person has answered.
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->chosen();
}

} // namespace quillfern
