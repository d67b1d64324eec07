#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillfern {

// Asks the person for one folder. Main thread. It does not wait for the person: the answer comes
// later through a callback.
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

    // Gets the chosen folder, or none when the person cancelled, once, on the main thread.
    using Done = std::function<void(std::optional<QUrl>)>;

    virtual ~FolderPicker() = default;

    // Shows the picker; `done` may be called before this returns.
    virtual void chooseFolder(const Request& request, Done done) = 0;
};

} // namespace quillfern
