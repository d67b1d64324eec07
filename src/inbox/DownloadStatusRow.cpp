#include "inbox/DownloadStatusRow.h"

#include "platform/Localization.h"
#include "platform/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace quillfern {
namespace {

QPushButton* makeButton(const QString& objectName, const QString& title, const QString& symbol, const QString& tooltip,
                        std::function<void()>* action, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setIcon(SymbolIcon(symbol).icon(button));
    button->setToolTip(tooltip);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(button, &QPushButton::clicked, button, [action] {
        if (*action)
            (*action)();
    });
    return button;
}

} // namespace

DownloadStatusRow::Content DownloadStatusRow::content(std::optional<DownloadState> state, bool canDownload)
{
    if (state == DownloadState::requesting || state == DownloadState::downloading)
        //: Note in the Inbox detail while a screenshot’s image is being downloaded from iCloud.
        return {true, localized(QT_TRANSLATE_NOOP("Quillfern", "Downloading from iCloud…")), {}, Button::none};
    if (state == DownloadState::stalled)
        //: Note in the Inbox detail when a download the person asked for hasn’t finished yet; not an error.
        return {false,
                localized(QT_TRANSLATE_NOOP("Quillfern", "The image hasn’t arrived yet. iCloud still has the request, so it will finish downloading once this Mac is back online.")),
                QStringLiteral("icloud"), Button::tryAgain};
    if (state == DownloadState::refused)
        //: Note in the Inbox detail when iCloud didn’t accept the request to download a screenshot’s image.
        return {false,
                localized(QT_TRANSLATE_NOOP("Quillfern", "iCloud couldn’t start the download, so the image is still in iCloud. Try again, or open the screenshot in Finder to download it.")),
                QStringLiteral("exclamationmark.icloud"), Button::tryAgain};
    if (canDownload)
        //: Note in the Inbox detail for a screenshot whose image is in iCloud only.
        return {false,
                localized(QT_TRANSLATE_NOOP("Quillfern", "Not downloaded. The image is in iCloud, not on this Mac, so it can’t be shown or copied here.")),
                QStringLiteral("icloud"), Button::download};
    //: Note in the Inbox detail for a screenshot whose image another file provider keeps off this computer.
    return {false,
            localized(QT_TRANSLATE_NOOP("Quillfern", "Not downloaded. The image isn’t on this Mac, so it can’t be shown or copied here. Open it in Finder to download it.")),
            QStringLiteral("icloud"), Button::none};
}

DownloadStatusRow::DownloadStatusRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("downloadStatusRow"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
}

void DownloadStatusRow::setInputs(bool canDownload, std::optional<DownloadState> state, std::function<void()> onDownload,
                                  std::function<void()> onShowInFinder)
{
    onDownload_ = std::move(onDownload);
    onShowInFinder_ = std::move(onShowInFinder);
    const Content next = content(state, canDownload);
    if (built_ && next == content_)
        return;
    content_ = next;
    rebuild();
}

void DownloadStatusRow::rebuild()
{
    built_ = true;
    while (QLayoutItem* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    button_ = nullptr;

    note_ = new QWidget(this);
    note_->setObjectName(QStringLiteral("downloadNote"));
    auto* noteRow = new QHBoxLayout(note_);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(8);
    if (content_.showsSpinner) {
        auto* spinner = new QProgressBar(note_);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(32);
        noteRow->addWidget(spinner, 0, Qt::AlignVCenter);
    } else {
        noteRow->addWidget(new SymbolIconView(content_.symbol, 16, QPalette::PlaceholderText, note_), 0, Qt::AlignTop);
    }
    auto* text = new QLabel(content_.note, note_);
    text->setObjectName(QStringLiteral("downloadNoteText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(!content_.showsSpinner);
    text->setForegroundRole(QPalette::PlaceholderText);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    noteRow->addWidget(text, 1, content_.showsSpinner ? Qt::AlignVCenter : Qt::AlignTop);
    note_->setAccessibleName(content_.note);
    row_->addWidget(note_, 1, Qt::AlignTop);
    row_->addSpacing(8);

    if (content_.button == Button::download)
        //: Button in the Inbox detail that asks iCloud to download a screenshot’s image.
        button_ = makeButton(QStringLiteral("downloadButton"), localized(QT_TRANSLATE_NOOP("Quillfern", "Download")),
                             QStringLiteral("arrow.down.circle"),
                             //: Tooltip of the Download button in the Inbox detail.
                             localized(QT_TRANSLATE_NOOP("Quillfern", "Ask iCloud to download this screenshot’s image to this Mac")),
                             &onDownload_, this);
    else if (content_.button == Button::tryAgain)
        //: Button in the Inbox detail that asks again for a download that stalled or was refused.
        button_ = makeButton(QStringLiteral("downloadRetryButton"), localized(QT_TRANSLATE_NOOP("Quillfern", "Try Again")),
                             QStringLiteral("arrow.clockwise"), QString(), &onDownload_, this);
    if (button_)
        row_->addWidget(button_, 0, Qt::AlignTop);
    //: Button that shows a screenshot’s file in the file manager.
    row_->addWidget(makeButton(QStringLiteral("showInFinderButton"), localized(QT_TRANSLATE_NOOP("Quillfern", "Show in Finder")),
                               QStringLiteral("folder.reveal"),
                               //: Tooltip of the Show in Finder button.
                               localized(QT_TRANSLATE_NOOP("Quillfern", "Show this screenshot’s file in the Finder")),
                               &onShowInFinder_, this),
                    0, Qt::AlignTop);
}

} // namespace quillfern
