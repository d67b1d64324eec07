#pragma once

#include "model/DownloadState.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;

namespace quillfern {

// The detail pane's note for a screenshot whose image is not on this computer: where the image is,
// in plain non-alarming words, with Download or Try Again when one applies, and always Show in
// File Manager. It holds no state: the pane gives it the model's download state on every redraw.
// Main thread.
class DownloadStatusRow final : public QWidget {
    Q_OBJECT
public:
    enum class Button { none, download, tryAgain };

    struct Content {
        bool showsSpinner = false;
        QString note;
        QString symbol; // empty with the spinner
        Button button = Button::none;

        friend bool operator==(const Content&, const Content&) = default;
    };

    // The first row of the table that applies.
    static Content content(std::optional<DownloadState> state, bool canDownload);

    explicit DownloadStatusRow(QWidget* parent = nullptr);

    void setInputs(bool canDownload, std::optional<DownloadState> state, std::function<void()> onDownload,
                   std::function<void()> onShowInFinder);
    const Content& shown() const { return content_; }

private:
    void rebuild();

    Content content_;
    bool built_ = false;
    std::function<void()> onDownload_;
    std::function<void()> onShowInFinder_;
    QHBoxLayout* row_ = nullptr;
    QWidget* note_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace quillfern
