#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace quillfern {

// A client of the file chooser the desktop offers through its portal on the session bus
// (org.freedesktop.portal.Desktop, interface org.freedesktop.portal.FileChooser). The dialog runs in
// the portal's own process, so the window's thread only sends a request and later takes the answer
// from the request object's Response signal; nothing here waits.
//
// - Every answer comes once, on the main thread, through the callback of its call, and never after
//   the chooser is gone.
// - One request at a time: a new one, or cancel(), closes the one still open and answers it
//   `cancelled`.
// - What comes back is checked here as far as it can be without the disk: only a local file path
//   that outlives the session is `chosen`; another scheme, or a path in the document portal's
//   per-session store, is `refused`. Whether the place exists is for the caller to look at, off the
//   main thread: a portal may answer with a path that is not there (a dialog that shows a name that
//   is not text under a stand-in name gives that name back).
class PortalFileChooser final : public QObject {
    Q_OBJECT
public:
    struct Answer {
        enum class Kind {
            chosen,
            // The person closed the dialog, or the portal ended it (responses 1 and 2).
            cancelled,
            // The portal did not take the request or did not answer it in time: no dialog is up.
            failed,
            // The person chose something that cannot hold a screenshot; `url` says what.
            refused,
        };
        Kind kind = Kind::cancelled;
        QUrl url;
        // For `chosen`: the path as the file system has its bytes (the URL's percent-encoding
        // undone), which need not be text; the caller looks at it before taking `url`.
        QByteArray path;
    };
    using Done = std::function<void(const Answer&)>;

    struct SaveRequest {
        QString title;
        QString acceptLabel;
        QString name;
        // An absolute path; empty leaves the start to the portal.
        QString folder;
    };
    struct FolderRequest {
        QString title;
        QString acceptLabel;
        QString folder;
    };

    static constexpr std::chrono::milliseconds kProbeTimeout{500};
    // How long the portal may take to take a request (not to answer it: the person takes their time).
    static constexpr std::chrono::milliseconds kCallTimeout{3000};

    explicit PortalFileChooser(QDBusConnection bus, std::chrono::milliseconds callTimeout = kCallTimeout);
    ~PortalFileChooser() override;

    // The version of the file chooser of the portal on `bus` (0: none), answered once on the main
    // thread, within `timeout` even if the bus does not answer at all.
    static void probe(const QDBusConnection& bus, std::chrono::milliseconds timeout, std::function<void(uint)> done);
    // The first version whose OpenFile takes a start folder; an older portal drops it, and its
    // dialog opens wherever the desktop's settings say (recent files, mostly).
    static constexpr uint kFolderStartVersion = 4;

    // `parentWindow` is the portal's handle of the window the dialog belongs to ("x11:<hex id>"),
    // or empty.
    void saveFile(const QString& parentWindow, const SaveRequest& request, Done done);
    void openFolder(const QString& parentWindow, const FolderRequest& request, Done done);
    // Closes the open request, if any, and answers it `cancelled`.
    void cancel();
    bool isOpen() const { return pending_.has_value(); }

    // The portal's handle of `window`'s top-level window on X11, else empty. Main thread.
    static QString parentWindowHandle(const class QWidget* window);
    // What a portal answer with `response` and `results` means; pure.
    static Answer answerOf(uint response, const QVariantMap& results);

private slots:
    void takeResponse(uint response, const QVariantMap& results, const QDBusMessage& message);

private:
    struct Pending {
        quint64 generation = 0;
        QString handle;
        // The portal's unique bus name, once it has taken the request.
        QString portal;
        Done done;
    };
    void ask(const QString& method, const QString& parentWindow, const QString& title, QVariantMap options, Done done);
    void listenOn(const QString& handle);
    void stopListening();
    void finish(quint64 generation, const Answer& answer);

    QDBusConnection bus_;
    const std::chrono::milliseconds callTimeout_;
    std::optional<Pending> pending_;
    QString listening_;
    quint64 generation_ = 0;
};

} // namespace quillfern
