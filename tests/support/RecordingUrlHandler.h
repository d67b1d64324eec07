#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace quillfern {

// Takes the desktop's opening of links for the given schemes (by default the web, mail and files)
// and records each URL instead, while it exists.
class RecordingUrlHandler final : public QObject {
    Q_OBJECT
public:
    explicit RecordingUrlHandler(QStringList schemes = {QStringLiteral("https"), QStringLiteral("mailto"),
                                                        QStringLiteral("file")})
        : schemes_(std::move(schemes))
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~RecordingUrlHandler() override
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QStringList schemes_;
};

} // namespace quillfern
