#pragma once

#include "platform/SoftwareUpdatePresenting.h"

#include <QDialog>

class QPushButton;

namespace quillfern {

// The question the software-update component asks when a newer version exists: the new and the
// running version, the release notes, "Open Download Page" (the default) and "Not Now". Accepted
// means open the page. It stands alone (no parent, not one of the program's registered windows)
// and is shown with open(). Everything from the feed is shown as plain text.
class UpdateOfferDialog final : public QDialog {
    Q_OBJECT
public:
    explicit UpdateOfferDialog(const UpdateOffer& offer);

    QPushButton* openButton() const { return openButton_; }
    QPushButton* notNowButton() const { return notNowButton_; }

private:
    QPushButton* openButton_ = nullptr;
    QPushButton* notNowButton_ = nullptr;
};

} // namespace quillfern
