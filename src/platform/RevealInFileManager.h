#pragma once

#include <QDBusConnection>
#include <QList>
#include <QUrl>

#include <functional>

namespace quillfern {

// Shows files in the desktop's file manager with them selected: the freedesktop file manager's
// ShowItems call (org.freedesktop.FileManager1) with the files' URIs. When no file manager answers
// it (none is running, the call fails, or there is no session bus), the folder of the first file is
// opened with the desktop's handler instead, which shows the folder without a selection. Returns at
// once; the answer is handled on the event loop. An empty list does nothing. Main thread.
void revealInFileManager(const QList<QUrl>& files);

// The same on a given bus, with the folder opened through `openFolder` (tests use a private bus).
void revealInFileManager(const QList<QUrl>& files, const QDBusConnection& bus,
                         std::function<bool(const QUrl&)> openFolder);

// How views reach it, so that tests can record what would be revealed.
using RevealFunction = std::function<void(const QList<QUrl>&)>;

} // namespace quillfern
