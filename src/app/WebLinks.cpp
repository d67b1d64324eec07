#include "app/WebLinks.h"

#include "platform/BundleValues.h"

namespace quillfern::WebLinks {

const QUrl& websiteURL()
{
    static const QUrl url(QString::fromUtf8(bundle::kWebsiteUrl), QUrl::StrictMode);
    return url;
}

const QUrl& supportPageURL()
{
    static const QUrl url = websiteURL().resolved(QUrl(QStringLiteral("support.html")));
    return url;
}

const QUrl& privacyPageURL()
{
    static const QUrl url = websiteURL().resolved(QUrl(QStringLiteral("privacy.html")));
    return url;
}

const QUrl& supportEmailURL()
{
    static const QUrl url(QStringLiteral("mailto:") + QString::fromUtf8(bundle::kSupportEmail), QUrl::StrictMode);
    return url;
}

} // namespace quillfern::WebLinks
