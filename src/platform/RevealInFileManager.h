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
// `onFailure`, when given, runs once when neither the file manager nor the folder could be shown.
void revealInFileManager(const QList<QUrl>& files, const QDBusConnection& bus,
                         std::function<bool(const QUrl&)> openFolder, std::function<void()> onFailure = {});

// Share… on this desktop: one file opens with the desktop's handler for it (`open`); several are
// shown selected in the file manager with one ShowItems call, so a selection of any size starts at
// most one outside program. `onFailure` runs once when nothing could be shown. An empty list does
// nothing. Main thread.
void shareFiles(const QList<QUrl>& files, std::function<void()> onFailure);
void shareFiles(const QList<QUrl>& files, const QDBusConnection& bus, std::function<bool(const QUrl&)> open,
                std::function<void()> onFailure);

// How views reach them, so that tests can record what would be revealed or shared.
using RevealFunction = std::function<void(const QList<QUrl>&)>;
using ShareFunction = std::function<void(const QList<QUrl>&, std::function<void()> onFailure)>;

} // namespace quillfern
