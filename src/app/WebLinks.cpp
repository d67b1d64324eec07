/*
 * Each link is built from build-time bytes once, in a function-local static. When its byte array
 * is empty, the link falls back to a help page.
 */
#include "app/WebLinks.h"

#include "platform/BundleValues.h"
#include "platform/QuillfernHelp.h"

namespace quillfern::WebLinks {

QUrl pageOf(const QByteArray& website, const QString& page, const QUrl& fallback)
{
    if (website.isEmpty())
        return fallback;
    const QUrl root(QString::fromUtf8(website), QUrl::StrictMode);
    // An empty page gives the root itself. Otherwise the relative name resolves against the root
    // and replaces the root's last path segment, so a root without a trailing slash loses that
    // segment.
    return page.isEmpty() ? root : root.resolved(QUrl(page));
}

QUrl mailTo(const QByteArray& mailbox, const QUrl& fallback)
{
    if (mailbox.isEmpty())
        return fallback;
    // The mailbox follows the scheme as it is; StrictMode leaves a malformed result invalid
    // instead of correcting it.
    return QUrl(QStringLiteral("mailto:") + QString::fromUtf8(mailbox), QUrl::StrictMode);
}

const QUrl& websiteURL()
{
    static const QUrl url = pageOf(bundle::kWebsiteUrl, {}, QuillfernHelp::startPageURL());
    return url;
}

const QUrl& supportPageURL()
{
    static const QUrl url = pageOf(bundle::kWebsiteUrl, QStringLiteral("support.html"),
                                   QuillfernHelp::pageURL(QuillfernHelp::Anchor::troubleshooting));
    return url;
}

const QUrl& privacyPageURL()
{
    static const QUrl url = pageOf(bundle::kWebsiteUrl, QStringLiteral("privacy.html"), QuillfernHelp::startPageURL());
    return url;
}

const QUrl& supportEmailURL()
{
    static const QUrl url = mailTo(bundle::kSupportEmail, QuillfernHelp::pageURL(QuillfernHelp::Anchor::troubleshooting));
    return url;
}

} // namespace quillfern::WebLinks
