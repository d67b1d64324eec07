#pragma once

#include "model/ScopedError.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QTabWidget;

namespace quillfern {

class AppModel;
class GeneralSettingsPane;
class IntelligenceSettingsPane;
class KeyboardSettingsPane;
class PopupSettingsPane;
class RedrawCoalescer;
class ScreenshotsSettingsPane;

// The content of the Settings window: tabs for the five panes (General, Screenshots, Popup,
// Keyboard, Intelligence).
// - General is chosen each time the window opens; the window's title is the chosen tab's title.
// - Each time the tabs come on screen, the model reads the login item's status, the language
//   model's availability and the screenshot tool's folder again, in that order.
// - The model's Settings error shows as a window-modal alert (plain text, OK) while the window is
//   shown, also when the window opens with one set; a newer error replaces its texts, and closing
//   it clears the error.
// - While the preference file can't be written, a line above the tabs says so, with the reason.
// - The window is as tall as the chosen pane and cannot be resized.
// The window itself is the host's: host() puts the view in a frame. Main thread.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { general, screenshots, popup, keyboard, intelligence };

    explicit SettingsView(AppModel& model, QWidget* parent = nullptr);

    // Puts a new view into `frame` as its only content and makes the frame take the view's size,
    // which follows the chosen pane. Returns the view.
    static SettingsView* host(QWidget* frame, AppModel& model);

    static QString title(Tab tab);
    static QString symbol(Tab tab);

    QTabWidget* tabs() const { return tabs_; }
    Tab currentTab() const;
    void setCurrentTab(Tab tab);
    QString title() const { return title(currentTab()); }
    // The window's title: the chosen pane's, then the program's Settings.
    QString windowTitle() const;

    GeneralSettingsPane* generalPane() const { return general_; }
    ScreenshotsSettingsPane* screenshotsPane() const { return screenshots_; }
    PopupSettingsPane* popupPane() const { return popup_; }
    KeyboardSettingsPane* keyboardPane() const { return keyboard_; }
    IntelligenceSettingsPane* intelligencePane() const { return intelligence_; }
    // The error alert while it is open.
    QMessageBox* errorAlert() const { return errorAlert_; }
    // The line above the tabs that says the settings can't be written, and why; hidden while they can.
    QLabel* writeFailureLine() const { return writeFailureLine_; }
    static QString writeFailureText(const QString& reason);

signals:
    void titleChanged(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tabsShown(bool opening);
    void tabChanged(int index);
    void redraw();
    void showWriteFailure();
    void showError();
    void closeErrorAlert();

    QPointer<AppModel> model_;
    RedrawCoalescer* coalescer_;
    QLabel* writeFailureLine_;
    QTabWidget* tabs_;
    GeneralSettingsPane* general_;
    ScreenshotsSettingsPane* screenshots_;
    PopupSettingsPane* popup_;
    KeyboardSettingsPane* keyboard_;
    IntelligenceSettingsPane* intelligence_;
    QPointer<QMessageBox> errorAlert_;
    // The error the alert shows.
    std::optional<ScopedError> shownError_;
    // The alert is being closed because the error went away, not by the person.
    bool closingForModel_ = false;
};

} // namespace quillfern
