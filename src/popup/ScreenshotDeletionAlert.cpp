#include "popup/ScreenshotDeletionAlert.h"

#include "popup/ActionButtonStyle.h"
#include "platform/ActivationPolicy.h"
#include "platform/ApplicationWindowRegistry.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/WindowSystem.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillfern {

ScreenshotDeletionAlert::ScreenshotDeletionAlert(const QString& fileName, bool deletes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , fileName_(fileName)
{
    assertMainThread();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    message_ = new QLabel(this);
    for (QLabel* label : {title_, message_}) {
        // A file name is shown as it is, whatever it holds.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }

    auto* buttons = new QDialogButtonBox(this);
    delete_ = buttons->addButton(QString(), QDialogButtonBox::DestructiveRole);
    delete_->setObjectName(QStringLiteral("delete"));
    applyActionButtonStyle(delete_, ActionButtonStyle::destructive);
    //: Button that keeps the screenshot, in the question before it is deleted.
    cancel_ = buttons->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Cancel")), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Return answers Cancel, which has the focus; Delete takes a click, or Space or Return once
    // the person has moved the focus to it.
    delete_->setDefault(false);
    cancel_->setDefault(true);
    connect(delete_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(380);
    deletes_ = !deletes;
    setDeletes(deletes);
}

void ScreenshotDeletionAlert::setDeletes(bool deletes)
{
    assertMainThread();
    if (deletes == deletes_)
        return;
    deletes_ = deletes;
    const QString title = deletes ?
        //: Title of the question before a screenshot's file is deleted rather than moved to the Trash (from Delete Immediately, or because Move to Trash was set to delete). Title case.
        localized(QT_TRANSLATE_NOOP("Quillfern", "Delete Screenshot?")) :
        //: Title of the popup's question when deleting was turned off in Settings while it was open: the screenshot now goes to the Trash. Title case.
        localized(QT_TRANSLATE_NOOP("Quillfern", "Move Screenshot to Trash?"));
    setWindowTitle(title);
    setAccessibleName(title);
    title_->setText(title);
    message_->setText(deletes ?
        //: Message of the question before a screenshot's file is deleted. %@ is the file's name with its extension.
        localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” will be deleted from its folder and removed from Quillfern. This can’t be undone."),
                  {fileName_}) :
        //: Message of the popup's question once deleting was turned off while it was open. %@ is the file's name with its extension.
        localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” will be removed from its folder and from Quillfern. You can recover it from Trash."),
                  {fileName_}));
    delete_->setText(deletes ?
        //: Button that deletes a screenshot's file for good, in the question that asks first. A destructive verb, title case.
        localized(QT_TRANSLATE_NOOP("Quillfern", "Delete")) :
        //: Button that moves the screenshot to the Trash, in the popup's question once deleting was turned off while it was open.
        localized(QT_TRANSLATE_NOOP("Quillfern", "Move to Trash")));
}

ScreenshotDeletionAlert* confirmScreenshotDeletion(const QString& fileName, QWidget* above, WindowSystem* windows,
                                                   std::function<void(bool confirmed, bool deletes)> answer)
{
    assertMainThread();
    const bool switched = activationPolicy() != ActivationPolicy::regular;
    if (switched)
        setActivationPolicy(ActivationPolicy::regular);

    auto* alert = new ScreenshotDeletionAlert(fileName, true, above ? above->window() : nullptr);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QDialog::finished, alert, [alert, switched, answer = std::move(answer)](int result) {
        if (switched && !hasVisibleApplicationWindow())
            setActivationPolicy(ActivationPolicy::accessory);
        if (answer)
            answer(result == QDialog::Accepted, alert->deletes());
    });
    // Modal to the popup only; the answer comes through `finished`.
    alert->open();
    alert->cancelButton()->setFocus();
    alert->raise();
    alert->activateWindow();
    if (windows)
        windows->activate(alert->winId());
    return alert;
}

} // namespace quillfern
