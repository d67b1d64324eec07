#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillfern {

namespace {

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

bool tookIt(QClipboard* board)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return board->ownsClipboard();
    return true;
}

} // namespace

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
