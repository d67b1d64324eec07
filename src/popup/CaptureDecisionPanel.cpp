/*
 * Builds the popup's floating window and turns its native window's events into two signals. A Show
 * arms awaitsMap_ and filters the native window's events; the first exposure after that clears the
 * flag and emits mapped, so each show yields at most one mapped. Focus acceptance lives on the
 * native window's flag, which setAcceptsFocus writes and acceptsFocus reads. Each resize stretches
 * the hosting view over the whole window.
 */
#include "popup/CaptureDecisionPanel.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "popup/CapturePromptHostingView.h"
#include "popup/PromptAccessibility.h"

#include <QEvent>
#include <QWindow>

namespace quillfern {

CaptureDecisionPanel::CaptureDecisionPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , hostingView_(new CapturePromptHostingView(this))
{
    assertMainThread();
    setObjectName(QStringLiteral("captureDecisionPanel"));
    // Together with Qt::WindowDoesNotAcceptFocus, this keeps showing the window from taking
    // keyboard focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    //: Name of the popup's window, for window lists and screen readers.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot Decision"));
    setWindowTitle(title);
    setAccessibleName(title);
    PromptAccessibility::setRole(this, QAccessible::Dialog);
    // A starting size of 488 by 320; the window's real frame is set from outside.
    setGeometry(0, 0, 488, 320);
}

void CaptureDecisionPanel::setAcceptsFocus(bool accepts)
{
    // Before the first show there may be no native window, and the call then changes nothing.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

bool CaptureDecisionPanel::acceptsFocus() const
{
    const QWindow* window = windowHandle();
    // With no native window yet, the panel reads as not accepting focus.
    return window && !window->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

bool CaptureDecisionPanel::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        awaitsMap_ = true;
        // The native window exists once shown; Qt keeps one filter however often it is installed.
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
    }
    const bool handled = QWidget::event(event);
    // deactivated is emitted only after the base class has handled the deactivation.
    if (event->type() == QEvent::WindowDeactivate)
        emit deactivated();
    return handled;
}

bool CaptureDecisionPanel::eventFilter(QObject* watched, QEvent* event)
{
    // An expose that reports the window as not exposed does not count, so mapped waits for one
    // that really shows it.
    if (event->type() == QEvent::Expose && awaitsMap_ && watched == windowHandle() && windowHandle()->isExposed()) {
        awaitsMap_ = false;
        emit mapped();
    }
    return QWidget::eventFilter(watched, event);
}

void CaptureDecisionPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    hostingView_->setGeometry(rect());
}

} // namespace quillfern
