#include "app/ScreenshotsSettingsPane.h"

#include "app/FolderNameLabel.h"
#include "app/ScreenshotLocationRow.h"
#include "app/SettingsActions.h"
#include "app/SettingsBinding.h"
#include "app/SettingsAlert.h"
#include "app/SettingsFolderDisplay.h"
#include "app/SettingsForm.h"
#include "app/WatcherStatusLabel.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace quillfern {

namespace {

constexpr int kFolderRowSpacing = 8;

} // namespace

ScreenshotsSettingsPane::ScreenshotsSettingsPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , form_(SettingsBinding::formIn(this))
{
    assertMainThread();

    buildFolderSection();
    buildDetectionSection();
    buildTrashSection();
    buildFloatingThumbnailSection();

    SettingsBinding::redrawOnChange(model, this, [this] { redraw(); });
    redraw();
}

void ScreenshotsSettingsPane::buildFolderSection()
{
    //: Settings > Screenshots section header.
    SettingsForm::Section* section = form_->addSection(localized(QT_TRANSLATE_NOOP("Quillfern", "Folder")));
    MainLoop& loop = *model_->runtime().loop;

    auto* value = new QWidget;
    auto* valueLayout = new QHBoxLayout(value);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->setSpacing(kFolderRowSpacing);
    folderLabel_ = new FolderNameLabel(loop, model_->watchFolderURL());
    valueLayout->addWidget(folderLabel_, 1);
    //: Button in Settings > Screenshots that opens the folder picker for the screenshot folder.
    choose_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Choose…")));
    choose_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    //: Tooltip of Choose… in Settings > Screenshots.
    choose_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Choose the folder where macOS saves screenshots")));
    //: What a screen reader says for Choose… in Settings > Screenshots.
    choose_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Choose Screenshot Folder")));
    connect(choose_, &QPushButton::clicked, this, [this] {
        if (model_)
            SettingsActions::chooseWatchFolder(*model_, std::nullopt);
    });
    valueLayout->addWidget(choose_);
    //: Settings > Screenshots row label before the watched folder's name.
    auto* folderRowLabel = new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot folder")));
    section->addRow(SettingsForm::labelledRow(folderRowLabel, value));

    status_ = new WatcherStatusLabel(model_->watcherStatus(), WatcherStatusLabel::Kind::notChosen);
    //: Settings > Screenshots row label before the folder watcher's state.
    section->addRow(SettingsForm::labelledRow(new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Status"))), status_));

    ScreenshotLocationRow::Actions actions;
    actions.useMacOSFolder = [this](const QUrl& folder) {
        if (model_)
            SettingsActions::chooseWatchFolder(*model_, folder);
    };
    actions.saveScreenshotsHere = [this] { confirmLocationChange(); };
    actions.undoChange = [this] {
        if (model_)
            SettingsActions::undoScreenshotLocationChange(*model_);
    };
    actions.dismissChange = [this] {
        if (model_)
            model_->setLastScreenshotLocationChange(std::nullopt);
    };
    locationRow_ = new ScreenshotLocationRow(loop, std::move(actions));
    section->addRow(locationRow_);
    //: Footer of the Folder section in Settings > Screenshots.
    section->setFooterText(localized(QT_TRANSLATE_NOOP("Quillfern", "Use the same folder that the macOS Screenshot app saves to.")));
}

void ScreenshotsSettingsPane::buildDetectionSection()
{
    SettingsForm::Section* section = form_->addSection();
    //: Settings > Screenshots toggle: also treat new images that aren't screenshots as screenshots.
    nonCaptureImages_ = SettingsBinding::toggle(localized(QT_TRANSLATE_NOOP("Quillfern", "Also detect images from other apps")), *model_, &AppModel::setIncludesNonCaptureImages);
    section->addRow(nonCaptureImages_);
    //: Footer under "Also detect images from other apps" in Settings > Screenshots.
    section->setFooterText(localized(
        QT_TRANSLATE_NOOP("Quillfern", "Includes other new images saved to this folder, such as downloads or exports.")));
}

void ScreenshotsSettingsPane::buildTrashSection()
{
    //: Settings > Screenshots section header.
    SettingsForm::Section* section = form_->addSection(localized(QT_TRANSLATE_NOOP("Quillfern", "Trash")));
    //: Settings > Screenshots toggle: whether menus offer Delete Immediately….
    deleteCommand_ = SettingsBinding::toggle(localized(QT_TRANSLATE_NOOP("Quillfern", "Show Delete Immediately in menus")), *model_, &AppModel::setShowsDeleteImmediately);
    //: Settings > Screenshots toggle: Move to Trash deletes the file instead.
    deletesChosen_ = SettingsBinding::toggle(localized(QT_TRANSLATE_NOOP("Quillfern", "Move to Trash deletes instead")), *model_, &AppModel::setDeletesChosenImmediately);
    //: Settings > Screenshots toggle: expired Temporary screenshots are deleted rather than moved to the Trash.
    deletesExpired_ = SettingsBinding::toggle(
        localized(QT_TRANSLATE_NOOP("Quillfern", "Delete Temporary screenshots when their time is up")), *model_, &AppModel::setDeletesExpiredImmediately);
    section->addRow(deleteCommand_);
    section->addRow(deletesChosen_);
    section->addRow(deletesExpired_);
    //: Footer of the Trash section in Settings > Screenshots.
    section->setFooterText(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Quillfern moves screenshots to the Trash, where Finder’s Put Back brings them back. Each of these "
                     "skips it for one kind of deletion, and a screenshot that is deleted can’t be recovered. Delete "
                     "Immediately and Move to Trash ask first. A Temporary screenshot’s time running out doesn’t.")));
}

void ScreenshotsSettingsPane::buildFloatingThumbnailSection()
{
    //: Settings > Screenshots section header: the screenshot tool's own preview after each capture.
    SettingsForm::Section* section = form_->addSection(localized(QT_TRANSLATE_NOOP("Quillfern", "Floating Thumbnail")));
    floatingThumbnail_ = section;
    if (QWidget* row = SettingsActions::screenshotOptionsRow(section))
        section->addRow(row);
    //: Footer of the Floating Thumbnail section in Settings > Screenshots.
    section->setFooterText(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "macOS shows a floating thumbnail after each capture. Quillfern’s popup appears sooner with it "
                     "turned off. Turn it off in Screenshot (⇧⌘5) › Options. Quillfern doesn’t change the floating "
                     "thumbnail setting for you.")));
}

void ScreenshotsSettingsPane::confirmLocationChange()
{
    if (isConfirmingLocationChange() || !model_)
        return;
    const std::optional<QUrl>& folder = model_->watchFolderURL();
    const QString name = folder ? SettingsFolderDisplay::shownLiterally(SettingsFolderDisplay::displayName(*folder)) : QString();
    SettingsAlert::Confirmation confirmation;
    confirmation.objectName = QStringLiteral("screenshotLocationAlert");
    //: Title of the confirmation before Quillfern changes where the screenshot tool saves. %@ is the watched folder's name.
    confirmation.title = localized(QT_TRANSLATE_NOOP("Quillfern", "Save Screenshots to “%@”?"), {name});
    //: Message of the confirmation before Quillfern changes where the screenshot tool saves.
    confirmation.message = localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Every screenshot taken on this Mac will be saved there from now on, in every app, not only in "
                     "Quillfern. You can change it back in Screenshot (⇧⌘5) › Options, or here in Quillfern."));
    //: Button of the confirmation before Quillfern changes where the screenshot tool saves.
    confirmation.confirmTitle = localized(QT_TRANSLATE_NOOP("Quillfern", "Save Screenshots Here"));
    locationAlert_ = SettingsAlert::confirm(this, confirmation, [model = model_] {
        if (model)
            SettingsActions::pointMacOSAtWatchFolder(*model);
    });
}

bool ScreenshotsSettingsPane::isConfirmingLocationChange() const
{
    return locationAlert_ && locationAlert_->isVisible();
}

void ScreenshotsSettingsPane::redraw()
{
    assertMainThread();
    if (!model_)
        return;
    const AppModel& model = *model_;
    folderLabel_->setUrl(model.watchFolderURL());
    status_->setStatus(model.watcherStatus(), WatcherStatusLabel::kindFor(model.watchFolderURL().has_value(),
                                                                          model.watcherStatus(), model.isWatching()));
    ScreenshotLocationRow::Inputs inputs;
    inputs.match = SettingsActions::screenshotFolderMatch(model);
    inputs.watchFolder = model.watchFolderURL();
    inputs.canPointMacOSHere = SettingsActions::canPointMacOSAtWatchFolder(model);
    inputs.recentChange = model.lastScreenshotLocationChange();
    inputs.toolHasLocationSetting = model.screenshotToolHasLocationSetting();
    locationRow_->setInputs(inputs);
    SettingsBinding::showChecked(nonCaptureImages_, model.includesNonCaptureImages());
    SettingsBinding::showChecked(deleteCommand_, model.showsDeleteImmediately());
    SettingsBinding::showChecked(deletesChosen_, model.deletesChosenImmediately());
    SettingsBinding::showChecked(deletesExpired_, model.deletesExpiredImmediately());
}

} // namespace quillfern
