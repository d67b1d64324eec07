#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillfern {

// Opens the program's help pages, static HTML in the help folder, in the desktop's browser. The
// Inbox's banners and the Settings window's notices open it at a named page.
namespace QuillfernHelp {

enum class Anchor { folderMismatch, troubleshooting };

inline constexpr Anchor kAllAnchors[] = {Anchor::folderMismatch, Anchor::troubleshooting};

QString rawValue(Anchor anchor);
// The anchor whose raw value is exactly `raw`; none for any other text.
std::optional<Anchor> anchorFromRawValue(const QString& raw);

// Opens a URL with the desktop's handler; returns whether it was handed over.
using UrlOpener = std::function<bool(const QUrl&)>;

// The folder holding the help pages: beside the program when run from its build, else the
// installed share/quillfern/help.
QString helpFolder();
// The page for an anchor, `<anchor>.html` in the help folder.
QUrl pageURL(Anchor anchor);

// Opens the anchor's page; the result of the request is not looked at.
void open(Anchor anchor);
// Where open() sends its URL; QDesktopServices::openUrl unless a test put another in place.
void setUrlOpener(UrlOpener opener);

} // namespace QuillfernHelp

} // namespace quillfern
