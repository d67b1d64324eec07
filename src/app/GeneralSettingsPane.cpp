#include "app/GeneralSettingsPane.h"

#include "app/ClearInboxRecordsButton.h"
#include "app/LoginItemStatusRow.h"
#include "app/PopupNamingPicker.h"
#include "app/SettingsActions.h"
#include "app/SettingsBinding.h"
#include "app/SettingsAlert.h"
#include "app/SettingsForm.h"
#include "model/AppModel.h"
#include "platform/FirstThatFits.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/Observable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace quillfern {

namespace {

constexpr int kNamingStackSpacing = 6;
constexpr int kNamingFooterSpacing = 4;

} // namespace

GeneralSettingsPane::GeneralSettingsPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , form_(SettingsBinding::formIn(this))
{
    assertMainThread();

    buildMenuBarSection();
    buildLoginSection();
    buildUpdatesSection();
    buildNamingSection();
    buildClearSection();

    RedrawCoalescer* coalescer = SettingsBinding::redrawOnChange(model, this, [this] { redraw(); });
    SettingsActions::observeSoftwareUpdates(this, [coalescer] { coalescer->noteChange(); });
    redraw();
}

void GeneralSettingsPane::buildMenuBarSection()
{
    SettingsForm::Section* section = form_->addSection();
    //: Settings > General toggle: whether the Quillfern item shows in the menu bar.
    menuBar_ = SettingsBinding::toggle(localized(QT_TRANSLATE_NOOP("Quillfern", "Show Quillfern in the menu bar")),
                                       *model_, &AppModel::setMenuBarEnabled);
    section->addRow(menuBar_);
    //: Footer under the menu bar toggle in Settings > General.
    section->setFooterText(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "When it’s hidden, open Quillfern from the Applications folder to see the Inbox and Settings.")));
}

void GeneralSettingsPane::buildLoginSection()
{
    SettingsForm::Section* section = form_->addSection();
    //: Settings > General toggle: whether Quillfern opens when the person logs in.
    login_ = new QCheckBox(localized(QT_TRANSLATE_NOOP("Quillfern", "Open Quillfern at login")));
    connect(login_, &QCheckBox::clicked, this, [this](bool checked) {
        if (!model_)
            return;
        SettingsActions::setLaunchAtLogin(*model_, checked);
        // The toggle shows the login item's status as the model read it afterwards, not the click.
        SettingsBinding::showChecked(login_, model_->launchesAtLogin());
    });
    section->addRow(login_);
    QPointer<AppModel> model = model_;
    loginStatus_ = new LoginItemStatusRow(model_->loginItemStatus(), [model] {
        if (model)
            model->dependencies().loginItems->openSystemSettings();
    });
    section->addRow(loginStatus_);
}

void GeneralSettingsPane::buildUpdatesSection()
{
    //: Settings > General section header.
    SettingsForm::Section* section = form_->addSection(localized(QT_TRANSLATE_NOOP("Quillfern", "Updates")));
    //: Settings > General toggle: whether Quillfern looks for newer versions by itself.
    updates_ = new QCheckBox(localized(QT_TRANSLATE_NOOP("Quillfern", "Automatically check for updates")));
    connect(updates_, &QCheckBox::clicked, this, [](bool checked) { SettingsActions::setChecksForUpdatesAutomatically(checked); });
    section->addRow(updates_);
    // One of two lines shows: what the checks do, or, in a copy that never checks, where its updates
    // come from instead.
    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    //: Footer under the automatic update toggle in Settings > General.
    checksFooterLine_ = SettingsForm::footerLabel(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Quillfern checks once a day and always asks before it downloads or installs anything. You can "
                     "check any time with Check for Updates… in the Quillfern menu.")));
    //: Footer under the automatic update toggle in Settings > General, in a copy of Quillfern that does not look for updates itself (such as one installed from a distribution’s packages).
    installedFooterLine_ = SettingsForm::footerLabel(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "This copy of Quillfern doesn’t look for updates itself. Updates come from where you installed "
                     "it, such as your system’s software manager.")));
    footerLayout->addWidget(checksFooterLine_);
    footerLayout->addWidget(installedFooterLine_);
    section->setFooter(footer);
}

void GeneralSettingsPane::buildNamingSection()
{
    //: Settings > General section header.
    SettingsForm::Section* section = form_->addSection(localized(QT_TRANSLATE_NOOP("Quillfern", "Naming")));
    const auto choose = [this](ScreenshotNaming naming) {
        if (model_)
            model_->setScreenshotNaming(naming);
    };
    naming_ = new FirstThatFits;

    // The label beside the menu while both fit the row, else above it; each form has its own menu,
    // both showing the model's choice.
    const auto addForm = [this, &choose](QBoxLayout* layout) {
        auto* form = new QWidget;
        form->setLayout(layout);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(PopupNamingPicker::labelText());
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(layout->direction() == QBoxLayout::TopToBottom);
        auto* picker = new PopupNamingPicker(choose);
        label->setBuddy(picker);
        layout->addWidget(label);
        layout->addWidget(picker, 0, Qt::AlignLeading);
        naming_->addAlternative(form);
        return picker;
    };
    auto* beside = new QHBoxLayout;
    beside->setSpacing(12);
    besidePicker_ = addForm(beside);
    beside->insertStretch(1, 1);
    auto* above = new QVBoxLayout;
    above->setSpacing(kNamingStackSpacing);
    abovePicker_ = addForm(above);
    section->addRow(naming_);

    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(kNamingFooterSpacing);
    //: Footer of the Naming section in Settings > General.
    footerLayout->addWidget(SettingsForm::footerLabel(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "This is the name the popup’s filename field starts with. You can change it there before "
                     "choosing Keep or Temporary."))));
    //: Second footer line of the Naming section in Settings > General, shown while new screenshots keep the suggested filename.
    suggestedFooterLine_ = SettingsForm::footerLabel(
        localized(QT_TRANSLATE_NOOP("Quillfern", "If no suggested name is ready, the macOS filename is used.")));
    footerLayout->addWidget(suggestedFooterLine_);
    section->setFooter(footer);
}

void GeneralSettingsPane::buildClearSection()
{
    SettingsForm::Section* section = form_->addSection();
    clear_ = new ClearInboxRecordsButton([this] { confirmClearRecords(); });
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(clear_, 0, Qt::AlignLeading);
    rowLayout->addStretch(1);
    section->addRow(row);
    //: Footer under Clear Inbox Records… in Settings > General.
    section->setFooterText(localized(
        QT_TRANSLATE_NOOP("Quillfern", "Removes every screenshot from the Inbox. The files stay where they are.")));
}

void GeneralSettingsPane::confirmClearRecords()
{
    if (isConfirmingClearRecords())
        return;
    SettingsAlert::Confirmation confirmation;
    confirmation.objectName = QStringLiteral("clearInboxRecordsDialog");
    //: Title of the confirmation after Clear Inbox Records… in Settings > General.
    confirmation.title = localized(QT_TRANSLATE_NOOP("Quillfern", "Clear Inbox Records?"));
    //: Message of the Clear Inbox Records? confirmation in Settings > General.
    confirmation.message = localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Quillfern forgets every screenshot in the Inbox, with its description and deletion timer. The "
                     "files stay where they are, and Temporary screenshots won’t be moved to Trash."));
    //: Destructive button of the Clear Inbox Records? confirmation in Settings > General.
    confirmation.confirmTitle = localized(QT_TRANSLATE_NOOP("Quillfern", "Clear Records"));
    confirmation.destructive = true;
    clearDialog_ = SettingsAlert::confirm(this, confirmation, [model = model_] {
        if (model)
            SettingsActions::clearRecords(*model);
    });
}

bool GeneralSettingsPane::isConfirmingClearRecords() const
{
    return clearDialog_ && clearDialog_->isVisible();
}

PopupNamingPicker* GeneralSettingsPane::namingPicker() const
{
    return naming_->currentIndex() == 1 ? abovePicker_ : besidePicker_;
}

void GeneralSettingsPane::redraw()
{
    assertMainThread();
    if (!model_)
        return;
    const AppModel& model = *model_;
    SettingsBinding::showChecked(menuBar_, model.menuBarEnabled());
    SettingsBinding::showChecked(login_, model.launchesAtLogin());
    loginStatus_->setStatus(model.loginItemStatus());
    // Nothing to turn on where no check can ever run; a check under way changes nothing here.
    const bool updatesAvailable = SettingsActions::updatesAreAvailable();
    SettingsBinding::showChecked(updates_, updatesAvailable && SettingsActions::checksForUpdatesAutomatically());
    updates_->setEnabled(updatesAvailable);
    SettingsForm::setRowShown(checksFooterLine_, updatesAvailable);
    SettingsForm::setRowShown(installedFooterLine_, !updatesAvailable);
    besidePicker_->setSelection(model.screenshotNaming());
    abovePicker_->setSelection(model.screenshotNaming());
    SettingsForm::setRowShown(suggestedFooterLine_, model.screenshotNaming() == ScreenshotNaming::suggested);
    clear_->setEnabled(!model.items().empty());
}

} // namespace quillfern
