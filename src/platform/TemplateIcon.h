#pragma once

#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QWidget;

// The bundled icons (resources/icons/<name>.svg) are drawn as templates: only their shape counts,
// and they are painted in a colour of the palette at the moment they are painted, so that they
// follow a light or dark palette and the disabled state whatever colour the file was drawn in.
namespace quillfern::TemplateIcon {

// The icon `name` painted in `role` of `owner`'s palette (the application's palette once the owner
// is gone); a disabled icon takes the colour of the Disabled group. For buttons and menus.
QIcon icon(const QString& name, const QWidget* owner, QPalette::ColorRole role = QPalette::ButtonText);

// The shape of icon `name` at `size` (device-independent pixels) for `devicePixelRatio`, filled
// with `color`. A null pixmap for an unknown name or an empty size.
QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio, const QColor& color);

} // namespace quillfern::TemplateIcon
