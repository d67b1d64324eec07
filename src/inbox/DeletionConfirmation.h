#pragma once

#include "inbox/InboxModelActions.h"

#include <QString>
#include <QStringList>


namespace quillfern {

// The words of the Inbox's confirmations before screenshots are moved to the Trash or deleted.
// Whether they say "delete" follows the reason and the person's settings, as the model's Move to
// Trash decides from the same values, so the wording and the outcome agree.
struct DeletionConfirmation {
    QString title;
    QString message;
    QString confirmTitle; // the destructive button

    // chosen: the chosen-deletion setting; expired: the expiry setting; deleteImmediately: always;
    // trashOnly: never.
    static bool deletes(DisposalReason reason, bool deletesChosenImmediately, bool deletesExpiredImmediately);
    // For one screenshot; `fileName` keeps its extension.
    static DeletionConfirmation single(const QString& fileName, bool deletes);
    // For several screenshots, by their file names (with extensions) in the order given: the count,
    // and the names themselves when there are no more than kNamedAtMost.
    static DeletionConfirmation batch(const QStringList& fileNames, bool deletes);
    static constexpr qsizetype kNamedAtMost = 5;

    friend bool operator==(const DeletionConfirmation&, const DeletionConfirmation&) = default;
};

} // namespace quillfern
