#pragma once

#include <QUrl>

namespace quillfern {

// The product's web and mail links, set when the program is built (cmake/BundleInfo.cmake refuses a
// site that is not https and a mail address without a host). A build without a site or a mailbox
// (the default, as a distribution builds it) has nowhere to send the person on the web: its links
// open the help pages the program carries instead. Each is made once.
namespace WebLinks {

// The web site's root, or the help's start page.
const QUrl& websiteURL();
// support.html at the site's root, or the help's troubleshooting page.
const QUrl& supportPageURL();
// privacy.html at the site's root, or the help's start page.
const QUrl& privacyPageURL();
// mailto: the support mailbox, or the help's troubleshooting page.
const QUrl& supportEmailURL();

// `page` at `website`'s root; `fallback` when no site is set.
QUrl pageOf(const QByteArray& website, const QString& page, const QUrl& fallback);
// mailto: `mailbox`; `fallback` when no mailbox is set.
QUrl mailTo(const QByteArray& mailbox, const QUrl& fallback);

} // namespace WebLinks

} // namespace quillfern
