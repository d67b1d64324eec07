/*
 * Shows one folder's name and icon, which come from a SettingsFolderDisplay child. Each changed
 * signal from the display runs redraw. showEvent tells the display the label is shown. Redraw has
 * two cases: with no folder, it shows a secondary placeholder and clears the icon, symbol, tooltip
 * and description. With a folder, it shows the literal name and icon and the full path.
 */
#include "app/FolderNameLabel.h"

#include "app/SettingsFolderDisplay.h"
#include "app/SettingsLabel.h"
#include "platform/Localization.h"

#include <QVBoxLayout>

namespace quillfern {

FolderNameLabel::FolderNameLabel(MainLoop& loop, const std::optional<QUrl>& url, QWidget* parent)
    : QWidget(parent)
    , display_(new SettingsFolderDisplay(loop, SettingsFolderDisplay::Parts::nameAndIcon, this))
    , label_(new SettingsLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    // The label stays on one line.
    label_->setSingleLine(true);
    display_->setFolder(url);
    connect(display_, &SettingsFolderDisplay::changed, this, &FolderNameLabel::redraw);
    redraw();
}

void FolderNameLabel::setUrl(const std::optional<QUrl>& url)
{
    display_->setFolder(url);
}

const std::optional<QUrl>& FolderNameLabel::url() const
{
    // Returns a reference to the optional held by the display, so it changes when setUrl is
    // called.
    return display_->folder();
}

QString FolderNameLabel::text() const
{
    return label_->text();
}

void FolderNameLabel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    display_->noteShown();
}

void FolderNameLabel::redraw()
{
    const std::optional<QUrl>& url = display_->folder();
    // Every field is reset here, so nothing from an earlier folder stays behind.
    if (!url) {
        //: Settings > Screenshots, in place of the screenshot folder's name when no folder is chosen.
        label_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Not selected")));
        label_->setSymbol({}, {});
        label_->setImage({});
        label_->setSecondary(true);
        setToolTip({});
        setAccessibleName(label_->text());
        setAccessibleDescription({});
        return;
    }
    // The name is the folder's own: shown as it is, never looked up as a text of the program.
    label_->setText(SettingsFolderDisplay::shownLiterally(display_->shownName()));
    label_->setSymbol(QStringLiteral("folder"), SettingsLabel::tint(QPalette::WindowText));
    label_->setImage(display_->icon());
    label_->setSecondary(false);
    const QString path = SettingsFolderDisplay::shownLiterally(SettingsFolderDisplay::fullPath(*url));
    setToolTip(SettingsFolderDisplay::plainToolTip(path));
    // The accessible name is copied from the label's own accessible name, not from its text.
    setAccessibleName(label_->accessibleName());
    setAccessibleDescription(path);
}

} // namespace quillfern
