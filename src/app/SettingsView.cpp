#include "app/SettingsView.h"

#include "app/GeneralSettingsPane.h"
#include "app/IntelligenceSettingsPane.h"
#include "app/KeyboardSettingsPane.h"
#include "app/PopupSettingsPane.h"
#include "app/ScreenshotsSettingsPane.h"
#include "app/SettingsAlert.h"
#include "model/AppModel.h"
#include "platform/FocusedButton.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/Observable.h"
#include "platform/SymbolIcon.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillfern {

namespace {

constexpr SettingsView::Tab kTabs[] = {SettingsView::Tab::general, SettingsView::Tab::screenshots,
                                       SettingsView::Tab::popup, SettingsView::Tab::keyboard,
                                       SettingsView::Tab::intelligence};

// A tab's page: its pane, asking for the pane's size while its tab is chosen and for none
// otherwise, so that the tabs, and the window, are as tall as the chosen pane alone.
class PaneHolder final : public QWidget {
public:
    explicit PaneHolder(QWidget* pane)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane, 0, Qt::AlignHCenter | Qt::AlignTop);
    }

    void setChosen(bool chosen)
    {
        if (chosen_ == chosen)
            return;
        chosen_ = chosen;
        updateGeometry();
    }

    QSize sizeHint() const override { return chosen_ ? layout()->totalSizeHint() : QSize(0, 0); }
    QSize minimumSizeHint() const override { return chosen_ ? layout()->totalMinimumSize() : QSize(0, 0); }
    // A pane has one width, and its height at that width is its size hint.
    bool hasHeightForWidth() const override { return false; }

private:
    bool chosen_ = false;
};

} // namespace

SettingsView::SettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , coalescer_(new RedrawCoalescer(*model.runtime().loop, [this] { redraw(); }, this))
    , writeFailureLine_(new QLabel(this))
    , tabs_(new QTabWidget(this))
    , general_(new GeneralSettingsPane(model))
    , screenshots_(new ScreenshotsSettingsPane(model))
    , popup_(new PopupSettingsPane(model))
    , keyboard_(new KeyboardSettingsPane(model))
    , intelligence_(new IntelligenceSettingsPane(model))
{
    assertMainThread();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Above the tabs, so it is seen whichever pane is chosen.
    writeFailureLine_->setObjectName(QStringLiteral("preferencesWriteFailure"));
    writeFailureLine_->setTextFormat(Qt::PlainText);
    writeFailureLine_->setWordWrap(true);
    writeFailureLine_->setContentsMargins(12, 8, 12, 8);
    writeFailureLine_->setVisible(false);
    layout->addWidget(writeFailureLine_);
    layout->addWidget(tabs_);
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(false);
    QWidget* panes[] = {general_, screenshots_, popup_, keyboard_, intelligence_};
    for (std::size_t index = 0; index < std::size(kTabs); ++index)
        tabs_->addTab(new PaneHolder(panes[index]), SymbolIcon(symbol(kTabs[index])).icon(tabs_, QPalette::WindowText),
                      title(kTabs[index]));
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsView::tabChanged);
    tabs_->installEventFilter(this);
    tabChanged(tabs_->currentIndex());
    showWriteFailure();
    coalescer_->observe(&model);
    // Return and Enter press the focused button (Choose…, Clear Inbox Records…, a help link), as
    // Space does: the window has no default button, and its alerts are dialogs with their own rule.
    // The shortcut recorder, while it records, takes every key before its button sees one.
    defaultFollowsFocus(this, {});
}

SettingsView* SettingsView::host(QWidget* frame, AppModel& model)
{
    auto* view = new SettingsView(model, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The window takes the chosen pane's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return view;
}

QString SettingsView::windowTitle() const
{
    // The pane alone would be all a task bar or window switcher shows of the window.
    //: Title of the Settings window. %@ is the title of the chosen tab, such as General. Quillfern is the app name: don’t translate it.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "%@ — Quillfern Settings"), {title()});
}

QString SettingsView::title(Tab tab)
{
    switch (tab) {
    case Tab::general:
        //: Title of the first Settings tab, and of the window while it is chosen.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "General"));
    case Tab::screenshots:
        //: Title of the Settings tab about the screenshot folder.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshots"));
    case Tab::popup:
        //: Title of the Settings tab about the capture popup.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Popup"));
    case Tab::keyboard:
        //: Title of the Settings tab about the review shortcut.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Keyboard"));
    case Tab::intelligence:
        //: Title of the Settings tab about screenshot descriptions.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Intelligence"));
    }
    return {};
}

QString SettingsView::symbol(Tab tab)
{
    switch (tab) {
    case Tab::general:
        return QStringLiteral("gearshape");
    case Tab::screenshots:
        return QStringLiteral("camera.viewfinder");
    case Tab::popup:
        return QStringLiteral("text.below.photo");
    case Tab::keyboard:
        return QStringLiteral("keyboard");
    case Tab::intelligence:
        return QStringLiteral("analysis-sparkles");
    }
    return {};
}

SettingsView::Tab SettingsView::currentTab() const
{
    const int index = tabs_->currentIndex();
    return index >= 0 && index < int(std::size(kTabs)) ? kTabs[index] : Tab::general;
}

void SettingsView::setCurrentTab(Tab tab)
{
    for (std::size_t index = 0; index < std::size(kTabs); ++index) {
        if (kTabs[index] == tab)
            tabs_->setCurrentIndex(int(index));
    }
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabs_ && event->type() == QEvent::Show)
        tabsShown(!event->spontaneous());
    return QWidget::eventFilter(watched, event);
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // An alert left over a closed window would outlive what it speaks of; closing it is dismissing it.
    if (!event->spontaneous() && errorAlert_)
        errorAlert_->close();
}

void SettingsView::tabsShown(bool opening)
{
    assertMainThread();
    // A window opened anew starts at General; one brought back from the taskbar keeps its tab.
    if (opening)
        tabs_->setCurrentIndex(0);
    window()->setWindowTitle(windowTitle());
    if (!model_)
        return;
    model_->refreshLoginItemStatus();
    model_->refreshIntelligenceAvailability();
    model_->refreshMacOSScreenshotFolder();
    showError();
}

void SettingsView::tabChanged(int index)
{
    for (int page = 0; page < tabs_->count(); ++page)
        static_cast<PaneHolder*>(tabs_->widget(page))->setChosen(page == index);
    if (isVisible())
        window()->setWindowTitle(windowTitle());
    emit titleChanged(title());
}

void SettingsView::redraw()
{
    showWriteFailure();
    showError();
}

QString SettingsView::writeFailureText(const QString& reason)
{
    //: A line at the top of the Settings window when the settings file can’t be written, for instance when its folder belongs to another user. %1 is the system’s reason and the file.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Settings can’t be saved, so changes are lost when Quillfern quits: %1")).arg(reason);
}

void SettingsView::showWriteFailure()
{
    const std::optional<QString> failure = model_ ? model_->preferencesWriteFailure() : std::nullopt;
    // The reason comes from the system and names a path: shown as it is.
    const QString text = failure ? writeFailureText(*failure) : QString();
    if (writeFailureLine_->text() != text)
        writeFailureLine_->setText(text);
    writeFailureLine_->setVisible(failure.has_value());
}

void SettingsView::showError()
{
    assertMainThread();
    // Shown only with the window; an error set while it is closed waits for it.
    if (!model_ || !isVisible())
        return;
    const std::optional<ScopedError>& error = model_->settingsError();
    if (!error) {
        closeErrorAlert();
        return;
    }
    if (errorAlert_ && shownError_ == *error)
        return;
    shownError_ = *error;
    // The model's texts, shown as they are.
    if (errorAlert_) {
        SettingsAlert::setTexts(errorAlert_, error->title, error->message);
        return;
    }
    QMessageBox* alert = SettingsAlert::make(this, QStringLiteral("settingsErrorAlert"), QMessageBox::Warning,
                                             error->title, error->message);
    //: The only button of an error alert in the Settings window.
    alert->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "OK")), QMessageBox::AcceptRole);
    connect(alert, &QDialog::finished, this, [this] {
        // Gone for good: a newer error gets an alert of its own.
        errorAlert_ = nullptr;
        shownError_.reset();
        // Dismissed in any way by the person: the error has been seen.
        if (!closingForModel_ && model_)
            model_->setSettingsError(std::nullopt);
    });
    errorAlert_ = alert;
    alert->open();
}

void SettingsView::closeErrorAlert()
{
    if (!errorAlert_)
        return;
    closingForModel_ = true;
    errorAlert_->close();
    closingForModel_ = false;
}

} // namespace quillfern
