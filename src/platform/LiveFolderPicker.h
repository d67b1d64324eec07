#pragma once

#include "platform/DesktopFileDialog.h"
#include "platform/FolderPicker.h"

#include <QDBusConnection>

#include <functional>
#include <memory>

namespace quillfern {

class FileBrowserDialog;

// The folder picker: the desktop's own folder chooser through its portal where one runs on the
// session bus, else the program's own dialog, folders only, one selection, with the request's
// message above the list (see DesktopFileDialog). Neither waits on the window's thread.
//
// The portal's chooser has no room for the request's message; it shows the title, the default
// button's label and the start folder. A portal too old to take a start folder (before version 4
// of its file chooser) opens on the desktop's recent files: a request with a start folder gets
// our own dialog there instead. A folder the portal gives that is not there, or whose name is not
// text, is refused in our own dialog, which says why.
class LiveFolderPicker final : public FolderPicker {
public:
    explicit LiveFolderPicker(std::function<QDBusConnection()> bus = &QDBusConnection::sessionBus);

    void chooseFolder(const Request& request, Done done) override;
    const DesktopFileDialog& dialog() const { return dialog_; }

    // Our own dialog, set up and reading its folder but not shown; the label's object name is
    // "message", and `refusal`, when not empty, is shown above the message. Without a start folder
    // it opens at the home folder.
    static std::unique_ptr<FileBrowserDialog> makeDialog(const Request& request, const QString& refusal = {});

private:
    DesktopFileDialog dialog_;
};

} // namespace quillfern
