#pragma once

#include <QString>

namespace quillfern {

// The program's single windows that can be opened by name, from a menu or from code outside any
// window. Each opens at most once: opening an open one brings it to the front.
enum class ApplicationWindow { inbox, about, welcome };

// The window's id: "inbox", "about", "welcome".
QString windowID(ApplicationWindow window);

// "About Quillfern": the About window's title and the items that open it.
QString aboutWindowTitle();
// "Welcome to Quillfern": the Welcome window's title and heading, and the Help item that opens it.
QString welcomeWindowTitle();

} // namespace quillfern
