#include "popup/ScreenshotDeletionAlert.h"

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

ScreenshotDeletionAlert::ScreenshotDeletionAlert(const QString& fileName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    assertMainThread();
    //: Title of the question before a screenshot's file is deleted rather than moved to the Trash (from Delete Immediately, or because Move to Trash was set to delete). Title case.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Delete Screenshot?"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    title_ = new QLabel(title, this);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    //: Message of the question before a screenshot's file is deleted. %@ is the file's name with its extension.
    message_ = new QLabel(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "“%@” will be deleted from its folder and removed from Quillfern. This can’t be undone."),
        {fileName}), this);
    for (QLabel* label : {title_, message_}) {
        // A file name is shown as it is, whatever it holds.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }

    auto* buttons = new QDialogButtonBox(this);
    //: Button that deletes a screenshot's file for good, in the question that asks first. A destructive verb, title case.
    delete_ = buttons->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Delete")), QDialogButtonBox::DestructiveRole);
    delete_->setObjectName(QStringLiteral("delete"));
    //: Button that keeps the screenshot, in the question before it is deleted.
    cancel_ = buttons->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Cancel")), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Return answers Cancel; Delete takes a deliberate click or Space on it.
    delete_->setAutoDefault(false);
    delete_->setDefault(false);
    cancel_->setAutoDefault(true);
    cancel_->setDefault(true);
    connect(delete_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    setAccessibleName(title);
    setMinimumWidth(380);
}

ScreenshotDeletionAlert* confirmScreenshotDeletion(const QString& fileName, QWidget* above, WindowSystem* windows,
                                                   std::function<void(bool)> answer)
{
    assertMainThread();
    const bool switched = activationPolicy() != ActivationPolicy::regular;
    if (switched)
        setActivationPolicy(ActivationPolicy::regular);

    auto* alert = new ScreenshotDeletionAlert(fileName, above ? above->window() : nullptr);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QDialog::finished, alert, [switched, answer = std::move(answer)](int result) {
        if (switched && !hasVisibleApplicationWindow())
            setActivationPolicy(ActivationPolicy::accessory);
        if (answer)
            answer(result == QDialog::Accepted);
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
