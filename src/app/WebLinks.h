#pragma once

#include <QUrl>

namespace quillfern {

// The product's fixed web and mail links, set when the program is built (cmake/BundleInfo.cmake
// refuses a site that is not https and a mail address without a host). Each is made once.
namespace WebLinks {

// The web site's root.
const QUrl& websiteURL();
// support.html at the site's root.
const QUrl& supportPageURL();
// privacy.html at the site's root.
const QUrl& privacyPageURL();
// mailto: the support mailbox.
const QUrl& supportEmailURL();

} // namespace WebLinks

} // namespace quillfern
