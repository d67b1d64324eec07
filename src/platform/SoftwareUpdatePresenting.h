#pragma once

#include <QString>

#include <functional>

namespace quillfern {

// What the question about a newer version shows. The version and notes come from the feed and
// are shown as plain text.
struct UpdateOffer {
    QString version;
    QString currentVersion;
    QString notes;

    friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

// The windows of the software-update component. Each opens without blocking and answers through
// its callback once it has closed (at most once). Main thread.
class SoftwareUpdatePresenting {
public:
    virtual ~SoftwareUpdatePresenting() = default;

    // Asks whether to open the download page of a newer version; `done(true)` when the person chose
    // to open it, `done(false)` when they declined or closed the question.
    virtual void showOffer(const UpdateOffer& offer, std::function<void(bool openDownloadPage)> done) = 0;
    // A message with one button that only closes it.
    virtual void showAlert(const QString& title, const QString& message, std::function<void()> done) = 0;
};

} // namespace quillfern
