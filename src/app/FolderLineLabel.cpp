/*
 * Keeps the folder in a SettingsFolderDisplay child, which holds the folder's shown name and icon
 * and emits changed when they are ready or different. Each such change, and each change of the
 * folder named against, runs redraw. Redraw picks a distinct name, builds the sentence through the
 * Text callback, and sets the label, icon, tooltip and accessible fields. showEvent tells the
 * display the line is now shown.
 */
#include "app/FolderLineLabel.h"

#include "app/SettingsAccessibility.h"
#include "app/SettingsFolderDisplay.h"
#include "app/SettingsLabel.h"
#include "platform/DistinctFolderName.h"

#include <QDir>
#include <QVBoxLayout>

namespace quillfern {

// Delegates with a default Look: the icon is loaded, the symbol is "folder", and the style is not
// secondary.
FolderLineLabel::FolderLineLabel(MainLoop& loop, const QUrl& folder, Text text, QWidget* parent)
    : FolderLineLabel(loop, folder, std::move(text), Look{}, parent)
{
}

FolderLineLabel::FolderLineLabel(MainLoop& loop, const QUrl& folder, Text text, const Look& look, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , look_(look)
    , display_(new SettingsFolderDisplay(loop,
                                         look.loadsIcon ? SettingsFolderDisplay::Parts::nameAndIcon
                                                        : SettingsFolderDisplay::Parts::nameOnly,
                                         this))
    , label_(new SettingsLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    // The symbol's tint follows the style: placeholder colour for a secondary line, window text
    // otherwise.
    label_->setSymbol(look_.symbol, SettingsLabel::tint(look_.secondary ? QPalette::PlaceholderText : QPalette::WindowText));
    label_->setSecondary(look_.secondary);
    SettingsAccessibility::makeCombinedElement(this);
    display_->setFolder(folder);
    // The connection comes before the first redraw, so the line draws what the display holds now
    // and redraws once more when the name or icon arrive.
    connect(display_, &SettingsFolderDisplay::changed, this, &FolderLineLabel::redraw);
    redraw();
}

void FolderLineLabel::setFolder(const QUrl& folder)
{
    display_->setFolder(folder);
}

QUrl FolderLineLabel::folder() const
{
    // Gives an empty QUrl when the display holds no folder, and redraw works with that value too.
    return display_->folder().value_or(QUrl());
}

QString FolderLineLabel::text() const
{
    return label_->text();
}

void FolderLineLabel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    display_->noteShown();
}

void FolderLineLabel::setNamedAgainst(const std::optional<QUrl>& other)
{
    // An equal value returns early, so repeated calls cause no redraw.
    if (other == namedAgainst_)
        return;
    namedAgainst_ = other;
    redraw();
}

void FolderLineLabel::redraw()
{
    // The full path, the shown name, the other folder's full path (or none) and the home path
    // decide the name. Without another folder, only this folder's own values count.
    const QString name = distinctFolderName(
        SettingsFolderDisplay::fullPath(folder()), display_->shownName(),
        namedAgainst_ ? std::optional(SettingsFolderDisplay::fullPath(*namedAgainst_)) : std::nullopt,
        QDir::homePath());
    // The name is marked to show literally before it goes into the sentence.
    const QString title = text_(SettingsFolderDisplay::shownLiterally(name));
    label_->setText(title);
    if (look_.loadsIcon)
        label_->setImage(display_->icon());
    // The tooltip and the accessible description both carry the full path, while the accessible
    // name matches the visible sentence.
    const QString path = SettingsFolderDisplay::shownLiterally(SettingsFolderDisplay::fullPath(folder()));
    setToolTip(SettingsFolderDisplay::plainToolTip(path));
    setAccessibleName(title);
    setAccessibleDescription(path);
}

} // namespace quillfern
