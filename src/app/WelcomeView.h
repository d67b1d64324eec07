#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillfern {

class AppModel;

// The Welcome window's heading: the program's icon (when it has one), "Welcome to Quillfern" and the
// tagline, centred.
class WelcomeHeader final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeHeader(QWidget* parent = nullptr);
};

// One fact: a symbol in the secondary colour beside two lines of text (two lines' room always kept).
// A screen reader reads the row as one element.
class WelcomeFactRow final : public QWidget {
    Q_OBJECT
public:
    WelcomeFactRow(const QString& systemImage, const QString& text, QWidget* parent = nullptr);
};

// The tip about the floating thumbnail, on a rounded secondary background, with the button that opens
// the screenshot application where there is one.
class WelcomeThumbnailTip final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeThumbnailTip(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Not Now" (Escape) and "Quillfern Help" at the leading edge, "Choose Screenshot Folder…" (Return)
// at the trailing edge; the row stacks when it does not fit.
class WelcomeActions final : public QWidget {
    Q_OBJECT
public:
    WelcomeActions(std::function<void()> onChooseFolder, std::function<void()> onHelp, std::function<void()> onNotNow,
                   QWidget* parent = nullptr);

    QPushButton* chooseFolderButton() const { return chooseFolder_; }
    QPushButton* helpButton() const { return help_; }
    QPushButton* notNowButton() const { return notNow_; }

private:
    QPushButton* notNow_;
    QPushButton* help_;
    QPushButton* chooseFolder_;
};

// The Welcome window's content: heading, three facts, the tip and the actions. It closes its window
// after "Not Now", and after "Choose Screenshot Folder…" when the model has a watched folder then.
class WelcomeContent final : public QWidget {
    Q_OBJECT
public:
    // `dismiss` closes the window holding the content.
    WelcomeContent(AppModel& model, std::function<void()> dismiss, QWidget* parent = nullptr);

    // Runs the folder picker, then closes the window when a folder is watched.
    void chooseFolder();
    WelcomeActions* actions() const { return actions_; }

private:
    AppModel& model_;
    std::function<void()> dismiss_;
    WelcomeActions* actions_;
};

// The Welcome window, 520×504, the first-run window. Return and Enter run "Choose Screenshot
// Folder…", Escape "Not Now". Showing it marks nothing as seen.
class WelcomeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{520, 504};

    explicit WelcomeView(AppModel& model, QWidget* parent = nullptr);

    WelcomeContent* content() const { return content_; }

private:
    WelcomeContent* content_;
};

} // namespace quillfern
