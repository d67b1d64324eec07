#pragma once

#include <QString>

#include <cerrno>

namespace quillfern {

// A failed file-system call, thrown by the file primitives: the errno value and the path it
// concerns. EEXIST always means "something already exists at the destination".
struct FileSystemError {
    int code = 0;
    QString path;

    bool isDestinationExists() const { return code == EEXIST; }
    // The system's text for `code`, such as "Permission denied".
    QString reason() const;
    // The system's text for `code`, followed by the path, for messages shown to the person.
    QString description() const;

    friend bool operator==(const FileSystemError&, const FileSystemError&) = default;
};

} // namespace quillfern
