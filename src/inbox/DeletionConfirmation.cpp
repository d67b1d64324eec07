#include "inbox/DeletionConfirmation.h"

#include "platform/Localization.h"

namespace quillfern {
namespace {

QString destructiveTitle(bool deletes)
{
    return deletes ?
                   //: Destructive button of the Inbox’s confirmation when the files are deleted rather than moved to the Trash.
                   localized(QT_TRANSLATE_NOOP("Quillfern", "Delete"))
                   //: Destructive button of the Inbox’s confirmation before screenshots are moved to the Trash.
                   : localized(QT_TRANSLATE_NOOP("Quillfern", "Move to Trash"));
}

} // namespace

bool DeletionConfirmation::deletes(DisposalReason reason, bool deletesChosenImmediately, bool deletesExpiredImmediately)
{
    switch (reason) {
    case DisposalReason::chosen:
        return deletesChosenImmediately;
    case DisposalReason::expired:
        return deletesExpiredImmediately;
    case DisposalReason::deleteImmediately:
        return true;
    case DisposalReason::trashOnly:
        return false;
    }
    return true;
}

DeletionConfirmation DeletionConfirmation::single(const QString& fileName, bool deletes)
{
    if (deletes)
        return {//: Title of the Inbox’s confirmation before one screenshot is deleted.
                localized(QT_TRANSLATE_NOOP("Quillfern", "Delete Screenshot?")),
                //: Message of the Inbox’s confirmation before one screenshot is deleted. %@ is its file name with the extension.
                localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” will be deleted from its folder and removed from Quillfern. This can’t be undone."),
                          {fileName}),
                destructiveTitle(true)};
    return {//: Title of the Inbox’s confirmation before one screenshot is moved to the Trash.
            localized(QT_TRANSLATE_NOOP("Quillfern", "Move Screenshot to Trash?")),
            //: Message of the Inbox’s confirmation before one screenshot is moved to the Trash. %@ is its file name with the extension.
            localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” will be removed from its folder and from Quillfern. You can recover it from Trash."),
                      {fileName}),
            destructiveTitle(false)};
}

DeletionConfirmation DeletionConfirmation::batch(const QStringList& fileNames, bool deletes)
{
    const auto n = static_cast<long long>(fileNames.size());
    DeletionConfirmation words =
        deletes ? DeletionConfirmation{//: Title of the Inbox’s confirmation before several screenshots are deleted.
                                       localized(QT_TRANSLATE_NOOP("Quillfern", "Delete Screenshots?")),
                                       //: Message of the Inbox’s confirmation before several screenshots are deleted. %lld is how many; translations vary with the number.
                                       localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots will be deleted from their folders and removed from Quillfern. This can’t be undone."),
                                                 {n}),
                                       destructiveTitle(true)}
                : DeletionConfirmation{//: Title of the Inbox’s confirmation before several screenshots are moved to the Trash.
                                       localized(QT_TRANSLATE_NOOP("Quillfern", "Move Screenshots to Trash?")),
                                       //: Message of the Inbox’s confirmation before several screenshots are moved to the Trash. %lld is how many; translations vary with the number.
                                       localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots will be removed from their folders and from Quillfern. You can recover them from Trash."),
                                                 {n}),
                                       destructiveTitle(false)};
    // A few are named, one a line, so that the person sees which ones go; a long list would only
    // bury the question, and the count says enough.
    if (fileNames.size() <= kNamedAtMost)
        words.message += QStringLiteral("\n\n") + fileNames.join(QLatin1Char('\n'));
    return words;
}

} // namespace quillfern
