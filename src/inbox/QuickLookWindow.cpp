/*
 * Shows one screenshot in a window of its own through a ScreenshotThumbnail. setURL retitles the
 * window and hands the thumbnail new inputs, and every close, by key or otherwise, ends in
 * onClose.
 */
#include "inbox/QuickLookWindow.h"
#include "inbox/LiteralText.h"

#include "imaging/ScreenshotThumbnail.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillfern {

QuickLookWindow::QuickLookWindow(BackgroundRunner& runner, std::function<bool(const QUrl&)> isDataless,
                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , onClose_(std::move(onClose))
{
    setObjectName(QStringLiteral("quickLook"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    thumbnail_ = new ScreenshotThumbnail(runner, std::move(isDataless), this);
    column->addWidget(thumbnail_);
    resize(800, 560);
}

void QuickLookWindow::setURL(const QUrl& url)
{
    url_ = url;
    // The file name goes through literalText, so line breaks and direction controls show as marks
    // instead of reshaping the title.
    setWindowTitle(literalText(url.fileName()));
    ScreenshotThumbnail::Inputs inputs;
    inputs.url = url;
    inputs.maxPointSize = 2400;
    inputs.accessibilityLabel = literalText(url.fileName());
    thumbnail_->setInputs(inputs);
}

void QuickLookWindow::keyPressEvent(QKeyEvent* event)
{
    // Only an unmodified Space or Escape closes the window; every other key goes to QWidget.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickLookWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (onClose_)
        onClose_();
}

} // namespace quillfern
