#pragma once

#include <QSize>

class QLabel;
class QWidget;

namespace quillfern {

// The window frame of the About and Welcome windows: a top-level window of exactly `size` that cannot
// be resized, minimised or maximised, with the window manager's title bar and only its close button,
// centred on the screen under the pointer when it is first shown.
void configureFixedWindow(QWidget& window, QSize size);

// The program's icon at `side`×`side` for the heading of those windows (object name "icon"); null
// when the program has no icon.
QLabel* makeApplicationIconLabel(int side, QWidget* parent);

} // namespace quillfern
