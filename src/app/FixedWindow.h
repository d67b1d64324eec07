#pragma once

#include <QSize>

class QWidget;

namespace quillfern {

// The window frame of the About and Welcome windows: a top-level window of exactly `size` that cannot
// be resized, minimised or maximised, with the window manager's title bar and only its close button,
// centred on the screen under the pointer when it is first shown.
void configureFixedWindow(QWidget& window, QSize size);

} // namespace quillfern
