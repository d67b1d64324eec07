#pragma once

#include <QString>

#include <cstdint>

namespace quillfern {

// The Inbox banner: a problem that outlives the action that caused it.
struct BackgroundIssue {
    enum class Kind {
        expiredScreenshotsNotTrashed, // with `count`
        automaticRenameFailed,
        typedRenameFailed, // with `detail`: which screenshot, and why
        automaticExtractionFailed,
        recordsNotSaved,
        recordsReadOnly,
        // with `detail`: why; the last quit could not write down every change
        changesLostAtQuit,
    };

    Kind kind = Kind::recordsNotSaved;
    // The number of screenshots whose expiry failed; 0 for the other kinds.
    std::int64_t count = 0;
    // For a typed name that was refused: the rename's own error, which names the screenshot and
    // the reason.
    QString detail;

    static BackgroundIssue expiredScreenshotsNotTrashed(std::int64_t count) { return {Kind::expiredScreenshotsNotTrashed, count, {}}; }
    static BackgroundIssue typedRenameFailed(QString detail) { return {Kind::typedRenameFailed, 0, std::move(detail)}; }
    static BackgroundIssue automaticRenameFailed() { return {Kind::automaticRenameFailed, 0, {}}; }
    static BackgroundIssue automaticExtractionFailed() { return {Kind::automaticExtractionFailed, 0, {}}; }
    static BackgroundIssue recordsNotSaved() { return {Kind::recordsNotSaved, 0, {}}; }
    static BackgroundIssue recordsReadOnly() { return {Kind::recordsReadOnly, 0, {}}; }
    static BackgroundIssue changesLostAtQuit(QString reason) { return {Kind::changesLostAtQuit, 0, std::move(reason)}; }

    // The banner's sentence, localized.
    QString message() const;

    // The count matters only for the expiry banner, the detail only for a typed name's.
    friend bool operator==(const BackgroundIssue& a, const BackgroundIssue& b)
    {
        return a.kind == b.kind && (a.kind != Kind::expiredScreenshotsNotTrashed || a.count == b.count)
            && (a.kind != Kind::typedRenameFailed || a.detail == b.detail);
    }
};

} // namespace quillfern
