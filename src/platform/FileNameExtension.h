#pragma once

#include <QString>

namespace quillfern {

// The last path component's extension, as the file system shows it: none for ".hidden".
QString pathExtension(const QString& fileName);

// `fileName` with the extension `extension`: added when it has none or another than an image
// extension ("Receipt" or "Receipt.v2" with "png" gives "Receipt.png", "Receipt.v2.png"), put in
// place of another image extension ("Receipt.jpg" gives "Receipt.png"); kept when it already ends
// in it, in any case. A file name without an extension of its own passes unchanged.
QString keepingExtension(const QString& fileName, const QString& extension);

} // namespace quillfern
