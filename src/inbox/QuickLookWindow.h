#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

namespace quillfern {

class BackgroundRunner;
class ScreenshotThumbnail;

// The Inbox's quick preview of one screenshot file: a window of its own over the Inbox, showing the
// image as large as it fits. Space, Escape or closing it end the preview (`onClose`). Main thread.
class QuickLookWindow final : public QWidget {
    Q_OBJECT
public:
    QuickLookWindow(BackgroundRunner& runner, std::function<bool(const QUrl&)> isDataless, std::function<void()> onClose,
                    QWidget* parent);

    void setURL(const QUrl& url);
    const QUrl& url() const { return url_; }
    ScreenshotThumbnail* thumbnail() const { return thumbnail_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QUrl url_;
    ScreenshotThumbnail* thumbnail_ = nullptr;
    std::function<void()> onClose_;
};

} // namespace quillfern
