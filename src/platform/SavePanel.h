#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillfern {

// A dialog in which the person picks a folder and a name for a file to be written or moved there.
// Main thread only; it returns when the person has answered.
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

    virtual ~SavePanel() = default;

    // The file URL chosen, or none when the person cancelled. A name already taken is given back
    // as it is: the caller refuses to replace it and says so.
    virtual std::optional<QUrl> run(const Request& request) = 0;
};

} // namespace quillfern
