#include "app/GeneralSettingsPane.h"

#include "app/ClearInboxRecordsButton.h"
#include "app/LoginItemStatusRow.h"
#include "app/PopupNamingPicker.h"
#include "app/SettingsActions.h"
#include "app/SettingsAlert.h"
#include "app/SettingsForm.h"
#include "model/AppModel.h"
#include "platform/FirstThatFits.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/Observable.h"
#include "popup/MoveToTrashButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quillfern {

namespace {

constexpr int kNamingStackSpacing = 6;
constexpr int kNamingFooterSpacing = 4;

void showChecked(QCheckBox* toggle, bool checked)
{
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(checked);
}

} // namespace

GeneralSettingsPane::GeneralSettingsPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , coalescer_(new RedrawCoalescer(*model.runtime().loop, [this] { redraw(); }, this))
    , form_(new SettingsForm(this))
{
    assertMainThread();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    buildMenuBarSection();
    buildLoginSection();
    buildUpdatesSection();
    buildNamingSection();
    buildClearSection();

    coalescer_->observe(&model);
    SettingsActions::observeSoftwareUpdates(this, [coalescer = coalescer_] { coalescer->noteChange(); });
    redraw();
}

void GeneralSettingsPane::buildMenuBarSection()
{
    SettingsForm::Section* section = form_->addSection();
    //: Settings > General toggle: whether the Quillfern item shows in the menu bar.
    menuBar_ = new QCheckBox(localized(QT_TRANSLATE_NOOP("Quillfern", "Show Quillfern in the menu bar")));
    connect(menuBar_, &QCheckBox::clicked, this, [this](bool checked) {
        if (model_)
            model_->setMenuBarEnabled(checked);
    });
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
        showChecked(login_, model_->launchesAtLogin());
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
    //: Footer under the automatic update toggle in Settings > General.
    section->setFooterText(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Quillfern checks once a day and always asks before it downloads or installs anything. You can "
                     "check any time with Check for Updates… in the Quillfern menu.")));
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

    // The label beside the menu while both fit the row, else above it.
    auto* beside = new QWidget;
    auto* besideLayout = new QHBoxLayout(beside);
    besideLayout->setContentsMargins(0, 0, 0, 0);
    auto* besideLabel = new QLabel(PopupNamingPicker::labelText());
    besideLabel->setTextFormat(Qt::PlainText);
    besidePicker_ = new PopupNamingPicker(choose);
    besideLabel->setBuddy(besidePicker_);
    besideLayout->addWidget(besideLabel);
    besideLayout->addStretch(1);
    besideLayout->addWidget(besidePicker_);
    naming_->addAlternative(beside);

    auto* above = new QWidget;
    auto* aboveLayout = new QVBoxLayout(above);
    aboveLayout->setContentsMargins(0, 0, 0, 0);
    aboveLayout->setSpacing(kNamingStackSpacing);
    auto* aboveLabel = new QLabel(PopupNamingPicker::labelText());
    aboveLabel->setTextFormat(Qt::PlainText);
    aboveLabel->setWordWrap(true);
    abovePicker_ = new PopupNamingPicker(choose);
    aboveLabel->setBuddy(abovePicker_);
    aboveLayout->addWidget(aboveLabel);
    aboveLayout->addWidget(abovePicker_, 0, Qt::AlignLeading);
    naming_->addAlternative(above);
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
    QMessageBox* dialog = SettingsAlert::make(
        this, QStringLiteral("clearInboxRecordsDialog"), QMessageBox::Warning,
        //: Title of the confirmation after Clear Inbox Records… in Settings > General.
        localized(QT_TRANSLATE_NOOP("Quillfern", "Clear Inbox Records?")),
        //: Message of the Clear Inbox Records? confirmation in Settings > General.
        localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern forgets every screenshot in the Inbox, with its description "
                                                 "and deletion timer. The files stay where they are, and Temporary "
                                                 "screenshots won’t be moved to Trash.")));
    //: Destructive button of the Clear Inbox Records? confirmation in Settings > General.
    QPushButton* clear = dialog->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Clear Records")),
                                           QMessageBox::DestructiveRole);
    QPalette red = clear->palette();
    red.setColor(QPalette::ButtonText, resolvedColor(destructiveRed, red));
    clear->setPalette(red);
    // Return and Enter never clear the records: they take the default, Cancel.
    clear->setAutoDefault(false);
    QPushButton* cancel = dialog->addButton(QMessageBox::Cancel);
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
        if (button == clear && model_)
            SettingsActions::clearRecords(*model_);
    });
    clearDialog_ = dialog;
    dialog->open();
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
    showChecked(menuBar_, model.menuBarEnabled());
    showChecked(login_, model.launchesAtLogin());
    loginStatus_->setStatus(model.loginItemStatus());
    showChecked(updates_, SettingsActions::checksForUpdatesAutomatically());
    besidePicker_->setSelection(model.screenshotNaming());
    abovePicker_->setSelection(model.screenshotNaming());
    SettingsForm::setRowShown(suggestedFooterLine_, model.screenshotNaming() == ScreenshotNaming::suggested);
    clear_->setEnabled(!model.items().empty());
}

} // namespace quillfern
