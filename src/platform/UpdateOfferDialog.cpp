#include "platform/UpdateOfferDialog.h"

#include "platform/Localization.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillfern {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

} // namespace

UpdateOfferDialog::UpdateOfferDialog(const UpdateOffer& offer)
{
    //: Title of the question shown when a newer version of Quillfern can be downloaded.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "A New Version of Quillfern Is Available"));
    setWindowTitle(title);
    setObjectName(QStringLiteral("updateOffer"));
    setMinimumWidth(440);

    auto* layout = new QVBoxLayout(this);
    QLabel* heading = plainLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    //: Message of the question about a newer version. The first %@ is the new version, the second the version that is running, such as 1.5 and 1.4.
    const QString message = localized(
        QT_TRANSLATE_NOOP("Quillfern", "Quillfern %@ is available. You have %@. Open its download page to get it."),
        {offer.version, offer.currentVersion});
    QLabel* messageLabel = plainLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("message"));
    layout->addWidget(messageLabel);

    if (!offer.notes.isEmpty()) {
        auto* notes = new QPlainTextEdit(this);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setReadOnly(true);
        notes->setPlainText(offer.notes);
        notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        notes->setMinimumHeight(140);
        layout->addWidget(notes, 1);
    }

    auto* buttons = new QDialogButtonBox(this);
    //: Button of the question about a newer version: opens the new version’s download page in the web browser.
    openButton_ = buttons->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Open Download Page")),
                                     QDialogButtonBox::AcceptRole);
    openButton_->setObjectName(QStringLiteral("openDownloadPage"));
    //: Button of the question about a newer version: closes it without doing anything.
    notNowButton_ = buttons->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Not Now")),
                                       QDialogButtonBox::RejectRole);
    notNowButton_->setObjectName(QStringLiteral("notNow"));
    openButton_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace quillfern
