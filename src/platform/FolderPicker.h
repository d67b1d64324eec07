#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// Asks the person for one folder and waits for the answer. Main thread.
class FolderPicker {
public:
    // What the picker shows, already localized; the texts are shown as plain text.
    struct Request {
        QString title;
        QString message;
        QString acceptLabel;
        // Where it opens; none leaves the choice to the picker.
        std::optional<QUrl> directory;

        friend bool operator==(const Request&, const Request&) = default;
    };

    virtual ~FolderPicker() = default;

    // Returns once the picker has closed: the chosen folder, or none when the person cancelled.
    // The wait may run the event loop, so timers and other callers go on meanwhile.
    virtual std::optional<QUrl> chooseFolder(const Request& request) = 0;
};

} // namespace quillfern
