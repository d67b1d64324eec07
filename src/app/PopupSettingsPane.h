#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace quillfern {

class AppModel;
class SettingsForm;
class SettingsSecondsSpinBox;

// Settings > Popup: whether the popup shows the screenshot, and whether it closes by itself and
// after how many seconds. The seconds row is there only while the popup closes by itself; its label
// names the field for a screen reader. Every value is the model's, drawn again on the turn after it
// changes; the model clamps the seconds. Main thread.
class PopupSettingsPane final : public QWidget {
    Q_OBJECT
public:
    explicit PopupSettingsPane(AppModel& model, QWidget* parent = nullptr);

    SettingsForm* form() const { return form_; }
    QCheckBox* thumbnailToggle() const { return thumbnail_; }
    QCheckBox* autoDismissToggle() const { return autoDismiss_; }
    QWidget* timeoutRow() const { return timeoutRow_; }
    QLabel* timeoutLabel() const { return timeoutLabel_; }
    SettingsSecondsSpinBox* secondsField() const { return seconds_; }

    void redraw();

private:
    QPointer<AppModel> model_;
    SettingsForm* form_;
    QCheckBox* thumbnail_;
    QCheckBox* autoDismiss_;
    QWidget* timeoutRow_;
    QLabel* timeoutLabel_;
    SettingsSecondsSpinBox* seconds_;
};

} // namespace quillfern
