#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillfern {

// A dialog in which the person picks a folder and a name for a file to be written or moved there.
// Main thread only. It does not wait for the person: the answer comes later through a callback.
class SavePanel {
public:
    struct Request {
        QString title;
        // The default button's label.
        QString prompt;
        // A line that tells what will happen to the file.
        QString message;
        // MIME names the new name may have; empty: any.
        QStringList allowedContentTypes;
        // The name the name field starts with.
        QString name;
        // The folder the dialog starts in.
        QUrl directory;

        friend bool operator==(const Request&, const Request&) = default;
    };

    // Gets the file URL chosen, or none when the person cancelled, once, on the main thread. A name
    // already taken is given back as it is: the caller refuses to replace it and says so.
    using Done = std::function<void(std::optional<QUrl>)>;

    virtual ~SavePanel() = default;

    // Shows the panel; `done` may be called before this returns.
    virtual void run(const Request& request, Done done) = 0;
};

} // namespace quillfern
