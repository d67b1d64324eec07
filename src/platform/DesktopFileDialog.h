#pragma once

#include "platform/FileBrowserDialog.h"
#include "platform/PortalFileChooser.h"

#include <QDBusConnection>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillfern {

// One file dialog at a time, the desktop's own where it offers one and ours where it does not:
//
// - The session bus is asked whether a portal with a file chooser runs there (answered within
//   PortalFileChooser::kProbeTimeout even if the bus hangs). If so, the portal's dialog is shown;
//   it lives in the portal's process, so none of our windows waits for it or lists a folder. A
//   portal older than the version the request needs (one that would drop the start folder) is
//   passed over as if none ran.
// - Without a portal, or when the portal does not take the request, the program's own dialog is
//   shown with open(): it reads folders off the window's thread.
// - A place the portal gives that cannot hold a screenshot (not a file path on this computer) is
//   refused: our own dialog opens instead and says why. So is a place the caller's check refuses
//   (a folder that is not there, a name that is not text, a file that would be replaced): the check
//   looks at the disk on the file dialogs' worker, never on the window's thread.
//
// Nothing waits: the answer comes through `done`, once, on the main thread. Opening another closes
// the one still open and answers it with none, so a portal that never answers keeps nobody from
// asking again. Main thread.
class DesktopFileDialog final {
public:
    enum class Route {
        // Nothing is open.
        none,
        // Asking the bus whether a portal runs.
        probing,
        portal,
        own,
    };
    using Done = std::function<void(std::optional<QUrl>)>;
    using AskPortal = std::function<void(PortalFileChooser&, const QString& parentWindow, PortalFileChooser::Done)>;
    // Our own dialog, set up and reading its folder, not shown; `refusal` is a line to show above
    // its message, or empty.
    using MakeDialog = std::function<std::unique_ptr<FileBrowserDialog>(const QString& refusal)>;
    // Why the path the portal gave (its bytes) cannot be taken, or empty; runs on a worker.
    using Check = std::function<QString(const QByteArray& path)>;

    // `bus` is asked for the connection each time a dialog opens.
    explicit DesktopFileDialog(std::function<QDBusConnection()> bus);
    ~DesktopFileDialog();
    DesktopFileDialog(const DesktopFileDialog&) = delete;
    DesktopFileDialog& operator=(const DesktopFileDialog&) = delete;

    // `portalVersion` is the least version of the portal's file chooser that serves the request.
    void open(uint portalVersion, AskPortal askPortal, MakeDialog makeDialog, Check check, Done done);
    // Closes what is open and answers it with none.
    void close();

    Route route() const { return route_; }
    // Our own dialog while it is open.
    FileBrowserDialog* ownDialog() const;

    // The line our own dialog shows above its message when the portal's choice was refused.
    static QString refusalText(const QUrl& refused);
    // Our own dialog for `purpose`, with its title, default button and message, and `refusal` (when
    // not empty) above the message.
    static std::unique_ptr<FileBrowserDialog> ownDialogFor(FileBrowserDialog::Purpose purpose, const QString& title,
                                                           const QString& acceptLabel, const QString& message,
                                                           const QString& refusal);

private:
    void showOwn(quint64 generation, const QString& refusal);
    void checkChosen(quint64 generation, const PortalFileChooser::Answer& chosen);
    void answer(quint64 generation, std::optional<QUrl> url);

    std::function<QDBusConnection()> bus_;
    std::unique_ptr<PortalFileChooser> portal_;
    QPointer<FileBrowserDialog> ownDialog_;
    MakeDialog makeDialog_;
    Check check_;
    Done done_;
    Route route_ = Route::none;
    quint64 generation_ = 0;
    // Lets a late answer of the bus find out that this object is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillfern
