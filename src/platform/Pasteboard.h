#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;
struct xcb_connection_t;

namespace quillfern {

// The general clipboard as the copy commands use it. Each write replaces what the clipboard
// held; a write answers whether the clipboard took it. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual void clear() = 0;
    // Puts the one item on the clipboard, which owns it from then on.
    virtual bool writeItem(std::unique_ptr<QMimeData> item) = 0;
    // Plain text ("text/plain").
    virtual bool writeText(const QString& text) = 0;
    // PNG data ("image/png").
    virtual bool writePng(const QByteArray& png) = 0;
};

// Whether the X server names a window of `connection` as the owner of the CLIPBOARD selection:
// none when the server cannot be asked.
std::optional<bool> connectionOwnsClipboard(xcb_connection_t* connection);

// The system clipboard through QClipboard. On X11 a write counts only when this process owns the
// selection afterwards (another client may refuse or take it at once).
class LivePasteboard final : public Pasteboard {
public:
    void clear() override;
    bool writeItem(std::unique_ptr<QMimeData> item) override;
    bool writeText(const QString& text) override;
    bool writePng(const QByteArray& png) override;
};

} // namespace quillfern
