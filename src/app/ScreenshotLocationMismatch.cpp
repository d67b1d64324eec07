#include "app/ScreenshotLocationMismatch.h"

#include "app/FolderLineLabel.h"
#include "app/HelpLink.h"
#include "app/SaveScreenshotsHereButton.h"
#include "app/SettingsForm.h"
#include "app/UseMacOSFolderButton.h"
#include "platform/Localization.h"
#include "popup/RowLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillfern {

namespace {

constexpr int kLineSpacing = 6;
constexpr int kHintSpacing = 8;

// A line of the notice: its text at the leading edge and its button at the trailing edge while
// both fit, else the button under the text.
QWidget* noticeRow(QWidget* text, QWidget* button)
{
    auto* row = new QWidget;
    auto* layout = new AdaptiveActionRowLayout(
        AdaptiveActionRow{AdaptiveActionRow::Distribution::leadingAndTrailing, 8, 16}, row);
    layout->addWidget(text);
    layout->addWidget(button);
    return row;
}

} // namespace

ScreenshotLocationMismatch::ScreenshotLocationMismatch(MainLoop& loop, const QUrl& folder,
                                                       const std::optional<QUrl>& watchFolder,
                                                       std::function<void()> useFolder,
                                                       std::function<void()> saveScreenshotsHere, QWidget* parent)
    : QWidget(parent)
    , loop_(loop)
    , saveScreenshotsHere_(std::move(saveScreenshotsHere))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kLineSpacing);

    folderLine_ = new FolderLineLabel(loop_, folder, [](const QString& name) {
        //: Settings > Screenshots, when the screenshot tool saves to another folder than the watched one. %@ is the tool's folder.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "macOS saves screenshots to %@"), {name});
    });
    useFolderButton_ = new UseMacOSFolderButton(std::move(useFolder));
    layout->addWidget(noticeRow(folderLine_, useFolderButton_));

    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(kHintSpacing);
    //: Hint under the folder mismatch notice in Settings > Screenshots.
    hint_ = new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Or change it in Screenshot (⇧⌘5) › Options.")));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    hint_->setFont(SettingsForm::calloutFont(hint_->font()));
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    hintRow->addWidget(hint_, 1);
    helpLink_ = new HelpLink(QuillfernHelp::Anchor::folderMismatch);
    hintRow->addWidget(helpLink_, 0, Qt::AlignVCenter);
    layout->addLayout(hintRow);

    setWatchFolder(watchFolder);
}

void ScreenshotLocationMismatch::setFolders(const QUrl& folder, const std::optional<QUrl>& watchFolder)
{
    folderLine_->setFolder(folder);
    setWatchFolder(watchFolder);
    setWatchedFolderForNames(watchedForNames_);
}

QUrl ScreenshotLocationMismatch::folder() const
{
    return folderLine_->folder();
}

void ScreenshotLocationMismatch::setWatchedFolderForNames(const std::optional<QUrl>& watched)
{
    watchedForNames_ = watched;
    folderLine_->setNamedAgainst(watched);
    if (watchFolderLine_)
        watchFolderLine_->setNamedAgainst(folderLine_->folder());
}

void ScreenshotLocationMismatch::setHintShown(bool shown)
{
    hint_->setVisible(shown);
}

std::optional<QUrl> ScreenshotLocationMismatch::watchFolder() const
{
    if (!watchFolderLine_)
        return std::nullopt;
    return watchFolderLine_->folder();
}

void ScreenshotLocationMismatch::setWatchFolder(const std::optional<QUrl>& watchFolder)
{
    if (watchFolder && watchFolderLine_) {
        watchFolderLine_->setFolder(*watchFolder);
        saveButton_->setFolder(watchFolder);
        return;
    }
    if (!watchFolder) {
        // Later: the host may change the notice from inside one of its buttons' clicks.
        if (watchFolderRow_) {
            watchFolderRow_->hide();
            watchFolderRow_->deleteLater();
        }
        watchFolderRow_ = nullptr;
        watchFolderLine_ = nullptr;
        saveButton_ = nullptr;
        return;
    }
    watchFolderLine_ = new FolderLineLabel(loop_, *watchFolder, [](const QString& name) {
        //: Settings > Screenshots, in the folder mismatch notice: the folder Quillfern watches. %@ is its name.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern watches %@"), {name});
    });
    saveButton_ = new SaveScreenshotsHereButton(watchFolder, [this] {
        if (saveScreenshotsHere_)
            saveScreenshotsHere_();
    });
    watchFolderRow_ = noticeRow(watchFolderLine_, saveButton_);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, watchFolderRow_);
}

} // namespace quillfern
