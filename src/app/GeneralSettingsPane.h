#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quillfern {

class AppModel;
class ClearInboxRecordsButton;
class FirstThatFits;
class LoginItemStatusRow;
class PopupNamingPicker;
class SettingsForm;

// Settings > General: the menu bar item, opening at login, automatic update checks, what the popup's
// filename field starts with, and clearing the Inbox records. Every control shows a property of the
// model and changes it through the model; the pane keeps nothing but whether it asks to clear the
// records. It is drawn again on the turn after any change of the model. Main thread.
class GeneralSettingsPane final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsPane(AppModel& model, QWidget* parent = nullptr);

    SettingsForm* form() const { return form_; }
    QCheckBox* menuBarToggle() const { return menuBar_; }
    QCheckBox* loginToggle() const { return login_; }
    LoginItemStatusRow* loginStatusRow() const { return loginStatus_; }
    QCheckBox* updatesToggle() const { return updates_; }
    // The updates footer: what the checks do, or where a copy that never checks gets its updates.
    QLabel* updateChecksFooterLine() const { return checksFooterLine_; }
    QLabel* updatesFromInstallerFooterLine() const { return installedFooterLine_; }
    FirstThatFits* namingRow() const { return naming_; }
    // The picker of the row's form now shown.
    PopupNamingPicker* namingPicker() const;
    QLabel* suggestedNameFooterLine() const { return suggestedFooterLine_; }
    ClearInboxRecordsButton* clearButton() const { return clear_; }
    // The open "Clear Inbox Records?" dialog, if any.
    QMessageBox* clearDialog() const { return clearDialog_; }
    bool isConfirmingClearRecords() const;

    // Reads the model into every control now.
    void redraw();

private:
    void buildMenuBarSection();
    void buildLoginSection();
    void buildUpdatesSection();
    void buildNamingSection();
    void buildClearSection();
    void confirmClearRecords();

    QPointer<AppModel> model_;
    SettingsForm* form_;
    QCheckBox* menuBar_ = nullptr;
    QCheckBox* login_ = nullptr;
    LoginItemStatusRow* loginStatus_ = nullptr;
    QCheckBox* updates_ = nullptr;
    QLabel* checksFooterLine_ = nullptr;
    QLabel* installedFooterLine_ = nullptr;
    FirstThatFits* naming_ = nullptr;
    PopupNamingPicker* besidePicker_ = nullptr;
    PopupNamingPicker* abovePicker_ = nullptr;
    QLabel* suggestedFooterLine_ = nullptr;
    ClearInboxRecordsButton* clear_ = nullptr;
    QPointer<QMessageBox> clearDialog_;
};

} // namespace quillfern
