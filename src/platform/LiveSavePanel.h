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
// A name already taken is not asked about: the caller's own error says that nothing is replaced.
//
// The portal's dialog has no room for the request's message; it shows the title, the default
// button's label, the name and the folder.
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
