#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace quillfern {

namespace {

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

// Qt reports what it asked for: the server ignores a claim stamped earlier than the selection's
// last change (a clipboard manager or another application took it after the last event this
// program saw), and Qt then only logs "Cannot set X11 selection owner". So the server is asked.
std::optional<bool> serverNamesUsAsOwner()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return connectionOwnsClipboard(x11 ? x11->connection() : nullptr);
}

bool tookIt(QClipboard* board)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return serverNamesUsAsOwner().value_or(board->ownsClipboard());
}

} // namespace

std::optional<bool> connectionOwnsClipboard(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return std::nullopt;
    static constexpr char kClipboard[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* interned = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof kClipboard - 1, kClipboard), nullptr);
    if (!interned)
        return std::nullopt;
    const xcb_atom_t clipboard = interned->atom;
    std::free(interned);
    // Nobody ever named the selection: nobody owns it.
    if (clipboard == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    if (!reply)
        return std::nullopt;
    const xcb_window_t owner = reply->owner;
    std::free(reply);
    // Every window a connection makes carries that connection's resource base.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return owner != XCB_WINDOW_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

void LivePasteboard::clear()
{
    if (QClipboard* board = clipboard())
        board->clear();
}

bool LivePasteboard::writeItem(std::unique_ptr<QMimeData> item)
{
    QClipboard* board = clipboard();
    if (!board || !item)
        return false;
    board->setMimeData(item.release());
    return tookIt(board);
}

bool LivePasteboard::writeText(const QString& text)
{
    auto item = std::make_unique<QMimeData>();
    item->setText(text);
    return writeItem(std::move(item));
}

bool LivePasteboard::writePng(const QByteArray& png)
{
    auto item = std::make_unique<QMimeData>();
    item->setData(QStringLiteral("image/png"), png);
    return writeItem(std::move(item));
}

} // namespace quillfern
