#include "platform/DesktopFileDialog.h"

#include "platform/FileBrowserDialog.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace quillfern {

DesktopFileDialog::DesktopFileDialog(std::function<QDBusConnection()> bus)
    : bus_(std::move(bus))
{
}

DesktopFileDialog::~DesktopFileDialog()
{
    *alive_ = false;
    // Whoever would take the answer is going away too: the dialog closes without one. The portal's
    // request is closed by its client's end.
    done_ = nullptr;
    portal_.reset();
    delete ownDialog_.data();
}

FileBrowserDialog* DesktopFileDialog::ownDialog() const
{
    return ownDialog_.data();
}

QString DesktopFileDialog::refusalText(const QUrl& refused)
{
    //: Shown above the message of the program's own file dialog when the desktop's file dialog gave a place that is not a folder on this computer (another computer's, or a copy that lasts only until logout). %@ is the place as it was given.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” isn’t a place on this computer that Quillfern can keep using. Choose a place here instead."),
                     {refused.toDisplayString(QUrl::PreferLocalFile)});
}

void DesktopFileDialog::open(uint portalVersion, AskPortal askPortal, MakeDialog makeDialog, Check check, Done done)
{
    assertMainThread();
    close();
    const quint64 generation = ++generation_;
    done_ = std::move(done);
    makeDialog_ = std::move(makeDialog);
    check_ = std::move(check);
    route_ = Route::probing;
    const QDBusConnection bus = bus_();
    const std::weak_ptr<bool> alive = alive_;
    PortalFileChooser::probe(bus, PortalFileChooser::kProbeTimeout,
                             [this, alive, generation, bus, portalVersion, askPortal = std::move(askPortal)](uint version) {
        if (alive.expired() || generation != generation_)
            return;
        if (version == 0 || version < portalVersion) {
            showOwn(generation, {});
            return;
        }
        route_ = Route::portal;
        portal_ = std::make_unique<PortalFileChooser>(bus);
        // The dialog is the portal's; it stays above the window that asked for it.
        const QString parent = PortalFileChooser::parentWindowHandle(QApplication::activeWindow());
        askPortal(*portal_, parent, [this, alive, generation](const PortalFileChooser::Answer& answer) {
            if (alive.expired() || generation != generation_)
                return;
            switch (answer.kind) {
            case PortalFileChooser::Answer::Kind::chosen:
                checkChosen(generation, answer);
                return;
            case PortalFileChooser::Answer::Kind::cancelled:
                this->answer(generation, std::nullopt);
                return;
            case PortalFileChooser::Answer::Kind::failed:
                showOwn(generation, {});
                return;
            case PortalFileChooser::Answer::Kind::refused:
                showOwn(generation, refusalText(answer.url));
                return;
            }
        });
    });
}

void DesktopFileDialog::checkChosen(quint64 generation, const PortalFileChooser::Answer& chosen)
{
    if (!check_) {
        answer(generation, chosen.url);
        return;
    }
    // The portal's dialog has closed; the answer waits for the look at the disk, on the worker the
    // file dialogs read folders on, as a path of a share that stopped answering may take long.
    const std::weak_ptr<bool> alive = alive_;
    auto* watcher = new QFutureWatcher<QString>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, alive, generation, watcher, url = chosen.url] {
        watcher->deleteLater();
        if (alive.expired() || generation != generation_)
            return;
        const QString refusal = watcher->future().result();
        if (refusal.isEmpty())
            answer(generation, url);
        else
            showOwn(generation, refusal);
    });
    watcher->setFuture(QtConcurrent::run(&FileBrowserDialog::listingPool(), [check = check_, path = chosen.path] { return check(path); }));
}

void DesktopFileDialog::showOwn(quint64 generation, const QString& refusal)
{
    route_ = Route::own;
    FileBrowserDialog* dialog = makeDialog_(refusal).release();
    ownDialog_ = dialog;
    const std::weak_ptr<bool> alive = alive_;
    QObject::connect(dialog, &QDialog::finished, dialog, [this, alive, generation, dialog](int result) {
        if (alive.expired() || generation != generation_)
            return;
        answer(generation, result == QDialog::Accepted ? dialog->answer() : std::nullopt);
    });
    // A dialog closed some other way answers too, so that its caller lets the screenshot go.
    QObject::connect(dialog, &QObject::destroyed, [this, alive, generation] {
        if (!alive.expired() && generation == generation_)
            answer(generation, std::nullopt);
    });
    // Modal as the dialogs of the desktop are, but shown, not run: the caller's answer comes
    // through `done` and no event loop of ours is nested in the caller's.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void DesktopFileDialog::answer(quint64 generation, std::optional<QUrl> url)
{
    if (generation != generation_ || route_ == Route::none)
        return;
    route_ = Route::none;
    // Later answers of this generation find nothing to do.
    ++generation_;
    Done done = std::move(done_);
    done_ = nullptr;
    if (ownDialog_) {
        FileBrowserDialog* dialog = ownDialog_;
        ownDialog_.clear();
        dialog->hide();
        dialog->deleteLater();
    }
    if (portal_) {
        portal_->cancel();
        portal_->deleteLater();
        portal_.release();
    }
    if (done)
        done(std::move(url));
}

void DesktopFileDialog::close()
{
    answer(generation_, std::nullopt);
}

std::unique_ptr<FileBrowserDialog> DesktopFileDialog::ownDialogFor(FileBrowserDialog::Purpose purpose, const QString& title,
                                                                   const QString& acceptLabel, const QString& message,
                                                                   const QString& refusal)
{
    auto dialog = std::make_unique<FileBrowserDialog>(purpose);
    dialog->setWindowTitle(title);
    dialog->setAcceptLabel(acceptLabel);
    dialog->setMessage(refusal.isEmpty() ? message : refusal + QStringLiteral("\n\n") + message);
    return dialog;
}

} // namespace quillfern
