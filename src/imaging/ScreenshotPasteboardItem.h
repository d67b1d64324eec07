#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QUrl>

namespace quillfern {

// The image type to put a file's bytes under: the type its name and content say when that is an
// image type, otherwise the type its extension gives (PNG in the end). Never fails.
QString imageContentType(const QUrl& fileUrl);

// The clipboard item of a copied screenshot: the file's bytes under its image type, then the
// file's URL. It offers exactly these two types and answers nothing for any other.
class ScreenshotPasteboardItem : public QMimeData {
    Q_OBJECT
public:
    ScreenshotPasteboardItem(const QUrl& url, const QString& contentType, const QByteArray& data);

    QUrl url() const { return url_; }
    QString contentType() const { return contentType_; }
    using QMimeData::data;
    QByteArray data() const { return data_; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QUrl url_;
    QString contentType_;
    QByteArray data_;
};

} // namespace quillfern
