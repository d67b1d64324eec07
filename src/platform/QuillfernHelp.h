#pragma once

#include "platform/BundleInfo.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quillfern {

// Opens the program's help pages, static HTML in the help folder, in the desktop's browser: one
// page per anchor (several of the desktop's URL handlers drop a #fragment), and index.html as the
// start page. The Inbox's banners and the Settings window's notices open it at a named page.
namespace QuillfernHelp {

enum class Anchor { folderMismatch, troubleshooting };

inline constexpr Anchor kAllAnchors[] = {Anchor::folderMismatch, Anchor::troubleshooting};

QString rawValue(Anchor anchor);
// The anchor whose raw value is exactly `raw`; none for any other text.
std::optional<Anchor> anchorFromRawValue(const QString& raw);

// Opens a URL with the desktop's handler; returns whether it was handed over.
using UrlOpener = std::function<bool(const QUrl&)>;

// The name of the folder that holds the help pages ("CFBundleHelpBookName"), when `info` has one
// as a string.
std::optional<QString> helpBookName(const QVariantMap& info = BundleInfo::main());

// The folder holding the help pages: beside the program when run from its build, else the
// installed share/quillfern/<book>. Without a book name the folder is called "help".
QString helpFolder();
// The page for an anchor in `folder`: `<anchor>.html`, or the start page when that page is missing.
QUrl pageURL(Anchor anchor, const QString& folder = helpFolder());
// The start page, index.html, in `folder`.
QUrl startPageURL(const QString& folder = helpFolder());

// Opens the anchor's page; the result of the request is not looked at.
void open(Anchor anchor);
// Opens the start page.
void showHelp();
// Hands `url` to the desktop through the opener below: a web address to the browser, a mailto:
// address to the mail program, a file to its handler. A refusal is only logged.
void openURL(const QUrl& url);
// Where open(), showHelp() and openURL() send their URL; QDesktopServices::openUrl unless a test put
// another in place.
void setUrlOpener(UrlOpener opener);

} // namespace QuillfernHelp

} // namespace quillfern
