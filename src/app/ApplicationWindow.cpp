#include "app/ApplicationWindow.h"

#include "platform/Localization.h"

namespace quillfern {

QString windowID(ApplicationWindow window)
{
    switch (window) {
    case ApplicationWindow::inbox:
        return QStringLiteral("inbox");
    case ApplicationWindow::about:
        return QStringLiteral("about");
    case ApplicationWindow::welcome:
        return QStringLiteral("welcome");
    }
    return {};
}

QString aboutWindowTitle()
{
    //: Title of the About window, and the menu item that opens it in the Quillfern menu and the menu bar extra. Quillfern is the app name: don’t translate it. Title case.
    static const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "About Quillfern"));
    return title;
}

QString welcomeWindowTitle()
{
    //: Title of the first-run window, the heading inside it, and the Help menu item that reopens it. Quillfern is the app name: don’t translate it. Title case.
    static const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Welcome to Quillfern"));
    return title;
}

} // namespace quillfern
