#pragma once

#include "platform/DesktopFileDialog.h"
#include "platform/SavePanel.h"

#include <QDBusConnection>

#include <functional>
#include <memory>

namespace quillfern {

class FileBrowserDialog;

// The save panel: the desktop's own file dialog through its portal where one runs on the session
// bus, else the program's own dialog (see DesktopFileDialog). Neither waits on the window's thread.
// The request's start folder and name are the file being moved: our own dialog refuses a name
// another file has (nothing is replaced) and keeps the dialog open; the caller's own error still
// says so should one appear after the dialog closed.
//
// The portal's dialog has no room for the request's message; it shows the title, the default
// button's label, the name and the folder. Its answer is looked at before it is taken: a place
// whose folder is not there, or that another file holds (the portal's dialog lets the person
// replace it), is refused in our own dialog, which says why and keeps the screenshot.
class LiveSavePanel final : public SavePanel {
public:
    explicit LiveSavePanel(std::function<QDBusConnection()> bus = &QDBusConnection::sessionBus);

    void run(const Request& request, Done done) override;
    const DesktopFileDialog& dialog() const { return dialog_; }

    // Our own dialog, set up for the request and reading its folder, not yet shown; `refusal`, when
    // not empty, is shown above the message. Every name is listed: the caller keeps the file's
    // extension whatever is typed.
    static std::unique_ptr<FileBrowserDialog> makeDialog(const Request& request, const QString& refusal = {});

private:
    DesktopFileDialog dialog_;
};

} // namespace quillfern
